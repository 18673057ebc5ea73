// Prints, for each of the six programs, its size and what its handlers cost:
// instructions per tick (or key) on each path, counted exactly in the
// emulated PC, and the bytes used on the interrupted program's stack; then
// the sizes of MARK and how long RELEASE keeps interrupts disabled.
// Figures only; nothing here passes or fails.
#include "neighbours.h"
#include "programs.h"

#include <bench/machine.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kit;

namespace {

// The cost of one path, with one entry per delivered interrupt in both vectors. The stack figure
// is the worst of them, not a list.
struct PathFigures {
    std::vector<uint64_t> program, whole;
    uint32_t stack = 0;

    void Add(const bench::Delivery& d)
    {
        program.push_back(d.programInstructions);
        whole.push_back(d.instructions);
        stack = std::max(stack, d.programStackBytes);
    }
};

uint64_t Max(std::vector<uint64_t> v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
// The upper median, taken from a sorted copy so that the caller's figures keep their order: 10,
// 12, 14, 90 gives 14. A few long ticks do not move it; they show up in Max instead. An empty path
// gives 0.
uint64_t Typical(std::vector<uint64_t> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

uint16_t SymbolValue(const std::string& program, const std::string& name)
{
    return (uint16_t)FindSymbol(program, name).value;
}

// Filled by Measure and read by Print. When a program does not go resident, only its name,
// parameters and file size are set, the other sizes stay 0 and there are no paths.
struct Report {
    std::string program, commandLine;
    uint32_t exeBytes = 0, residentBytes = 0, floorBytes = 0, startupBytes = 0, loadParagraphs = 0;
    uint32_t environmentBytes = 0, otherBytes = 0;   // given to it, and kept beside its block
    // Stack left for other programs' interrupts: below start-up's deepest
    // point, and below the per-tick work's deepest point on its own stack
    // (-1: the program has no such stack).
    int32_t startupHeadroom = 0, tickHeadroom = -1;
    std::map<std::string, PathFigures> paths;
    // The map sorts by name, so this keeps the order of first use for the printed table.
    std::vector<std::string> order;

    // Creates the path on first use. Going through here keeps `order` in step with the map; an
    // entry added to `paths` directly would not be printed. The reference stays valid when further
    // paths are added, because a std::map does not move its elements.
    PathFigures& Path(const std::string& name)
    {
        if (!paths.count(name))
            order.push_back(name);
        return paths[name];
    }
};

// Runs the program on a fresh machine, takes the fixed sizes from the run and its symbols, then
// hands the machine to `drive`, which delivers the interrupts and sorts their costs into paths.
// `data` is the program's data segment, so a variable lies at data * 16 plus its symbol's value.
Report Measure(const std::string& program, const std::string& tail, uint32_t startTicks,
               const std::function<void(bench::Machine&, uint16_t data, Report&)>& drive)
{
    Report r;
    r.program = program;
    r.commandLine = tail;
    r.exeBytes = (uint32_t)ReadBinary(ProgramPath(program)).size();
    bench::Machine m;
    // Set before the program starts, so that its start-up and its first ticks see the same clock.
    m.SetTickCount(startTicks);
    bench::RunResult run = m.Run(ProgramPath(program), tail);
    if (run.end != bench::RunResult::End::Resident) {
        std::fprintf(stderr, "%s did not go resident: %s\n", program.c_str(), run.fault.c_str());
        return r;
    }
    r.residentBytes = run.keptParagraphs * 16u;
    r.loadParagraphs = run.blockParagraphs;
    r.environmentBytes = run.environmentParagraphs * 16u;
    // The entry at psp - 1 is the program's own block, already counted in residentBytes. What is
    // left with this owner is extra memory, such as an environment that was not freed.
    for (const bench::ArenaEntry& b : m.Arena())
        if (b.owner == run.psp && b.segment != run.psp - 1)
            r.otherBytes += b.size * 16u;
    uint16_t stack = (uint16_t)(SymbolValue(program, "__stack_top") - SymbolValue(program, "__stack_bottom"));
    // PSP, IdString slot and stack. Print subtracts the 512 again to show the stack alone.
    r.floorBytes = 256 + 256 + stack;
    // The start-up part lies above the stack, from __stack_top to __startup_end, which is why it
    // can be given back when the program goes resident.
    r.startupBytes = SymbolValue(program, "__startup_end") - SymbolValue(program, "__stack_top");
    // The PSP takes 10h paragraphs, then come the code and the data: with the PSP at 1000h and 40h
    // paragraphs of code, the data segment is 1050h.
    uint16_t data = (uint16_t)(run.psp + 0x10 + CodeParagraphs(program));
    // Start-up runs on the whole stack, from its top down.
    r.startupHeadroom = (int32_t)stack - (int32_t)run.deepestStackUse;
    // The tick stack filled with a mark before the ticks: what they leave
    // of it, from the bottom of the stack area up, is the room below.
    uint16_t bottom = SymbolValue(program, "__stack_bottom"), top = SymbolValue(program, "__tick_stack_top");
    // Has to come after Run, since start-up uses this same area and would overwrite the marks, and
    // before `drive`, whose ticks are to be measured.
    m.WriteBytes(data * 16u + bottom, std::string(top - bottom, '\xA5'));
    drive(m, data, r);
    // These two have no tick stack to measure, so they keep the -1 that Print shows as "none".
    if (program != "STAYUP" && program != "HUSHBOX") {
        std::string left = m.ReadBytes(data * 16u + bottom, top - bottom);
        // The stack grows down, so the first changed byte from the bottom is the deepest one
        // reached: a change at offset 60 means 60 bytes of room. If nothing changed, the whole
        // area is room.
        size_t used = left.find_first_not_of('\xA5');
        r.tickHeadroom = (int32_t)(used == std::string::npos ? left.size() : used);
    }
    return r;
}

void Print(const Report& r)
{
    std::printf("\n%s %s\n", r.program.c_str(), r.commandLine.c_str());
    std::printf("  EXE file                 %6u bytes\n", r.exeBytes);
    std::printf("  resident                 %6u bytes (paragraphs kept x 16)\n", r.residentBytes);
    std::printf("  environment              %6u bytes given at load, %u kept\n", r.environmentBytes,
                r.otherBytes);
    std::printf("  memory given up          %6u bytes (the block and every other block it keeps)\n",
                r.residentBytes + r.otherBytes);
    std::printf("  load size                %6u bytes (%u paragraphs, PSP included)\n",
                r.loadParagraphs * 16u, r.loadParagraphs);
    std::printf("  start-up headroom        %6d bytes below start-up's deepest point\n", r.startupHeadroom);
    if (r.tickHeadroom >= 0)
        std::printf("  tick-stack headroom      %6d bytes below the tick work's deepest point\n",
                    r.tickHeadroom);
    else
        std::printf("  tick-stack headroom         none: the handler needs no stack of its own\n");
    std::printf("  fixed floor              %6u bytes (PSP 256, IdString slot 256, stack %u)\n",
                r.floorBytes, r.floorBytes - 512);
    // Both figures are 0 after a failed start, so the unsigned difference is 0 then too.
    std::printf("  code and variables       %6u bytes (resident less the floor)\n",
                r.residentBytes - r.floorBytes);
    std::printf("  start-up part            %6u bytes above the stack, given back\n", r.startupBytes);
    std::printf("  %-28s %8s %8s %8s %8s %6s\n", "path", "typical", "max", "whole", "ticks", "stack");
    // The two maxima are taken separately, so "max" and "whole" in one row may come from different
    // interrupts. The "ticks" column is the number of interrupts on the path, which for STAYUP are
    // keys.
    for (const std::string& name : r.order) {
        const PathFigures& p = r.paths.at(name);
        std::printf("  %-28s %8llu %8llu %8llu %8zu %6u\n", name.c_str(),
                    (unsigned long long)Typical(p.program), (unsigned long long)Max(p.program),
                    (unsigned long long)Max(p.whole), p.program.size(), p.stack);
    }
}

void Ticks(bench::Machine& m, PathFigures& p, int n)
{
    for (int i = 0; i < n; ++i)
        p.Add(m.Tick());
}

// The program's stack less the deepest point it reached.
int32_t StackHeadroom(const std::string& program, const bench::RunResult& run)
{
    // The same measure as startupHeadroom, for MARK and RELEASE, which do not go through Measure.
    return (int32_t)(SymbolValue(program, "__stack_top") - SymbolValue(program, "__stack_bottom")) -
           (int32_t)run.deepestStackUse;
}

// What a mark keeps, and how long RELEASE keeps interrupts disabled while it
// writes the vector table back.
void PrintMarkAndRelease()
{
    // One machine for the whole sequence: the mark must be in place before the three programs
    // load, and RELEASE must run last to have them to remove.
    bench::Machine m;
    bench::RunResult mark = m.Run(ProgramPath("MARK"));
    m.Run(ProgramPath("HUSHBOX"));
    m.Run(ProgramPath("NAGBELLS"), "1");
    m.Run(ProgramPath("GLOW"), "c n s");
    bench::RunResult release = m.Run(ProgramPath("RELEASE"));
    uint64_t table = 0, longest = 0;
    // Each entry is one stretch with interrupts disabled. The stretch that wrote vector bytes is
    // the table copy; the longest may be a different one, so the two are printed separately.
    for (const auto& s : release.interruptsOff) {
        longest = std::max(longest, s.instructions);
        if (s.vectorBytes)
            table = s.instructions;
    }
    std::printf("\nMARK\n");
    std::printf("  EXE file                 %6zu bytes\n", ReadBinary(ProgramPath("MARK")).size());
    std::printf("  resident                 %6u bytes (PSP, IdString slot, table, list)\n",
                mark.keptParagraphs * 16u);
    std::printf("  load size                %6u bytes (%u paragraphs, PSP included)\n",
                mark.blockParagraphs * 16u, mark.blockParagraphs);
    std::printf("  start-up headroom        %6d bytes below its deepest point\n", StackHeadroom("MARK", mark));
    std::printf("\nRELEASE after MARK, HUSHBOX, NAGBELLS 1, GLOW c n s\n");
    std::printf("  EXE file                 %6zu bytes\n", ReadBinary(ProgramPath("RELEASE")).size());
    std::printf("  load size                %6u bytes (%u paragraphs, PSP included)\n",
                release.blockParagraphs * 16u, release.blockParagraphs);
    std::printf("  stack headroom           %6d bytes below its deepest point\n", StackHeadroom("RELEASE", release));
    std::printf("  instructions             %6llu\n", (unsigned long long)release.instructions);
    std::printf("  interrupts off, table    %6llu instructions (string moves counted per repeat)\n",
                (unsigned long long)table);
    std::printf("  longest with IF clear    %6llu instructions\n", (unsigned long long)longest);
}

}  // namespace

int main()
{
    std::printf("Instructions per interrupt, counted exactly in the emulated PC.\n"
                "typical/max: the program's own (entry, stack switch, work, chaining),\n"
                "the median and the most on the path (for the clocks: a tick inside the\n"
                "second shown, and the first tick of a second);\n"
                "whole: with the BIOS stand-ins around it; stack: bytes the program\n"
                "uses on the interrupted program's stack, its own interrupt frame and\n"
                "the chained call's included (not the BIOS stand-in's IRQ 0 frame).\n");
    std::vector<Report> reports;

    reports.push_back(Measure("HUSHBOX", "", 0, [](bench::Machine& m, uint16_t, Report& r) {
        // Bits 0 and 1 of port 61h, which drive the PC speaker, are set in 33h, so the ticks find
        // the speaker on.
        m.SetPort61(0x33);
        Ticks(m, r.Path("tick"), 100);
    }));

    // At about 18.2 ticks a second, 10000h ticks are just under an hour, so the clock starts a few
    // seconds before noon. The 200 ticks cover about 11 seconds and so include both ticks that
    // begin a second and ticks inside one.
    reports.push_back(Measure("WALLDIAL", "", 0x10000 * 12, [](bench::Machine& m, uint16_t, Report& r) {
        Ticks(m, r.Path("tick"), 200);
    }));

    reports.push_back(Measure("GLOW", "c n s", 0, [](bench::Machine& m, uint16_t, Report& r) {
        m.SetShiftFlags(0);
        Ticks(m, r.Path("tick, locks off"), 50);
        // 70h sets the Scroll, Num and Caps Lock bits of the BIOS shift flags. The ticks with and
        // without the locks go on separate paths, so that neither hides the other's cost.
        m.SetShiftFlags(0x70);
        Ticks(m, r.Path("tick, locks on"), 50);
    }));
    reports.push_back(Measure("GLOW", "c", 0, [](bench::Machine& m, uint16_t, Report& r) {
        Ticks(m, r.Path("tick"), 50);
    }));
    reports.push_back(Measure("STAYUP", "", 0, [](bench::Machine& m, uint16_t, Report& r) {
        // The flags are set anew before each key, since the three paths differ by them: 04h is
        // Ctrl alone, 0Ch is Ctrl with Alt (04h + 08h). Scan code 53h is Del.
        for (int i = 0; i < 20; ++i) {
            m.SetShiftFlags(0);
            r.Path("key passed on").Add(m.Key(0x1E));
            m.SetShiftFlags(0x04);
            r.Path("Ctrl-Del passed on").Add(m.Key(0x53));
            m.SetShiftFlags(0x0C);
            r.Path("Ctrl-Alt-Del swallowed").Add(m.Key(0x53));
        }
    }));

    for (const char* tail : {"1", "1 /d"}) {
        reports.push_back(Measure("NAGBELLS", tail, 0x10000 * 8, [](bench::Machine& m, uint16_t data, Report& r) {
            uint16_t step = SymbolValue("NAGBELLS", "BurstStep");
            // Two intervals: waiting, a burst, waiting again, a burst.
            for (int i = 0; i < 2600; ++i) {
                // Read on both sides of the tick, so that the tick that starts a burst (0 before,
                // not 0 after) and the one that ends it (the reverse) both count as "burst" and do
                // not inflate "waiting".
                bool sounding = m.Read32(data * 16u + step) != 0;
                bench::Delivery d = m.Tick();
                sounding = sounding || m.Read32(data * 16u + step) != 0;
                r.Path(sounding ? "burst" : "waiting").Add(d);
            }
        }));
    }

    reports.push_back(Measure("SANDGLAS", "1", 0x10000 * 8, [](bench::Machine& m, uint16_t data, Report& r) {
        uint16_t beep = SymbolValue("SANDGLAS", "BeepTicks");
        uint16_t done = SymbolValue("SANDGLAS", "CountDone");
        for (int i = 0; i < 1400; ++i) {
            // Read only before the tick: the tick that sets the flag still does the finishing
            // work, and only those after it belong to "done".
            bool wasDone = m.Read8(data * 16u + done) != 0;
            bool beeping = m.Read32(data * 16u + beep) != 0;
            bench::Delivery d = m.Tick();
            beeping = beeping || m.Read32(data * 16u + beep) != 0;
            // "done" is tested first, so once the count was over before a tick, the beep variable
            // no longer matters.
            r.Path(wasDone ? "done" : beeping ? "beeping (and finish)" : "counting").Add(d);
        }
    }));

    for (const Report& r : reports)
        Print(r);
    // A tick nested in the keyboard call of GLOW's work: the nested entry
    // only chains.  Its cost is the whole delivery less the outer tick's.
    {
        // Two machines that differ only in this option run the same program with the same
        // parameters.
        bench::MachineOptions o;
        o.tickInsideKeyboardService = true;
        bench::Machine m(o);
        bench::RunResult run = m.Run(ProgramPath("GLOW"), "c n s");
        bench::Machine plain;
        plain.Run(ProgramPath("GLOW"), "c n s");
        if (run.end == bench::RunResult::End::Resident) {
            // The first tick after installing on each machine, so the outer work is the same and
            // cancels out: 900 instructions against 860 would leave 40 for the nested entry. The
            // casts to signed let a difference below zero print as one.
            bench::Delivery nested = m.Tick(), alone = plain.Tick();
            std::printf("\nGLOW c n s, a tick nested in the work's keyboard call\n"
                        "  nested entry (only chains)  %6lld instructions, %lld with the BIOS stand-ins\n",
                        (long long)nested.programInstructions - (long long)alone.programInstructions,
                        (long long)nested.instructions - (long long)alone.instructions);
        }
    }

    PrintMarkAndRelease();
    return 0;
}
