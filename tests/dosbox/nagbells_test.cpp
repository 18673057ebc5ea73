// NAGBELLS under a real DOS: its messages as they appear on the screen, an
// error start that leaves nothing behind, and the resident elapsed-time
// display.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

const std::string UsageLine = "Usage NAGBELLS [MinutesBetweenBeeps] [/d]";
const std::string DisplayLine = std::string(30, ' ') + "Display \xC4\xD9";

class DosboxNagbells : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_F(DosboxNagbells, RefusedCommandLinesShowTheirMessagesAndLeaveNothingBehind)
{
    // DOS begins its next prompt with a line end of its own: after a
    // message that ends with a line end an empty row comes before it, after
    // the caret (no line end) none.
    struct Case {
        std::string tail;
        std::vector<std::string> after;   // rows after the banner's two lines
    } cases[] = {
        {"", {"", UsageLine, DisplayLine, ""}},
        {"10 /X", {"", UsageLine, DisplayLine, "Invalid switch /X", ""}},
        {"1x", {"", UsageLine, DisplayLine, "", "Error in parameter 1x", std::string(20, ' ') + "^"}},
        {"0", {"", UsageLine, DisplayLine, "", "Parameter 0 out of range [1-1339]", ""}},
    };
    DosboxSession dos;
    dos.Install("NAGBELLS");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        lines.push_back("CLS");
        lines.push_back("NAGBELLS " + cases[i].tail);
        lines.push_back("SCRCAP 1 E" + std::to_string(i) + ".BIN");
    }
    lines.push_back("ARENA > AFTER.TXT");
    ASSERT_TRUE(dos.Run(lines));

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("NAGBELLS " + cases[i].tail);
        ScreenCapture screen = dos.ReadScreen("E" + std::to_string(i) + ".BIN");
        ASSERT_TRUE(screen.Valid());
        std::string command = "C:\\>NAGBELLS " + cases[i].tail;
        while (command.back() == ' ')
            command.pop_back();
        int top = screen.FindRow(command);
        ASSERT_GT(top, 0);
        EXPECT_EQ(screen.Row(top + 1), BannerLine("NAGBELLS"));
        EXPECT_EQ(screen.Row(top + 2), Affiliation);
        int row = top + 3;
        for (const std::string& expected : cases[i].after)
            EXPECT_EQ(screen.Row(row++), expected) << "row " << row - 1;
        EXPECT_EQ(screen.Row(row), "C:\\>SCRCAP 1 E" + std::to_string(i) + ".BIN");
    }
    // The same blocks and vectors as before: nothing kept, INT 1Bh given back.
    EXPECT_EQ(dos.ReadFile("AFTER.TXT"), dos.ReadFile("BEFORE.TXT"));
}

TEST_F(DosboxNagbells, InstalledWithDisplayCountsTheElapsedTimeAndRefusesASecondStart)
{
    DosboxSession dos;
    dos.Install("NAGBELLS");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    ASSERT_TRUE(dos.Run({"CLS", "NAGBELLS /d 5", "SCRCAP 40 FIRST.BIN", "CLS", "NAGBELLS 7 /x",
                         "SCRCAP 1 SECOND.BIN", "ARENA > ARENA.TXT"}));

    ScreenCapture first = dos.ReadScreen("FIRST.BIN");
    ASSERT_TRUE(first.Valid());
    int top = first.FindRow("C:\\>NAGBELLS /d 5");
    ASSERT_GT(top, 0);
    EXPECT_EQ(first.Row(top + 1), BannerLine("NAGBELLS"));
    EXPECT_EQ(first.Row(top + 2), Affiliation);
    EXPECT_EQ(first.Row(top + 3), Contact);
    EXPECT_EQ(first.Row(top + 4), "");
    EXPECT_EQ(first.Row(top + 5), "The resident timeup counter has now been installed in memory.");
    // About two seconds after installation.
    std::string shown = first.Text(73, 1, 8);
    EXPECT_TRUE(shown >= "00:00:01" && shown <= "00:00:03") << shown;
    EXPECT_EQ(shown.substr(0, 7), "00:00:0");
    for (int column = 73; column <= 80; ++column)
        EXPECT_EQ(first.Attr(column, 1), 0x4A) << "column " << column;
    EXPECT_EQ(first.Text(1, 1, 72), std::string(72, ' '));

    // Only the three already-installed lines; the resident copy goes on
    // counting in row 1.
    ScreenCapture second = dos.ReadScreen("SECOND.BIN");
    ASSERT_TRUE(second.Valid());
    top = second.FindRow("C:\\>NAGBELLS 7 /x");
    ASSERT_GT(top, 0);
    EXPECT_EQ(second.Row(top + 1), "");
    EXPECT_EQ(second.Row(top + 2), "NAGBELLS has already been installed.");
    EXPECT_EQ(second.Row(top + 3), RemovalHint);
    EXPECT_EQ(second.Row(top + 4), "");
    EXPECT_EQ(second.Text(73, 1, 7), "00:00:0");
    EXPECT_GE(second.Text(73, 1, 8), shown);

    // One resident block, through the end of its stack, with both
    // vectors pointing into its code.
    std::string listing = dos.ReadFile("ARENA.TXT");
    const uint16_t size = ResidentParagraphs("NAGBELLS");
    auto blocks = ParseArena(listing);
    ASSERT_EQ(CountBlocksNamed(blocks, "NAGBELLS", size), 1) << listing;
    uint16_t owner = 0;
    for (const Block& b : blocks)
        if (b.name == "NAGBELLS" && b.size == size)
            owner = b.owner;
    uint16_t code = (uint16_t)(owner + 0x10);
    EXPECT_EQ(ArenaVector(listing, 0x1C),
              FarAddress(code, (uint16_t)FindSymbol("NAGBELLS", "TickHandler").value));
    EXPECT_EQ(ArenaVector(listing, 0x1B),
              FarAddress(code, (uint16_t)FindSymbol("NAGBELLS", "BreakStub").value));
}

}  // namespace
