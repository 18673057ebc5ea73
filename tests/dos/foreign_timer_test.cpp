// The programs beside timer-driven neighbours of the tests' own (nasm,
// tests/foreign/FT*.asm) under a real DOS kernel with SeaBIOS, which runs
// INT 1Ch on a stack of its own (and under MS-DOS 4.00, whose default
// STACKS switch stacks for the timer interrupt too):
// - FTEARLY acknowledges the timer before it passes the tick on and
//   FTDAWDLE enables interrupts and waits for a tick on every other INT 16h
//   call, so a tick nests inside GLOW's work; FTSTACKS runs the timer's
//   chain on stacks of its own, as DOS's STACKS= does;
// - FTDEEP runs the timer at about 1 kHz and uses 400 bytes of whatever
//   stack it interrupts, while MEMGAP leaves the program a hole it fills
//   exactly, so that DOS has no room to lend above its block.
// Each case: the batch runs to its end, the program installs with its
// usual output, keeps its usual block and holds its vectors.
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
    bool noRoomAbove;                      // MEMGAP, sized for the program, goes last
    std::string program, args;
    const char* config = nullptr;          // a CONFIG.SYS line of the case's own
};

const Case Cases[] = {
    {"GlowWithATickNestedInItsKeyboardCall", {"FTEARLY", "FTDAWDLE"}, false, "GLOW", "c n s"},
    // The same with the timer's chain on stacks of its own, as DOS's
    // STACKS= runs hardware interrupts.
    {"GlowWithATickNestedInItsKeyboardCallOnStacksOfItsOwn", {"FTEARLY", "FTSTACKS", "FTDAWDLE"}, false,
     "GLOW", "c n s"},
    {"NagbellsBesideADeepTimerWithNoRoomAbove", {"FTDEEP"}, true, "NAGBELLS", "1 /d"},
    {"GlowBesideADeepTimerWithNoRoomAbove", {"FTDEEP"}, true, "GLOW", "c n s"},
    // Without the kernel's stacks for hardware interrupts: FreeDOS then
    // takes them on its caller's stack inside its own calls, start-up's
    // first ones included, which must already run on room of their own.
    {"NagbellsBesideADeepTimerWithNoRoomAboveAndNoStacks", {"FTDEEP"}, true, "NAGBELLS", "1 /d", "STACKS=0,0"},
    {"GlowBesideADeepTimerWithNoRoomAboveAndNoStacks", {"FTDEEP"}, true, "GLOW", "c n s", "STACKS=0,0"},
    {"GlowBesideADeepTimerAndNoStacks", {"FTDEEP"}, false, "GLOW", "c n s", "STACKS=0,0"},
};

class ForeignTimer : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignTimer, TheMachineRunsOnAndTheProgramInstallsAsUsual)
{
    if (!QemuAvailable())
        GTEST_SKIP() << "QEMU or mtools missing";
    const Case& c = GetParam();
    // FTDEEP takes 400 bytes of whatever stack it interrupts.  MS-DOS 4.00
    // runs hardware interrupts on stacks of its own, 128 bytes each by
    // default, and with STACKS=0,0 interrupts inside its calls land on its
    // internal stacks: FTDEEP alone, with none of the suite loaded, hangs
    // that machine either way, so the case would say nothing there.
    if (SuiteKernel() == Kernel::MsDos4 &&
        std::find(c.neighbours.begin(), c.neighbours.end(), "FTDEEP") != c.neighbours.end())
        GTEST_SKIP() << "FTDEEP overruns MS-DOS 4.00's own stacks";
    const ResidentProgram& p = ResidentPrograms().at(c.program);
    DosSession dos;
    if (c.config)
        dos.AddConfigLine(c.config);
    dos.Install({c.program.c_str(), "SCRCAP", "ARENA"});
    std::vector<std::string> lines;
    for (const std::string& n : c.neighbours) {
        dos.InstallForeign(n);
        lines.push_back(n);
    }
    if (c.noRoomAbove) {
        dos.InstallForeign("MEMGAP");
        lines.push_back("MEMGAP 64 " + std::to_string(RequestedParagraphs(c.program)));
    }
    const std::string command = c.program + " " + c.args;
    if (p.toStdout) {
        lines.push_back(command + " > OUT.TXT");
    } else {
        lines.push_back("CLS");
        lines.push_back(command);
        lines.push_back("SCRCAP 1 OUT.BIN");
    }
    lines.push_back("ARENA > A.TXT");
    lines.push_back("SCRCAP 40 LATER.BIN");   // forty ticks later, the machine still runs
    ASSERT_EQ(dos.Run(lines), BootEnd::Finished) << dos.Log();

    if (p.toStdout) {
        EXPECT_EQ(dos.ReadFile("OUT.TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
    } else {
        ScreenCapture s = dos.ReadScreen("OUT.BIN");
        ASSERT_TRUE(s.Valid());
        int top = s.FindRow("A:\\>" + command);
        ASSERT_GT(top, 0);
        const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(s.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
    }
    const std::string listing = dos.ReadFile("A.TXT");
    auto blocks = ParseArena(listing);
    const uint16_t size = RequestedParagraphs(c.program);
    EXPECT_EQ(CountBlocksNamed(blocks, c.program, size), 1) << listing;
    const Block* block = ProgramBlock(blocks, c.program);
    ASSERT_NE(block, nullptr) << listing;
    for (const Hook& h : p.hooks)
        EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, c.program, h.handler))
            << "vector " << std::hex << h.vector << "\n" << listing;
    if (c.noRoomAbove) {
        // The setup held: the program's block is followed by MEMGAP's.
        for (size_t b = 0; b + 1 < blocks.size(); ++b)
            if (blocks[b].segment == block->segment) {
                EXPECT_EQ(blocks[b + 1].name, "MEMGAP") << listing;
                EXPECT_NE(blocks[b + 1].owner, 0) << listing;
            }
    }
    ScreenCapture later = dos.ReadScreen("LATER.BIN");
    EXPECT_TRUE(later.Valid());
    // The ticks did nest: FTDAWDLE says so after each tick it waited for
    // inside the program's work (every other tick).
    if (std::find(c.neighbours.begin(), c.neighbours.end(), "FTDAWDLE") != c.neighbours.end()) {
        std::vector<std::string> markers = dos.Markers();
        EXPECT_GE(std::count(markers.begin(), markers.end(), "FTDAWDLE"), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Dos, ForeignTimer, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
