// The programs must run on a 386: no instruction of a later processor may
// appear in their code.  GCC reaches for CMOV, BSWAP, long NOPs and ENDBR32
// unless told otherwise, and DOSBox in 386 mode hangs on each of them.
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>
#include <regex>
#include <string>

namespace {

const char* const Programs[] = {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS",
                                "SCRCAP", "ARENA", "SPKPROBE"};

// Mnemonics of the 486 and later, of the FPU-less 387 successors, MMX/SSE.
const std::regex Later(
    R"(\b(bswap|cmpxchg\w*|xadd|invd|wbinvd|invlpg|cpuid|rdtsc\w*|rdmsr|wrmsr|rdpmc|rsm|cmov\w+|)"
    R"(fcmov\w+|f[u]?comi\w*|sysenter|sysexit|syscall|sysret|ud[012]|nop[wl]|endbr\w+|movbe|)"
    R"(popcnt|lzcnt|tzcnt|crc32|prefetch\w*|clflush|[lms]fence|emms|fxsave|fxrstor|ldmxcsr|)"
    R"(stmxcsr)\b|%x?mm[0-9]|\(bad\))");

std::string CommandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        text += line;
    pclose(pipe);
    return text;
}

std::string Disassemble(const std::string& program)
{
    std::string elf = std::string(DOS_OBJ_DIR) + "/" + program + "/" + program + ".elf";
    return CommandOutput("objdump -d -m i8086 -j .text -j .idtext -j .ttext '" + elf + "' 2>&1");
}

TEST(Cpu, NoInstructionNewerThanThe386)
{
    for (const char* program : Programs) {
        std::string code = Disassemble(program);
        ASSERT_NE(code.find("<_start>:"), std::string::npos) << program << ":\n" << code.substr(0, 400);
        size_t lines = 0;
        size_t start = 0;
        while (start < code.size()) {
            size_t end = code.find('\n', start);
            if (end == std::string::npos)
                end = code.size();
            std::string line = code.substr(start, end - start);
            start = end + 1;
            if (line.find(":\t") == std::string::npos)
                continue;
            ++lines;
            EXPECT_FALSE(std::regex_search(line, Later)) << program << ": " << line;
        }
        EXPECT_GT(lines, 50u) << program;
    }
}

// The interrupt frames hand the per-tick work ES and the direction flag as
// the interrupted program left them: the resident code must not use a
// string instruction, which would rely on both.
const std::regex StringInstruction(R"(\t(rep\w*|(movs|stos|lods|cmps|scas|ins|outs)[bwl]?)\b)");

// Where the link put the code of the objects that stay resident (the
// resident part may hold start-up code as well, which runs in the foreground).
std::vector<std::pair<unsigned long, unsigned long>> ResidentCode(const std::string& program)
{
    std::ifstream map(std::string(DOS_OBJ_DIR) + "/" + program + "/" + program + ".map");
    std::vector<std::pair<unsigned long, unsigned long>> ranges;
    std::string line, pending;
    bool inText = false;
    while (std::getline(map, line)) {
        if (line.rfind(".text ", 0) == 0 || line == ".text")
            inText = true;
        else if (!line.empty() && line[0] == '.')
            inText = false;
        if (!inText)
            continue;
        // " .text.name  0xADDR  0xSIZE file", or the name alone on a line
        // and the rest on the next.
        std::istringstream in(pending + line);
        pending.clear();
        std::string name, address, size, file;
        in >> name >> address >> size >> file;
        if (name.rfind(".text", 0) == 0 && address.empty()) {
            pending = line + " ";
            continue;
        }
        if (name.rfind(".text", 0) != 0 || address.rfind("0x", 0) != 0 || file.empty())
            continue;
        if (file.substr(file.rfind('/') + 1).rfind("resident_", 0) == 0) {
            unsigned long from = std::stoul(address, nullptr, 16);
            ranges.push_back({from, from + std::stoul(size, nullptr, 16)});
        }
    }
    return ranges;
}

TEST(Cpu, TheResidentCodeUsesNoStringInstruction)
{
    for (const char* program : {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS"}) {
        auto ranges = ResidentCode(program);
        ASSERT_FALSE(ranges.empty()) << program;
        std::string elf = std::string(DOS_OBJ_DIR) + "/" + program + "/" + program + ".elf";
        std::istringstream code(CommandOutput("objdump -d -m i8086 -j .text '" + elf + "' 2>&1"));
        std::string line;
        int checked = 0;
        while (std::getline(code, line)) {
            unsigned long address = 0;
            if (line.find(":\t") == std::string::npos || sscanf(line.c_str(), " %lx:", &address) != 1)
                continue;
            bool resident = false;
            for (auto [from, to] : ranges)
                resident |= address >= from && address < to;
            if (!resident)
                continue;
            ++checked;
            EXPECT_FALSE(std::regex_search(line, StringInstruction)) << program << ": " << line;
        }
        EXPECT_GT(checked, 10) << program;
    }
    for (const char* line : {"  12:\tf3 a4                \trep movsb %ds:(%si),%es:(%di)",
                             "  14:\t66 ab                \tstos   %eax,%es:(%di)"})
        EXPECT_TRUE(std::regex_search(std::string(line), StringInstruction)) << line;
    for (const char* line : {"  12:\t66 0f be db          \tmovsbl %bl,%ebx",
                             "  14:\t66 0f bf c0          \tmovswl %ax,%eax"})
        EXPECT_FALSE(std::regex_search(std::string(line), StringInstruction)) << line;
}

TEST(Cpu, TheCheckRecognisesLaterInstructions)
{
    for (const char* line : {"  12:\t0f 44 c1             \tcmovel %cx,%ax",
                             "  14:\t66 0f c8             \tbswap  %eax",
                             "  16:\tf3 0f 1e fb          \tendbr32",
                             "  18:\t0f 1f 00             \tnopw   (%bx,%si)",
                             "  20:\t0f a2                \tcpuid"})
        EXPECT_TRUE(std::regex_search(std::string(line), Later)) << line;
    for (const char* line : {"  12:\t66 0f b6 c0          \tmovzbl %al,%eax",
                             "  14:\t0f af c1             \timul   %cx,%ax",
                             "  16:\tcf                   \tiret"})
        EXPECT_FALSE(std::regex_search(std::string(line), Later)) << line;
}

}  // namespace
