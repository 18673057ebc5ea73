// The six programs on a real BIOS under the tests' stand-in for DOS, each
// alone and all six together in two load orders: the first start's exact
// output, the refused second start, the block the memory chain shows for
// each, the vectors on the new handlers and the cells each keeps up in
// row 1.
#include "arena_listing.h"
#include "expected.h"
#include "dos_session.h"
#include "programs.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>

using namespace kit;

namespace {

struct Start {
    std::string name, args;   // the installing start
    std::string again;        // the parameters of the refused start
};

std::string Command(const std::string& name, const std::string& args)
{
    return name + (args.empty() ? "" : " " + args);
}

// One boot: every start in turn, each followed by an arena listing, then
// CLS, the second start of each program and a screen capture `settleTicks`
// ticks later, which holds both the refusals written on the screen and the
// cells the resident copies keep up in row 1.
struct Boot {
    std::vector<Start> starts;
    int settleTicks = 20;

    DosSession dos;
    BootEnd end = BootEnd::Failed;
    std::vector<std::string> arenaAfter;   // the listing after each start
    std::string before, finalArena;        // before the first start, after the refused ones
    ScreenCapture screen;

    void Run()
    {
        dos.Install({"HUSHBOX", "STAYUP", "SANDGLAS", "NAGBELLS", "GLOW", "WALLDIAL", "SCRCAP", "ARENA"});
        std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
        for (size_t i = 0; i < starts.size(); ++i) {
            const Start& s = starts[i];
            std::string n = std::to_string(i + 1);
            if (ResidentPrograms().at(s.name).toStdout) {
                lines.push_back(Command(s.name, s.args) + " > I" + n + ".TXT");
            } else {
                lines.push_back("CLS");
                lines.push_back(Command(s.name, s.args));
                lines.push_back("SCRCAP 1 I" + n + ".BIN");
            }
            lines.push_back("ARENA > A" + n + ".TXT");
        }
        lines.push_back("CLS");
        for (size_t i = 0; i < starts.size(); ++i)
            lines.push_back(Command(starts[i].name, starts[i].again) +
                            (ResidentPrograms().at(starts[i].name).toStdout
                                 ? " > R" + std::to_string(i + 1) + ".TXT"
                                 : ""));
        lines.push_back("SCRCAP " + std::to_string(settleTicks) + " SCREEN.BIN");
        lines.push_back("ARENA > FINAL.TXT");
        end = dos.Run(lines);
        if (end != BootEnd::Finished)
            return;
        before = dos.ReadFile("BEFORE.TXT");
        for (size_t i = 0; i < starts.size(); ++i)
            arenaAfter.push_back(dos.ReadFile("A" + std::to_string(i + 1) + ".TXT"));
        finalArena = dos.ReadFile("FINAL.TXT");
        screen = dos.ReadScreen("SCREEN.BIN");
    }
};

// What every boot shows, whatever its programs and order.
void ExpectInstalledResidentAndRefused(const Boot& boot)
{
    ASSERT_EQ(boot.end, BootEnd::Finished) << boot.dos.Log();
    for (size_t i = 0; i < boot.starts.size(); ++i) {
        const Start& start = boot.starts[i];
        const ResidentProgram& p = ResidentPrograms().at(start.name);
        const std::string n = std::to_string(i + 1);
        SCOPED_TRACE(Command(start.name, start.args));

        // The banner and the installed line: standard output byte for
        // byte, or the rows under the command on the screen.
        if (p.toStdout) {
            EXPECT_EQ(boot.dos.ReadFile("I" + n + ".TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
        } else {
            ScreenCapture s = boot.dos.ReadScreen("I" + n + ".BIN");
            ASSERT_TRUE(s.Valid());
            int top = s.FindRow("A:\\>" + Command(start.name, start.args));
            ASSERT_GT(top, 0);
            const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
            for (size_t r = 0; r < rows.size(); ++r)
                EXPECT_EQ(s.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
            EXPECT_EQ(s.Attr(1, top + 1), 0x07);
        }

        // Right after its start: one block of exactly its resident
        // paragraphs (PSP through the end of its stack), owned by its own
        // PSP, and its vectors on its handlers.
        const std::string& listing = boot.arenaAfter[i];
        auto blocks = ParseArena(listing);
        const uint16_t size = ResidentParagraphs(start.name);
        EXPECT_EQ(CountBlocksNamed(blocks, start.name, size), 1) << listing;
        const Block* block = ProgramBlock(blocks, start.name);
        ASSERT_NE(block, nullptr) << listing;
        // Nothing else of it stays: it gave back its environment, and its
        // PSP no longer names one.
        EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << listing;
        EXPECT_EQ(ArenaEnvironment(listing, block->segment + 1), 0) << listing;
        for (const Hook& h : p.hooks)
            EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, start.name, h.handler))
                << "vector " << std::hex << h.vector << "\n" << listing;

        // The plain second start: only the already-installed lines.
        ExpectOnlyTheRefusal(p, boot.dos, "R" + n + ".TXT", boot.screen,
                             "A:\\>" + Command(start.name, start.again));
    }
    // The refused starts kept nothing and moved no vector.
    EXPECT_EQ(boot.finalArena, boot.arenaAfter.back());

    // The chain is whole: from the first block, each header leads to the
    // next, ends in a 'Z', and the programs' blocks took the place of the
    // free block that followed the shell (its size went down by theirs).
    auto blocks = ParseArena(boot.finalArena);
    ASSERT_FALSE(blocks.empty());
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b].kind, 'M') << boot.finalArena;
        EXPECT_EQ(blocks[b + 1].segment, blocks[b].segment + blocks[b].size + 1) << boot.finalArena;
    }
    EXPECT_EQ(blocks.back().kind, 'Z');
    uint32_t paragraphs = 0, kept = 0;
    for (const Block& b : blocks)
        paragraphs += b.size + 1u;
    for (const Block& b : ParseArena(boot.before))
        kept += b.size + 1u;
    EXPECT_EQ(paragraphs, kept) << "the chain no longer spans the memory it spanned at the start";
}

