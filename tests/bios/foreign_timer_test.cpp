// GLOW beside timer-driven neighbours of the tests' own (nasm,
// tests/foreign/FT*.asm) on SeaBIOS, which runs INT 1Ch on a stack of its
// own: FTEARLY acknowledges the timer before it passes the tick on and
// FTDAWDLE enables interrupts and waits for a tick on every other INT 16h
// call made with interrupts disabled, so a tick nests inside GLOW's
// keyboard call in its tick work; FTSTACKS runs the timer's chain on
// stacks of its own, as DOS's STACKS= does.  Each case: the command list
// runs to its end, GLOW installs with its usual output, keeps its usual
// block and holds its vector, and the machine still runs forty ticks on.
#include "arena_listing.h"
#include "expected.h"
#include "dos_session.h"
#include "programs.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kit;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> neighbours;   // foreign programs, loaded in this order
};

const Case Cases[] = {
    {"GlowWithATickNestedInItsKeyboardCall", {"FTEARLY", "FTDAWDLE"}},
    // The same with the timer's chain on stacks of its own.
    {"GlowWithATickNestedInItsKeyboardCallOnStacksOfItsOwn", {"FTEARLY", "FTSTACKS", "FTDAWDLE"}},
};

class ForeignTimer : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignTimer, TheMachineRunsOnAndGlowInstallsAsUsual)
{
    if (!QemuAvailable())
        GTEST_SKIP() << "qemu-system-i386 is not installed";
    const Case& c = GetParam();
    const std::string program = "GLOW";
    const ResidentProgram& p = ResidentPrograms().at(program);
    DosSession dos;
    dos.Install({program.c_str(), "SCRCAP", "ARENA"});
    std::vector<std::string> lines;
    for (const std::string& n : c.neighbours) {
        dos.InstallForeign(n);
        lines.push_back(n);
    }
    lines.push_back(program + " c n s > OUT.TXT");
    lines.push_back("ARENA > A.TXT");
    lines.push_back("SCRCAP 40 LATER.BIN");
    ASSERT_EQ(dos.Run(lines), BootEnd::Finished) << dos.Log();

    EXPECT_EQ(dos.ReadFile("OUT.TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
    const std::string listing = dos.ReadFile("A.TXT");
    auto blocks = ParseArena(listing);
    EXPECT_EQ(CountBlocksNamed(blocks, program, ResidentParagraphs(program)), 1) << listing;
    const Block* block = ProgramBlock(blocks, program);
    ASSERT_NE(block, nullptr) << listing;
    for (const Hook& h : p.hooks)
        EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, program, h.handler))
            << "vector " << std::hex << h.vector << "\n" << listing;
    EXPECT_TRUE(dos.ReadScreen("LATER.BIN").Valid());
    // The ticks did nest: FTDAWDLE says so after each tick it waited for
    // inside GLOW's work (every other tick).
    std::vector<std::string> markers = dos.Markers();
    EXPECT_GE(std::count(markers.begin(), markers.end(), "FTDAWDLE"), 10) << dos.Log();
}

INSTANTIATE_TEST_SUITE_P(Bios, ForeignTimer, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
