// WALLDIAL and GLOW under a real DOS, resident together: the screen cells
// they keep up, and the refused second starts.
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace kit;

namespace {

const std::string WalldialInstalled =
    StdoutPreamble("WALLDIAL") + "The resident clock has now been installed in memory.\r\n";
const std::string GlowInstalled =
    StdoutPreamble("GLOW display") + "The glow display has now been installed in memory.\r\n";

std::string AlreadyInstalled(const std::string& id)
{
    return "\a" + id + " has already been installed.\r\n" + RemovalHint + "\r\n";
}

// HH:MM:SS with hours 00 to 23, the rest 00 to 59, black on red.
void ExpectClockAt73(const ScreenCapture& screen)
{
    std::string text = screen.Text(73, 1, 8);
    SCOPED_TRACE("clock cells: " + text);
    for (int i : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(std::isdigit((unsigned char)text[i])) << "position " << i + 1;
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_LE(text.substr(0, 2), "23");
    EXPECT_LE(text[3], '5');
    EXPECT_LE(text[6], '5');
    for (int column = 73; column <= 80; ++column)
        EXPECT_EQ(screen.Attr(column, 1), 0x40) << "column " << column;
}

class DosboxWalldialGlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
        dos.Install("WALLDIAL");
        dos.Install("GLOW");
        dos.Install("SCRCAP");
    }
    DosboxSession dos;
};

// GLOW first: WALLDIAL, hooked later, runs first on each tick and then
// passes the tick on, so GLOW's letters end up over the clock's last cells
// while the cell it was not asked for keeps the clock's digit.  DOSBox
// starts with every lock off.
TEST_F(DosboxWalldialGlow, LettersOverTheClockWhenGlowCameFirst)
{
    ASSERT_TRUE(dos.Run({"CLS", "GLOW x c s > G1.TXT", "SCRCAP 5 LOCKS.BIN",
                         "WALLDIAL > W1.TXT", "SCRCAP 40 BOTH.BIN",
                         "WALLDIAL 5 /x > W2.TXT", "GLOW > G2.TXT", "GLOW n > G3.TXT"}));
    EXPECT_EQ(dos.ReadFile("G1.TXT"), GlowInstalled);
    EXPECT_EQ(dos.ReadFile("W1.TXT"), WalldialInstalled);
    EXPECT_EQ(dos.ReadFile("W2.TXT"), AlreadyInstalled("WALLDIAL"));
    EXPECT_EQ(dos.ReadFile("G2.TXT"), AlreadyInstalled("GLOW display"));
    EXPECT_EQ(dos.ReadFile("G3.TXT"), AlreadyInstalled("GLOW display"));

    ScreenCapture locks = dos.ReadScreen("LOCKS.BIN");
    ASSERT_TRUE(locks.Valid());
    EXPECT_EQ(locks.Text(77, 1, 4), " s c");
    EXPECT_EQ(locks.Attr(78, 1), 0x02);
    EXPECT_EQ(locks.Attr(79, 1), 0x07);   // Num Lock was not chosen: left as CLS left it
    EXPECT_EQ(locks.Attr(80, 1), 0x02);

    ScreenCapture both = dos.ReadScreen("BOTH.BIN");
    ASSERT_TRUE(both.Valid());
    std::string cells = both.Text(73, 1, 8);
    SCOPED_TRACE("cells 73 to 80: " + cells);
    EXPECT_EQ(cells[2], ':');
    EXPECT_EQ(cells[5], 's');
    EXPECT_TRUE(std::isdigit((unsigned char)cells[6]));
    EXPECT_EQ(cells[7], 'c');
    for (int column : {73, 74, 75, 76, 77, 79})
        EXPECT_EQ(both.Attr(column, 1), 0x40) << "column " << column;
    EXPECT_EQ(both.Attr(78, 1), 0x02);
    EXPECT_EQ(both.Attr(80, 1), 0x02);
}

// WALLDIAL first: its cells are written last on every tick, so the whole
// clock shows; it ignores its parameters and keeps running.
TEST_F(DosboxWalldialGlow, WholeClockWhenWalldialCameFirst)
{
    ASSERT_TRUE(dos.Run({"CLS", "WALLDIAL 12 /d > W1.TXT", "SCRCAP 20 CLOCK1.BIN",
                         "GLOW s n c > G1.TXT", "SCRCAP 40 CLOCK2.BIN",
                         "WALLDIAL > W2.TXT", "GLOW c > G2.TXT"}));
    EXPECT_EQ(dos.ReadFile("W1.TXT"), WalldialInstalled);
    EXPECT_EQ(dos.ReadFile("G1.TXT"), GlowInstalled);
    EXPECT_EQ(dos.ReadFile("W2.TXT"), AlreadyInstalled("WALLDIAL"));
    EXPECT_EQ(dos.ReadFile("G2.TXT"), AlreadyInstalled("GLOW display"));

    ScreenCapture first = dos.ReadScreen("CLOCK1.BIN");
    ScreenCapture second = dos.ReadScreen("CLOCK2.BIN");
    ASSERT_TRUE(first.Valid());
    ASSERT_TRUE(second.Valid());
    ExpectClockAt73(first);
    ExpectClockAt73(second);
    // Forty ticks are more than two seconds: the clock went on.
    EXPECT_NE(first.Text(73, 1, 8), second.Text(73, 1, 8));
}

}  // namespace
