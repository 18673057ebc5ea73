// The six programs under DOSBox's DOS, each alone and all six together in
// two load orders: the first start's exact output, the block DOS's memory
// chain shows for each (exactly its resident paragraphs, PSP through its stack, owned
// by its own PSP, no other block of its own, its PSP naming no environment
// any more), the vectors on its handlers, the refused second start that
// keeps nothing, a chain that is still whole, and the cells of row 1.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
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

// One session: every start in turn, each followed by an arena listing,
// then CLS, the second start of each program and a screen capture
// `settleTicks` ticks later, which holds both the refusals written on the
// screen and the cells the resident copies keep up in row 1.
struct Session {
    std::vector<Start> starts;
    int settleTicks = 20;

    DosboxSession dos;
    std::vector<std::string> arenaAfter;   // the listing after each start
    std::string before, finalArena;        // before the first start, after the refused ones
    ScreenCapture screen;

    bool Run()
    {
        for (const char* p : {"HUSHBOX", "STAYUP", "SANDGLAS", "NAGBELLS", "GLOW", "WALLDIAL", "SCRCAP", "ARENA"})
            dos.Install(p);
        std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
        for (size_t i = 0; i < starts.size(); ++i) {
            const Start& s = starts[i];
            const std::string n = std::to_string(i + 1);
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
                            (ResidentPrograms().at(starts[i].name).toStdout ? " > R" + std::to_string(i + 1) + ".TXT"
                                                                            : ""));
        lines.push_back("SCRCAP " + std::to_string(settleTicks) + " SCREEN.BIN");
        lines.push_back("ARENA > FINAL.TXT");
        if (!dos.Run(lines))
            return false;
        before = dos.ReadFile("BEFORE.TXT");
        for (size_t i = 0; i < starts.size(); ++i)
            arenaAfter.push_back(dos.ReadFile("A" + std::to_string(i + 1) + ".TXT"));
        finalArena = dos.ReadFile("FINAL.TXT");
        screen = dos.ReadScreen("SCREEN.BIN");
        return screen.Valid();
    }
};

// From the first block each header leads to the next and the last is a
// 'Z'; the blocks span the same memory as before the first start.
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

