// All six programs under a real DOS at once, loaded low and loaded high:
// each installs next to the others, keeps PSP through the end of its stack,
// hooks its vectors on top of the earlier ones, refuses a second start and
// keeps its cells of row 1 up to date.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

using namespace kit;

namespace {

// What a user sees of each program when it installs and when it refuses.
using Program = ResidentProgram;

const std::map<std::string, Program>& Programs()
{
    return ResidentPrograms();
}

struct Start {
    std::string name, args;   // the installing start
    std::string again;        // the parameters of the refused start
};

// One session: every start in turn (loaded high or not), each followed by
// an arena listing, then CLS, the second start of each program, and a
// screen capture `settleTicks` ticks later, which holds both the refusals
// on the screen and the cells the resident copies keep up in row 1.
struct Session {
    std::vector<Start> starts;
    bool high = false;
    int settleTicks = 20;

    DosboxSession dos;
    std::vector<std::string> arenaAfter;   // the listing after each start
    std::string finalArena;                // after the refused starts
    ScreenCapture screen;                  // after the refused starts

    bool Run()
    {
        for (const char* p : {"HUSHBOX", "STAYUP", "SANDGLAS", "NAGBELLS", "GLOW", "WALLDIAL",
                              "SCRCAP", "ARENA"})
            dos.Install(p);
        std::vector<std::string> lines;
        for (size_t i = 0; i < starts.size(); ++i) {
            const Start& s = starts[i];
            std::string n = std::to_string(i + 1);
            if (Programs().at(s.name).toStdout) {
                lines.push_back(FirstCommand(s) + " > I" + n + ".TXT");
            } else {
                lines.push_back("CLS");
                lines.push_back(FirstCommand(s));
                lines.push_back("SCRCAP 1 I" + n + ".BIN");
            }
            lines.push_back("ARENA > A" + n + ".TXT");
        }
        lines.push_back("CLS");
        for (size_t i = 0; i < starts.size(); ++i)
            lines.push_back(SecondCommand(starts[i]) +
                            (Programs().at(starts[i].name).toStdout
                                 ? " > R" + std::to_string(i + 1) + ".TXT"
                                 : ""));
        lines.push_back("SCRCAP " + std::to_string(settleTicks) + " SCREEN.BIN");
        lines.push_back("ARENA > FINAL.TXT");
        if (!dos.Run(lines))
            return false;
        for (size_t i = 0; i < starts.size(); ++i)
            arenaAfter.push_back(dos.ReadFile("A" + std::to_string(i + 1) + ".TXT"));
        finalArena = dos.ReadFile("FINAL.TXT");
        screen = dos.ReadScreen("SCREEN.BIN");
        return screen.Valid();
    }

    std::string FirstCommand(const Start& s) const
    {
        return (high ? "LH " : "") + s.name + (s.args.empty() ? "" : " " + s.args);
    }
    static std::string SecondCommand(const Start& s)
    {
        return s.name + (s.again.empty() ? "" : " " + s.again);
    }
};

// What every session shows, whatever its programs and order.
void ExpectInstalledResidentAndRefused(const Session& session)
{
    for (size_t i = 0; i < session.starts.size(); ++i) {
        const Start& start = session.starts[i];
        const Program& p = Programs().at(start.name);
        const std::string n = std::to_string(i + 1);
        SCOPED_TRACE(session.FirstCommand(start));

        // The banner and the installed line.
        if (p.toStdout) {
            EXPECT_EQ(session.dos.ReadFile("I" + n + ".TXT"),
                      StdoutPreamble(p.id) + p.installed + "\r\n");
        } else {
            ScreenCapture s = session.dos.ReadScreen("I" + n + ".BIN");
            ASSERT_TRUE(s.Valid());
            int top = s.FindRow("C:\\>" + session.FirstCommand(start));
            ASSERT_GT(top, 0);
            EXPECT_EQ(s.Row(top + 1), BannerLine(p.id));
            EXPECT_EQ(s.Row(top + 3), Contact);
            EXPECT_EQ(s.Row(top + 5), p.installed);
        }

        // Right after its start: its block, once, of the size its header
        // asks for, in upper memory when loaded high, and its vectors on
        // its own handlers.
        const std::string& listing = session.arenaAfter[i];
        auto blocks = ParseArena(listing);
        EXPECT_EQ(CountBlocksNamed(blocks, start.name, ResidentParagraphs(start.name)), 1) << listing;
        const Block* block = ProgramBlock(blocks, start.name);
        ASSERT_NE(block, nullptr) << listing;
        // Nothing else of it stays: it gave back its environment.
        EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << listing;
        for (const Block& b : blocks)
            if (b.name == start.name) {
                if (session.high)
                    EXPECT_GE(b.segment, 0xA000) << listing;
                else
                    EXPECT_LT(b.segment, 0xA000) << listing;
            }
        for (const Hook& h : p.hooks)
            EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, start.name, h.handler))
                << "vector " << std::hex << h.vector << "\n" << listing;

        // The plain second start: only the already-installed lines.
        ExpectOnlyTheRefusal(p, session.dos, "R" + n + ".TXT", session.screen,
                             "C:\\>" + Session::SecondCommand(start));
    }
    // The refused starts kept nothing and moved no vector.
    EXPECT_EQ(session.finalArena, session.arenaAfter.back());
}

