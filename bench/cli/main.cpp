// pcbench: runs DOS programs one after another in one emulated PC, then
// delivers timer ticks and shows the screen and the speaker.
#include "bench/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits the command line into options and programs, then runs the programs in order on one
// Machine, so what an earlier one leaves in memory or in the vector table is there for the next.
// Timer ticks are delivered only after the last program has ended, and the screen, tones and notes
// are printed last, covering the whole session.
struct Program {
    std::string path, tail;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: pcbench [--ticks N] [--tick-count T] [--screen] PROG.EXE [args...]"
                 " [-- PROG2.EXE args ...]\n");
    return 2;
}

void Show(const char* label, const std::string& bytes)
{
    // Besides omitting the label, this guards the back() call below, which needs at least one
    // byte.
    if (bytes.empty())
        return;
    std::printf("%s:\n%s", label, bytes.c_str());
    if (bytes.back() != '\n')
        std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    long ticks = 0;
    long tickCount = -1;
    bool screen = false;
    std::vector<Program> programs;
    int i = 1;
    // A bare "--" or the first argument without the prefix ends the options; later ones, even
    // "--screen", belong to a program.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2]; ++i) {
        // Without a value after it, the option falls through to the usage message. Base 0 also
        // accepts 0x-prefixed hex.
        if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc)
            ticks = std::strtol(argv[++i], nullptr, 0);
        else if (!std::strcmp(argv[i], "--tick-count") && i + 1 < argc)
            tickCount = std::strtol(argv[++i], nullptr, 0);
        else if (!std::strcmp(argv[i], "--screen"))
            screen = true;
        else
            return Usage();
    }
    for (; i < argc; ++i) {
        // Leading or repeated separators are skipped, so they never produce an empty program.
        if (!std::strcmp(argv[i], "--")) {
            continue;
        }
        Program p{argv[i], ""};
        // The arguments up to the next "--" make the command tail, which DOS
        // hands over with its leading space.
        while (i + 1 < argc && std::strcmp(argv[i + 1], "--")) {
            // "A.EXE x y -- B.EXE" yields the tail " x y" for A.EXE and an empty one for B.EXE.
            p.tail += ' ';
            p.tail += argv[++i];
        }
        programs.push_back(p);
    }
    if (programs.empty())
        return Usage();

    bench::Machine m;
    // The initial -1 means not given and leaves the machine's own count.
    if (tickCount >= 0)
        m.SetTickCount(uint32_t(tickCount));
    int status = 0;
    for (const Program& p : programs) {
        // Bells accumulate over the machine's life; the earlier size marks where this run's begin.
        size_t bellsBefore = m.Bells().size();
        bench::RunResult r = m.Run(p.path, p.tail);
        // Only a hang or fault makes the status 1; a program's nonzero exit code is just printed,
        // and the next program runs regardless.
        switch (r.end) {
        case bench::RunResult::End::Exited:
            std::printf("%s: exited with code %d\n", p.path.c_str(), r.exitCode);
            break;
        case bench::RunResult::End::Resident:
            std::printf("%s: resident, %u paragraphs (PSP %04X, code %d)\n", p.path.c_str(),
                        r.keptParagraphs, r.psp, r.exitCode);
            break;
        case bench::RunResult::End::Hung:
            std::printf("%s: hung: %s\n", p.path.c_str(), r.fault.c_str());
            status = 1;
            break;
        case bench::RunResult::End::Fault:
            std::printf("%s: fault: %s\n", p.path.c_str(), r.fault.c_str());
            status = 1;
            break;
        }
        Show("stdout", r.out);
        Show("stderr", r.err);
        for (size_t b = bellsBefore; b < m.Bells().size(); ++b)
            std::printf("bell at tick %llu\n", (unsigned long long)m.Bells()[b]);
    }
    size_t bellsBefore = m.Bells().size();
    for (long t = 0; t < ticks; ++t) {
        bench::Delivery d = m.Tick();
        // An unfinished delivery ends the ticking, whereas changed registers are only reported and
        // leave the status alone.
        if (!d.completed) {
            std::printf("tick %ld: %s\n", t + 1, d.problem.c_str());
            status = 1;
            break;
        }
        if (!d.registersPreserved)
            std::printf("tick %ld: registers changed: %s\n", t + 1, d.differences.c_str());
    }
    for (size_t b = bellsBefore; b < m.Bells().size(); ++b)
        std::printf("bell at tick %llu\n", (unsigned long long)m.Bells()[b]);
    for (int row = 1; row <= (screen ? 25 : 1); ++row)
        std::printf("|%s|\n", m.ScreenRow(row).c_str());
    for (const auto& tone : m.Tones())
        std::printf("tick %llu: %u Hz\n", (unsigned long long)tone.tick, tone.frequency);
    for (const auto& line : m.Log())
        std::printf("note: %s\n", line.c_str());
    return status;
}