// What every session shows, whatever its programs and order.
void ExpectInstalledResidentAndRefused(const Session& session)
{
    for (size_t i = 0; i < session.starts.size(); ++i) {
        const Start& start = session.starts[i];
        const ResidentProgram& p = ResidentPrograms().at(start.name);
        const std::string n = std::to_string(i + 1);
        SCOPED_TRACE(Command(start.name, start.args));

        // The banner and the installed line: standard output byte for
        // byte, or the rows under the command on the screen.
        if (p.toStdout) {
            EXPECT_EQ(session.dos.ReadFile("I" + n + ".TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
        } else {
            ScreenCapture s = session.dos.ReadScreen("I" + n + ".BIN");
            ASSERT_TRUE(s.Valid());
            int top = s.FindRow("C:\\>" + Command(start.name, start.args));
            ASSERT_GT(top, 0);
            const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
            for (size_t r = 0; r < rows.size(); ++r)
                EXPECT_EQ(s.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
            EXPECT_EQ(s.Attr(1, top + 1), 0x07);
        }

        // Right after its start: one block of exactly its resident
        // paragraphs (PSP through the end of its stack), in conventional memory, owned by its own PSP,
        // and its vectors on its handlers.
        const std::string& listing = session.arenaAfter[i];
        auto blocks = ParseArena(listing);
        EXPECT_EQ(CountBlocksNamed(blocks, start.name, ResidentParagraphs(start.name)), 1) << listing;
        const Block* block = ProgramBlock(blocks, start.name);
        ASSERT_NE(block, nullptr) << listing;
        EXPECT_LT(block->segment, 0xA000) << listing;
        // Nothing else of it stays: it gave back its environment, and its
        // PSP no longer names one.
        EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << listing;
        EXPECT_EQ(ArenaEnvironment(listing, block->segment + 1), 0) << listing;
        for (const Hook& h : p.hooks)
            EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, start.name, h.handler))
                << "vector " << std::hex << h.vector << "\n" << listing;
        ExpectWholeChain(listing, session.before);

        // The plain second start: only the already-installed lines.
        ExpectOnlyTheRefusal(p, session.dos, "R" + n + ".TXT", session.screen,
                             "C:\\>" + Command(start.name, start.again));
    }
    // The refused starts kept nothing and moved no vector.
    EXPECT_EQ(session.finalArena, session.arenaAfter.back());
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

// DOSBox starts with every lock off and its clock at the host's time; the
// session takes well under a minute.
const std::vector<CellWriter> RowOneWriters = {
    {"SANDGLAS", 57, "00:04:??", 0x10},   // SANDGLAS 5 under a minute in
    {"NAGBELLS", 73, "00:00:??", 0x4A},   // NAGBELLS /d: the elapsed time
    {"WALLDIAL", 73, "??:??:??", 0x40},
    {"GLOW", 78, "snc", 0x02},
};

void ExpectRowOne(const Session& session)
{
    const ScreenCapture& s = session.screen;
    ASSERT_TRUE(s.Valid());
    auto rank = [&](const std::string& name) {
        return std::find_if(session.starts.begin(), session.starts.end(),
                            [&](const Start& start) { return start.name == name; }) -
               session.starts.begin();
    };
    const long loaded = (long)session.starts.size();
    for (int column = 1; column <= 80; ++column) {
        const CellWriter* owner = nullptr;
        for (const CellWriter& w : RowOneWriters)
            if (rank(w.name) < loaded && column >= w.first && column < w.first + (int)w.pattern.size() &&
                (!owner || rank(w.name) < rank(owner->name)))
                owner = &w;
        const char shown = (char)s.Char(column, 1);
        SCOPED_TRACE("row 1: \"" + s.Text(1, 1, 80) + "\", column " + std::to_string(column));
        if (!owner) {
            EXPECT_EQ(shown, ' ');
            EXPECT_EQ(s.Attr(column, 1), 0x07);
            continue;
        }
        const char wanted = owner->pattern[column - owner->first];
        if (wanted == '?')
            EXPECT_TRUE(std::isdigit((unsigned char)shown)) << owner->name;
        else
            EXPECT_EQ(shown, wanted) << owner->name;
        EXPECT_EQ(s.Attr(column, 1), owner->attribute) << owner->name;
    }
}

// Each of vectors 09h, 1Bh and 1Ch on the handler of the last program that
// hooked it, and every program's block still there.
void ExpectLastHooks(const Session& session)
{
    auto blocks = ParseArena(session.finalArena);
    for (const auto& [name, program] : ResidentPrograms())
        EXPECT_EQ(CountBlocksNamed(blocks, name, ResidentParagraphs(name)), 1) << name << "\n"
                                                                               << session.finalArena;
    for (int vector : {0x09, 0x1B, 0x1C}) {
        const Start* last = nullptr;
        const char* handler = nullptr;
        for (const Start& s : session.starts)
            for (const Hook& h : ResidentPrograms().at(s.name).hooks)
                if (h.vector == vector) {
                    last = &s;
                    handler = h.handler;
                }
        ASSERT_NE(last, nullptr);
        const Block* block = ProgramBlock(blocks, last->name);
        ASSERT_NE(block, nullptr) << last->name;
        EXPECT_EQ(ArenaVector(session.finalArena, vector), HandlerAddress(*block, last->name, handler))
            << "vector " << std::hex << vector << "\n" << session.finalArena;
    }
}

class DosboxAllSix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

class DosboxResident : public DosboxAllSix, public ::testing::WithParamInterface<Start> {};

TEST_P(DosboxResident, InstallsOnceAndKeepsOnlyPspThroughItsStack)
{
    Session session;
    session.starts = {GetParam()};
    ASSERT_TRUE(session.Run());
    EXPECT_EQ(CountBlocksNamed(ParseArena(session.before), GetParam().name, ResidentParagraphs(GetParam().name)), 0)
        << session.before;
    ExpectInstalledResidentAndRefused(session);
    ExpectRowOne(session);
    if (const Block* block = ProgramBlock(ParseArena(session.finalArena), GetParam().name))
        std::cout << "DOSBox kept " << block->size << " paragraphs for " << GetParam().name << "\n";
}

INSTANTIATE_TEST_SUITE_P(, DosboxResident,
                         ::testing::Values(Start{"HUSHBOX", "", "/d"}, Start{"STAYUP", "", "1"},
                                           Start{"SANDGLAS", "5", "9"}, Start{"GLOW", "c n s", "c"},
                                           Start{"NAGBELLS", "3 /d", "/d 7"}, Start{"WALLDIAL", "", "12"}),
                         [](const auto& info) { return info.param.name; });

// GLOW before NAGBELLS /d before WALLDIAL: the letters over the elapsed
// time, the clock hidden under both.
TEST_F(DosboxAllSix, LettersOverTheElapsedTime)
{
    Session session;
    session.starts = {{"STAYUP", "", ""},     {"GLOW", "c n s", "n"}, {"NAGBELLS", "/d 3", "3"},
                      {"WALLDIAL", "", "/x"}, {"SANDGLAS", "5", "5"}, {"HUSHBOX", "", ""}};
    session.settleTicks = 40;
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);
    ExpectLastHooks(session);
    ExpectRowOne(session);
}

// GLOW before WALLDIAL before NAGBELLS /d: the letters over the clock, the
// elapsed time hidden.
TEST_F(DosboxAllSix, LettersOverTheClock)
{
    Session session;
    session.starts = {{"HUSHBOX", "", "/d"},  {"SANDGLAS", "5", "9"},        {"GLOW", "c n s", "c"},
                      {"WALLDIAL", "", "12"}, {"NAGBELLS", "3 /d", "/d 7"}, {"STAYUP", "", "1"}};
    session.settleTicks = 40;
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);
    ExpectLastHooks(session);
    ExpectRowOne(session);
}

}  // namespace
