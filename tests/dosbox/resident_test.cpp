// Each of the six programs alone under DOSBox's DOS: the first start's
// exact output, the block DOS's memory chain shows for it (exactly the
// paragraphs its header asks for, owned by its own PSP, no other block of
// its own, its PSP naming no environment any more), the vectors on its
// handlers, the refused second start that keeps nothing, a chain that is
// still whole, and the cells it keeps up in row 1.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

using namespace kit;

namespace {

struct Start {
    std::string name, args;   // the installing start
    std::string again;        // the parameters of the refused start
    // Row 1 a few ticks later: from `first` on, '?' where any digit may
    // stand; everything else of the row stays blank.
    int first;
    std::string pattern;
    uint8_t attribute;
};

std::string Command(const std::string& name, const std::string& args)
{
    return name + (args.empty() ? "" : " " + args);
}

// Two arena listings around the start, the refused start on a cleared
// screen, then a capture twenty ticks later and the last listing.
struct Alone {
    Start start;
    DosboxSession dos;
    std::string before, after, final;
    ScreenCapture installed, screen;

    bool Run()
    {
        for (const char* p : {"HUSHBOX", "STAYUP", "SANDGLAS", "NAGBELLS", "GLOW", "WALLDIAL", "SCRCAP", "ARENA"})
            dos.Install(p);
        const bool toStdout = ResidentPrograms().at(start.name).toStdout;
        std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
        if (toStdout) {
            lines.push_back(Command(start.name, start.args) + " > I.TXT");
        } else {
            lines.push_back("CLS");
            lines.push_back(Command(start.name, start.args));
            lines.push_back("SCRCAP 1 I.BIN");
        }
        lines.push_back("ARENA > AFTER.TXT");
        lines.push_back("CLS");
        lines.push_back(Command(start.name, start.again) + (toStdout ? " > R.TXT" : ""));
        lines.push_back("SCRCAP 20 SCREEN.BIN");
        lines.push_back("ARENA > FINAL.TXT");
        if (!dos.Run(lines))
            return false;
        before = dos.ReadFile("BEFORE.TXT");
        after = dos.ReadFile("AFTER.TXT");
        final = dos.ReadFile("FINAL.TXT");
        installed = dos.ReadScreen("I.BIN");
        screen = dos.ReadScreen("SCREEN.BIN");
        return screen.Valid();
    }
};

void ExpectInstalledOutput(const Alone& a)
{
    const ResidentProgram& p = ResidentPrograms().at(a.start.name);
    if (p.toStdout) {
        EXPECT_EQ(a.dos.ReadFile("I.TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
        return;
    }
    ASSERT_TRUE(a.installed.Valid());
    int top = a.installed.FindRow("C:\\>" + Command(a.start.name, a.start.args));
    ASSERT_GT(top, 0);
    const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(a.installed.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
    EXPECT_EQ(a.installed.Attr(1, top + 1), 0x07);
}

// From the first block each header leads to the next and the last is a
// 'Z'; the blocks span the same memory as before the start.
void ExpectWholeChain(const std::string& listing, const std::string& before)
{
    auto blocks = ParseArena(listing);
    ASSERT_FALSE(blocks.empty());
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b].kind, 'M') << listing;
        EXPECT_EQ(blocks[b + 1].segment, blocks[b].segment + blocks[b].size + 1) << listing;
    }
    EXPECT_EQ(blocks.back().kind, 'Z') << listing;
    uint32_t spanned = 0, spannedBefore = 0;
    for (const Block& b : blocks)
        spanned += b.size + 1u;
    for (const Block& b : ParseArena(before))
        spannedBefore += b.size + 1u;
    EXPECT_EQ(spanned, spannedBefore) << "the chain no longer spans the memory it spanned at the start";
}

void ExpectRowOne(const ScreenCapture& s, const Start& start)
{
    SCOPED_TRACE("row 1: \"" + s.Text(1, 1, 80) + "\"");
    for (int column = 1; column <= 80; ++column) {
        const int i = column - start.first;
        if (i < 0 || i >= (int)start.pattern.size()) {
            EXPECT_EQ(s.Char(column, 1), ' ') << "column " << column;
            EXPECT_EQ(s.Attr(column, 1), 0x07) << "column " << column;
            continue;
        }
        if (start.pattern[i] == '?')
            EXPECT_TRUE(std::isdigit(s.Char(column, 1))) << "column " << column;
        else
            EXPECT_EQ((char)s.Char(column, 1), start.pattern[i]) << "column " << column;
        EXPECT_EQ(s.Attr(column, 1), start.attribute) << "column " << column;
    }
}

class DosboxResident : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_P(DosboxResident, InstallsOnceAndKeepsOnlyWhatItsHeaderAsks)
{
    Alone a;
    a.start = GetParam();
    ASSERT_TRUE(a.Run());
    const ResidentProgram& p = ResidentPrograms().at(a.start.name);
    ExpectInstalledOutput(a);

    auto blocks = ParseArena(a.after);
    EXPECT_EQ(CountBlocksNamed(ParseArena(a.before), a.start.name, RequestedParagraphs(a.start.name)), 0)
        << a.before;
    EXPECT_EQ(CountBlocksNamed(blocks, a.start.name, RequestedParagraphs(a.start.name)), 1) << a.after;
    const Block* block = ProgramBlock(blocks, a.start.name);
    ASSERT_NE(block, nullptr) << a.after;
    EXPECT_LT(block->segment, 0xA000) << a.after;
    // It gave back its environment, and its PSP no longer names one.
    EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << a.after;
    EXPECT_EQ(ArenaEnvironment(a.after, block->segment + 1), 0) << a.after;
    for (const Hook& h : p.hooks)
        EXPECT_EQ(ArenaVector(a.after, h.vector), HandlerAddress(*block, a.start.name, h.handler))
            << "vector " << std::hex << h.vector << "\n" << a.after;
    ExpectWholeChain(a.after, a.before);

    // The second start finds the first: only its refusal, nothing kept,
    // no vector moved.
    ExpectOnlyTheRefusal(p, a.dos, "R.TXT", a.screen, "C:\\>" + Command(a.start.name, a.start.again));
    EXPECT_EQ(a.final, a.after);
    ExpectRowOne(a.screen, a.start);
    std::cout << "DOSBox kept " << block->size << " paragraphs for " << a.start.name << "\n";
}

// DOSBox starts with every lock off and its clock at the host's time;
// SANDGLAS 5 and NAGBELLS /d are a few seconds in.
INSTANTIATE_TEST_SUITE_P(, DosboxResident,
                         ::testing::Values(Start{"HUSHBOX", "", "/d", 1, "", 0x07},
                                           Start{"STAYUP", "", "1", 1, "", 0x07},
                                           Start{"SANDGLAS", "5", "9", 57, "00:04:??", 0x10},
                                           Start{"GLOW", "c n s", "c", 78, "snc", 0x02},
                                           Start{"NAGBELLS", "3 /d", "/d 7", 73, "00:00:??", 0x4A},
                                           Start{"WALLDIAL", "", "12", 73, "??:??:??", 0x40}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