// HH:MM at columns 73 to 77, black on red: the part of WALLDIAL's clock
// that GLOW leaves alone.
void ExpectHoursAndMinutesAt73(const ScreenCapture& s)
{
    std::string text = s.Text(73, 1, 5);
    SCOPED_TRACE("clock cells: " + text);
    for (int i : {0, 1, 3, 4})
        EXPECT_TRUE(std::isdigit((unsigned char)text[i])) << "position " << i + 1;
    EXPECT_EQ(text[2], ':');
    EXPECT_LE(text.substr(0, 2), "23");
    EXPECT_LE(text[3], '5');
    for (int column = 73; column <= 77; ++column)
        EXPECT_EQ(s.Attr(column, 1), 0x40) << "column " << column;
}

// GLOW c n s with every lock off (as DOSBox starts): Scroll, Num and Caps
// Lock in lower case, green on black.
void ExpectLockLettersAt78(const ScreenCapture& s)
{
    EXPECT_EQ(s.Text(78, 1, 3), "snc");
    for (int column = 78; column <= 80; ++column)
        EXPECT_EQ(s.Attr(column, 1), 0x02) << "column " << column;
}

// SANDGLAS 5 a few seconds in: 00:04:5x, black on blue.
void ExpectFiveMinutesCountingDownAt57(const ScreenCapture& s)
{
    std::string count = s.Text(57, 1, 8);
    EXPECT_EQ(count.substr(0, 7), "00:04:5") << count;
    EXPECT_TRUE(std::isdigit((unsigned char)count[7])) << count;
    for (int column = 57; column <= 64; ++column)
        EXPECT_EQ(s.Attr(column, 1), 0x10) << "column " << column;
}

// Nothing but the given columns of row 1 was written since the CLS.
void ExpectRowOneBlankOutside(const ScreenCapture& s, const std::vector<std::pair<int, int>>& used)
{
    for (int column = 1; column <= 80; ++column) {
        bool inside = false;
        for (auto [from, to] : used)
            inside = inside || (column >= from && column <= to);
        if (!inside) {
            EXPECT_EQ(s.Char(column, 1), ' ') << "column " << column;
            EXPECT_EQ(s.Attr(column, 1), 0x07) << "column " << column;
        }
    }
}

class DosboxSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

// Each start hooks INT 1Ch on top of the ones before, so on a tick the
// programs run from the last installed back to the first, and the cell
// that two of them write shows what the earlier one wrote.  GLOW comes
// before WALLDIAL here: WALLDIAL writes the whole clock first, then GLOW
// puts its letters over the seconds at 78 to 80, and HH:MM stays visible
// at 73 to 77.  NAGBELLS goes without /d, which would share 73 to 80 with
// WALLDIAL; it then leaves row 1 alone.
TEST_F(DosboxSuite, AllSixResidentTogether)
{
    Session session;
    session.starts = {{"HUSHBOX", "", "/d"},       {"STAYUP", "", "1"},
                      {"SANDGLAS", "5", "9"},      {"GLOW", "c n s", "c"},
                      {"NAGBELLS", "3", "/d 7"},   {"WALLDIAL", "", "12"}};
    session.settleTicks = 40;
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);

    const ScreenCapture& s = session.screen;
    ExpectHoursAndMinutesAt73(s);
    ExpectLockLettersAt78(s);
    ExpectFiveMinutesCountingDownAt57(s);
    ExpectRowOneBlankOutside(s, {{57, 64}, {73, 80}});

    // Six blocks side by side, and each vector on the handler of the last
    // program that hooked it.
    auto blocks = ParseArena(session.finalArena);
    for (const auto& [name, program] : Programs())
        EXPECT_EQ(CountBlocksNamed(blocks, name, ResidentParagraphs(name)), 1)
            << name << "\n" << session.finalArena;
    const std::pair<int, std::pair<const char*, const char*>> last[] = {
        {0x09, {"STAYUP", "KeyboardHandler"}},
        {0x1B, {"NAGBELLS", "BreakStub"}},
        {0x1C, {"WALLDIAL", "TickHandler"}},
    };
    for (const auto& [vector, hook] : last) {
        const Block* block = ProgramBlock(blocks, hook.first);
        ASSERT_NE(block, nullptr) << hook.first;
        EXPECT_EQ(ArenaVector(session.finalArena, vector), HandlerAddress(*block, hook.first, hook.second))
            << "vector " << std::hex << vector << "\n" << session.finalArena;
    }
}

// Loaded high, two sessions: NAGBELLS /d and WALLDIAL both write 73 to 80,
// so whichever came second would never show.
TEST_F(DosboxSuite, HushboxSandglasAndNagbellsWorkLoadedHigh)
{
    Session session;
    session.high = true;
    session.starts = {{"HUSHBOX", "", ""}, {"SANDGLAS", "5", "5"}, {"NAGBELLS", "2 /d", "2 /d"}};
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);

    const ScreenCapture& s = session.screen;
    ExpectFiveMinutesCountingDownAt57(s);
    std::string elapsed = s.Text(73, 1, 8);
    EXPECT_TRUE(elapsed >= "00:00:01" && elapsed <= "00:00:09") << elapsed;
    for (int column = 73; column <= 80; ++column)
        EXPECT_EQ(s.Attr(column, 1), 0x4A) << "column " << column;
    ExpectRowOneBlankOutside(s, {{57, 64}, {73, 80}});
}

TEST_F(DosboxSuite, StayupGlowAndWalldialWorkLoadedHigh)
{
    Session session;
    session.high = true;
    session.starts = {{"STAYUP", "", ""}, {"GLOW", "c n s", "s"}, {"WALLDIAL", "", ""}};
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);

    const ScreenCapture& s = session.screen;
    ExpectHoursAndMinutesAt73(s);
    ExpectLockLettersAt78(s);
    ExpectRowOneBlankOutside(s, {{73, 80}});
}

}  // namespace
