// SANDGLAS under a real DOS: its messages on the screen, refusals that leave
// nothing behind, and a 1-minute count-down from the first seconds to the
// red end.
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

class DosboxSandglas : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

// ARENA's lines that show what is resident: the vectors and the blocks'
// owner names.
std::string ResidentState(const std::string& arena)
{
    std::string state;
    for (const std::string& line : DosLines(arena))
        if (line.rfind("VEC ", 0) == 0 || line.find("SANDGLAS") != std::string::npos)
            state += line + "\n";
    return state;
}

std::string CountCells(const ScreenCapture& s)
{
    return s.Text(57, 1, 8);
}

// Every cell of the count shows `attribute`.
bool CountInColour(const ScreenCapture& s, uint8_t attribute)
{
    for (int column = 57; column <= 64; ++column)
        if (s.Attr(column, 1) != attribute)
            return false;
    return true;
}

TEST_F(DosboxSandglas, RefusedStartsWriteTheirMessageAndLeaveNothingBehind)
{
    struct Case {
        std::string tail;
        // From the line below the command.  The shell starts a new line
        // before its prompt, so a message that ends its line is followed by
        // an empty one, and the caret line, which does not, by the prompt.
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"", {BannerLine("SANDGLAS"), Affiliation, Contact, "",
              "Usage SANDGLAS [MinutesToRunDown]", ""}},
        // The BEL takes no column, so the caret stands under the x.
        {" 12x", {"Error in parameter 12x", std::string(21, ' ') + "^"}},
        {" 0", {"Parameter 0 out of range", ""}},
        {" -5", {"Parameter -5 out of range", ""}},
        {" 1340", {"Parameter 1340 out of range", ""}},
    };
    DosboxSession dos;
    dos.Install("SANDGLAS");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
    for (size_t i = 0; i < cases.size(); ++i) {
        lines.push_back("CLS");
        lines.push_back("SANDGLAS" + cases[i].tail);
        lines.push_back("SCRCAP 1 C" + std::to_string(i) + ".BIN");
    }
    lines.push_back("ARENA > AFTER.TXT");
    ASSERT_TRUE(dos.Run(lines));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("SANDGLAS" + cases[i].tail);
        ScreenCapture s = dos.ReadScreen("C" + std::to_string(i) + ".BIN");
        ASSERT_TRUE(s.Valid());
        int top = s.FindRow("C:\\>SANDGLAS" + cases[i].tail);
        ASSERT_GT(top, 0);
        for (size_t r = 0; r < cases[i].rows.size(); ++r)
            EXPECT_EQ(s.Row(top + 1 + (int)r), cases[i].rows[r]) << "row " << r + 1;
        EXPECT_EQ(s.Row(top + 1 + (int)cases[i].rows.size()).rfind("C:\\>SCRCAP", 0), 0u);
    }
    EXPECT_EQ(ResidentState(dos.ReadFile("AFTER.TXT")), ResidentState(dos.ReadFile("BEFORE.TXT")));
    EXPECT_EQ(ResidentState(dos.ReadFile("AFTER.TXT")).find("SANDGLAS"), std::string::npos);
}

// About 75 seconds: DOSBox runs the timer in real time.
TEST_F(DosboxSandglas, OneMinuteCountsDownAndEndsInRed)
{
    DosboxSession dos;
    dos.Install("SANDGLAS");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    ASSERT_TRUE(dos.Run({"CLS", "SANDGLAS 1", "SCRCAP 18 EARLY.BIN", "SCRCAP 55 LATER.BIN",
                         "CLS", "SANDGLAS 5", "SCRCAP 1 AGAIN.BIN",
                         "CLS", "SANDGLAS", "SCRCAP 1 USAGE.BIN",
                         "SCRCAP 1240 END.BIN", "ARENA > ARENA.TXT"},
                        120));

    ScreenCapture early = dos.ReadScreen("EARLY.BIN");
    ScreenCapture later = dos.ReadScreen("LATER.BIN");
    ASSERT_TRUE(early.Valid() && later.Valid());
    int top = early.FindRow("C:\\>SANDGLAS 1");
    ASSERT_GT(top, 0);
    EXPECT_EQ(early.Row(top + 1), BannerLine("SANDGLAS"));
    EXPECT_EQ(early.Row(top + 3), Contact);
    EXPECT_EQ(early.Row(top + 5), "The resident timeup counter has now been installed in memory.");
    // About one second in, then three more: the count falls, black on blue.
    // Where in its second the count started is chance, hence the ranges.
    const std::string first = CountCells(early), second = CountCells(later);
    EXPECT_TRUE(first >= "00:00:58" && first <= "00:01:00") << first;
    EXPECT_TRUE(second >= "00:00:54" && second <= "00:00:56") << second;
    EXPECT_TRUE(CountInColour(early, 0x10));
    EXPECT_TRUE(CountInColour(later, 0x10));

    // With the copy resident a number gets the already-installed lines; no
    // number still gets the usage.
    ScreenCapture again = dos.ReadScreen("AGAIN.BIN");
    top = again.FindRow("C:\\>SANDGLAS 5");
    ASSERT_GT(top, 0);
    EXPECT_EQ(again.Row(top + 1), "SANDGLAS has already been installed.");
    EXPECT_EQ(again.Row(top + 2), RemovalHint);
    EXPECT_EQ(again.Row(top + 3), "");
    ScreenCapture usage = dos.ReadScreen("USAGE.BIN");
    top = usage.FindRow("C:\\>SANDGLAS");
    ASSERT_GT(top, 0);
    EXPECT_EQ(usage.Row(top + 1), BannerLine("SANDGLAS"));
    EXPECT_EQ(usage.Row(top + 5), "Usage SANDGLAS [MinutesToRunDown]");

    ScreenCapture end = dos.ReadScreen("END.BIN");
    ASSERT_TRUE(end.Valid());
    EXPECT_EQ(CountCells(end), "00:00:00");
    EXPECT_TRUE(CountInColour(end, 0x1C));

    std::string state = ResidentState(dos.ReadFile("ARENA.TXT"));
    EXPECT_NE(state.find("SANDGLAS"), std::string::npos) << state;
}

}  // namespace