// A model of row 1: each cell shows what the earliest-loaded program that
// writes it put there, since later ones are hooked in front of it and run
// first on every tick.  The pattern holds '?' where any digit may stand.
struct CellWriter {
    std::string name;
    int first;             // column
    std::string pattern;   // from `first` on
    uint8_t attribute;
};

void ExpectRowOne(const Boot& boot, const std::vector<CellWriter>& writers)
{
    const ScreenCapture& s = boot.screen;
    ASSERT_TRUE(s.Valid());
    std::vector<std::string> loadOrder;
    for (const Start& start : boot.starts)
        loadOrder.push_back(start.name);
    auto rank = [&](const std::string& name) {
        return std::find(loadOrder.begin(), loadOrder.end(), name) - loadOrder.begin();
    };
    for (int column = 1; column <= 80; ++column) {
        const CellWriter* owner = nullptr;
        for (const CellWriter& w : writers)
            if (rank(w.name) < (long)loadOrder.size() && column >= w.first && column < w.first + (int)w.pattern.size() &&
                (!owner || rank(w.name) < rank(owner->name)))
                owner = &w;
        char shown = (char)s.Char(column, 1);
        SCOPED_TRACE("row 1: \"" + s.Text(1, 1, 80) + "\", column " + std::to_string(column));
        if (!owner) {
            EXPECT_EQ(shown, ' ');
            EXPECT_EQ(s.Attr(column, 1), 0x07);
            continue;
        }
        char wanted = owner->pattern[column - owner->first];
        if (wanted == '?')
            EXPECT_TRUE(std::isdigit((unsigned char)shown)) << owner->name;
        else
            EXPECT_EQ(shown, wanted) << owner->name;
        EXPECT_EQ(s.Attr(column, 1), owner->attribute) << owner->name;
    }
}

