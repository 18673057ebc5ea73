// The programs beside timer-driven neighbours of the tests' own (nasm,
// tests/foreign/FT*.asm) under DOSBox, whose DOS has no stacks of its own
// for hardware interrupts: a tick always lands on the stack it interrupts,
// the programs' start-up included.
// - FTDEEP runs the timer at about 1 kHz and uses 400 bytes of whatever
//   stack it interrupts; MEMGAP can leave the program a hole it fills
//   exactly, so that DOS has no room to lend above its block.
// - FTEARLY acknowledges the timer before it passes the tick on and
//   FTDAWDLE enables interrupts and waits for a tick on every other INT 16h
//   call made with interrupts off, so a tick nests inside GLOW's work;
//   FTSTACKS runs the timer's chain on stacks of its own.
// Each case: the batch runs to its end, the program installs with its
// usual output, keeps its usual block and holds its vectors.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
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
};

const Case Cases[] = {
    {"NagbellsBesideADeepTimer", {"FTDEEP"}, false, "NAGBELLS", "1 /d"},
    {"NagbellsBesideADeepTimerWithNoRoomAbove", {"FTDEEP"}, true, "NAGBELLS", "1 /d"},
    {"GlowBesideADeepTimer", {"FTDEEP"}, false, "GLOW", "c n s"},
    {"GlowBesideADeepTimerWithNoRoomAbove", {"FTDEEP"}, true, "GLOW", "c n s"},
    {"GlowWithATickNestedInItsKeyboardCall", {"FTEARLY", "FTDAWDLE"}, false, "GLOW", "c n s"},
    {"GlowWithATickNestedInItsKeyboardCallOnStacksOfItsOwn", {"FTEARLY", "FTSTACKS", "FTDAWDLE"}, false,
     "GLOW", "c n s"},
};

bool Has(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class DosboxForeignTimer : public ::testing::TestWithParam<Case> {};

TEST_P(DosboxForeignTimer, TheMachineRunsOnAndTheProgramInstallsAsUsual)
{
    if (!DosboxAvailable())
        GTEST_SKIP() << "dosbox is not installed";
    const Case& c = GetParam();
    const ResidentProgram& p = ResidentPrograms().at(c.program);
    DosboxSession dos;
    for (const char* tool : {"SCRCAP", "ARENA"})
        dos.Install(tool);
    dos.Install(c.program);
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
    if (Has(c.neighbours, "FTDAWDLE"))
        lines.push_back("FTDAWDLE ? > WAITS.TXT");
    ASSERT_TRUE(dos.Run(lines)) << "DOSBox did not finish";

    if (p.toStdout) {
        EXPECT_EQ(dos.ReadFile("OUT.TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
    } else {
        ScreenCapture s = dos.ReadScreen("OUT.BIN");
        ASSERT_TRUE(s.Valid());
        int top = s.FindRow("C:\\>" + command);
        ASSERT_GT(top, 0);
        const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(s.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
    }
    const std::string listing = dos.ReadFile("A.TXT");
    auto blocks = ParseArena(listing);
    EXPECT_EQ(CountBlocksNamed(blocks, c.program, ResidentParagraphs(c.program)), 1) << listing;
    const Block* block = ProgramBlock(blocks, c.program);
    ASSERT_NE(block, nullptr) << listing;
    EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << listing;
    for (const Hook& h : p.hooks)
        EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, c.program, h.handler))
            << "vector " << std::hex << h.vector << "\n" << listing;
    if (c.noRoomAbove) {
        // The setup held: the program loaded into a gap of exactly its load
        // size, so its block is followed by the start-up part it gave back
        // (free) and then MEMGAP's.
        const uint16_t givenBack = RequestedParagraphs(c.program) - ResidentParagraphs(c.program) - 1;
        for (size_t b = 0; b + 2 < blocks.size(); ++b)
            if (blocks[b].segment == block->segment) {
                EXPECT_EQ(blocks[b + 1].owner, 0) << listing;
                EXPECT_EQ(blocks[b + 1].size, givenBack) << listing;
                EXPECT_EQ(blocks[b + 2].name, "MEMGAP") << listing;
                EXPECT_NE(blocks[b + 2].owner, 0) << listing;
            }
    }
    EXPECT_TRUE(dos.ReadScreen("LATER.BIN").Valid());
    // The ticks did nest: FTDAWDLE counts the ticks it waited for inside
    // the program's work (every other tick).
    if (Has(c.neighbours, "FTDAWDLE")) {
        const std::string waits = dos.ReadFile("WAITS.TXT");
        ASSERT_EQ(waits.rfind("FTDAWDLE waited ", 0), 0u) << waits;
        EXPECT_GE(std::stoi(waits.substr(16)), 10) << waits;
    }
}

INSTANTIATE_TEST_SUITE_P(, DosboxForeignTimer, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