// The boot starts with every lock off; the guest clock starts at 12:00:00
// and the whole boot takes well under a minute of it.
const std::vector<CellWriter> RowOneWriters = {
    {"SANDGLAS", 57, "00:04:??", 0x10},   // SANDGLAS 5 under a minute in
    {"NAGBELLS", 73, "00:00:??", 0x4A},   // NAGBELLS /d: the elapsed time
    {"WALLDIAL", 73, "12:0?:??", 0x40},
    {"GLOW", 78, "snc", 0x02},
};

class DosResident : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

TEST_P(DosResident, InstallsOnceAndKeepsPspThroughItsStack)
{
    Boot boot;
    boot.starts = {GetParam()};
    boot.Run();
    ExpectInstalledResidentAndRefused(boot);
    if (HasFailure())
        return;
    const Block* block = ProgramBlock(ParseArena(boot.finalArena), GetParam().name);
    ASSERT_NE(block, nullptr);
    std::cout << "kept " << block->size << " paragraphs for " << GetParam().name << "\n";
    RecordProperty("paragraphs", block->size);
    ExpectRowOne(boot, RowOneWriters);
}

INSTANTIATE_TEST_SUITE_P(, DosResident,
                         ::testing::Values(Start{"HUSHBOX", "", "/d"}, Start{"STAYUP", "", "1"},
                                           Start{"SANDGLAS", "5", "9"}, Start{"GLOW", "c n s", "c"},
                                           Start{"NAGBELLS", "3 /d", "/d 7"},
                                           Start{"WALLDIAL", "", "12"}),
                         [](const auto& info) { return info.param.name; });

class DosAllSix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

// Each last vector on the handler of the last program that hooked it.
void ExpectLastHooks(const Boot& boot)
{
    auto blocks = ParseArena(boot.finalArena);
    for (const auto& [name, program] : ResidentPrograms())
        EXPECT_EQ(CountBlocksNamed(blocks, name, ResidentParagraphs(name)), 1) << name << "\n"
                                                                               << boot.finalArena;
    for (int vector : {0x09, 0x1B, 0x1C}) {
        const Start* last = nullptr;
        const char* handler = nullptr;
        for (const Start& s : boot.starts)
            for (const Hook& h : ResidentPrograms().at(s.name).hooks)
                if (h.vector == vector) {
                    last = &s;
                    handler = h.handler;
                }
        ASSERT_NE(last, nullptr);
        const Block* block = ProgramBlock(blocks, last->name);
        ASSERT_NE(block, nullptr) << last->name;
        EXPECT_EQ(ArenaVector(boot.finalArena, vector), HandlerAddress(*block, last->name, handler))
            << "vector " << std::hex << vector << "\n" << boot.finalArena;
    }
}

// GLOW before NAGBELLS /d before WALLDIAL: the letters over the elapsed
// time, the clock hidden under both.
TEST_F(DosAllSix, LettersOverTheElapsedTime)
{
    Boot boot;
    boot.starts = {{"STAYUP", "", ""},         {"GLOW", "c n s", "n"},  {"NAGBELLS", "/d 3", "3"},
                   {"WALLDIAL", "", "/x"},     {"SANDGLAS", "5", "5"},  {"HUSHBOX", "", ""}};
    boot.settleTicks = 40;
    boot.Run();
    ExpectInstalledResidentAndRefused(boot);
    ExpectLastHooks(boot);
    ExpectRowOne(boot, RowOneWriters);
}

// GLOW before WALLDIAL before NAGBELLS /d: the letters over the clock, the
// elapsed time hidden.
TEST_F(DosAllSix, LettersOverTheClock)
{
    Boot boot;
    boot.starts = {{"HUSHBOX", "", "/d"},      {"SANDGLAS", "5", "9"}, {"GLOW", "c n s", "c"},
                   {"WALLDIAL", "", "12"},     {"NAGBELLS", "3 /d", "/d 7"}, {"STAYUP", "", "1"}};
    boot.settleTicks = 40;
    boot.Run();
    ExpectInstalledResidentAndRefused(boot);
    ExpectLastHooks(boot);
    ExpectRowOne(boot, RowOneWriters);
}

}  // namespace
