// HUSHBOX and STAYUP under a real DOS: first start, refused second start,
// and what stays in memory.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// The fixture holds no session. Each test creates its own in its body, so the starts that must see
// one another's resident copies go into a single Run.
class DosboxFrame : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so no session is created on a machine
    // without DOSBox.
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

TEST_F(DosboxFrame, StayupInstallsOnceAndStaysResident)
{
    DosboxSession dos;
    dos.Install("STAYUP");
    dos.Install("ARENA");
    // The second start carries extra words, so the refusal is seen to come whatever the command
    // line holds. ARENA runs last and lists what both starts left.
    ASSERT_TRUE(dos.Run({"STAYUP > FIRST.TXT", "STAYUP /x 7 > SECOND.TXT", "ARENA > ARENA.TXT"}));
    EXPECT_EQ(dos.ReadFile("FIRST.TXT"),
              StdoutPreamble("STAYUP") + "The Alr-Ctrl-Del warmboot has now been turned off\r\n");
    // Redirected, the BEL is an ordinary byte of the file. Comparing the whole text also shows
    // that a refused start prints no banner.
    EXPECT_EQ(dos.ReadFile("SECOND.TXT"),
              "\aSTAYUP has already been installed.\r\n" + RemovalHintSlash + "\r\n");
    auto blocks = ParseArena(dos.ReadFile("ARENA.TXT"));
    EXPECT_EQ(CountBlocksNamed(blocks, "STAYUP", ResidentParagraphs("STAYUP")), 1)
        << dos.ReadFile("ARENA.TXT");
}

TEST_F(DosboxFrame, HushboxWritesToTheScreenAndRefusesASecondStart)
{
    DosboxSession dos;
    dos.Install("HUSHBOX");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    // HUSHBOX is not redirected: its text is read back from the screen. The CLS before each start
    // leaves only that start's lines for FindRow to search.
    ASSERT_TRUE(dos.Run({"CLS", "HUSHBOX", "SCRCAP 1 FIRST.BIN", "CLS", "HUSHBOX 5 /d",
                         "SCRCAP 1 SECOND.BIN", "ARENA > ARENA.TXT"}));
    ScreenCapture first = dos.ReadScreen("FIRST.BIN");
    ASSERT_TRUE(first.Valid());
    // The banner starts on the line below the command, with no empty line.
    int top = first.FindRow("C:\\>HUSHBOX");
    // The rows below are counted from the echoed command, so a failed search has to end the test
    // here.
    ASSERT_GT(top, 0);
    EXPECT_EQ(first.Row(top + 1), BannerLine("HUSHBOX"));
    EXPECT_EQ(first.Row(top + 2), Affiliation);
    EXPECT_EQ(first.Row(top + 3), Contact);
    EXPECT_EQ(first.Row(top + 4), "");
    EXPECT_EQ(first.Row(top + 5), "The resident hushbox has now been installed in memory.");
    // The console writes in the colours found under the cursor.
    EXPECT_EQ(first.Attr(1, top + 1), 0x07);

    ScreenCapture second = dos.ReadScreen("SECOND.BIN");
    ASSERT_TRUE(second.Valid());
    top = second.FindRow("C:\\>HUSHBOX 5 /d");
    ASSERT_GT(top, 0);
    EXPECT_EQ(second.Row(top + 1), "HUSHBOX has already been installed.");   // the BEL takes no column
    EXPECT_EQ(second.Row(top + 2), RemovalHint);
    EXPECT_EQ(second.Row(top + 3), "");

    auto blocks = ParseArena(dos.ReadFile("ARENA.TXT"));
    EXPECT_EQ(CountBlocksNamed(blocks, "HUSHBOX", ResidentParagraphs("HUSHBOX")), 1)
        << dos.ReadFile("ARENA.TXT");
}

TEST_F(DosboxFrame, ACopyLoadedHighIsFoundByAPlainStart)
{
    DosboxSession dos;
    for (const char* p : {"STAYUP", "HUSHBOX", "ARENA"})
        dos.Install(p);
    // The plain starts come second, so each has to find a copy lying above it in upper memory.
    ASSERT_TRUE(dos.Run({"LH STAYUP > HIGH.TXT", "STAYUP > LOW.TXT", "LH HUSHBOX", "HUSHBOX",
                         "ARENA > ARENA.TXT"}));
    EXPECT_EQ(dos.ReadFile("HIGH.TXT"),
              StdoutPreamble("STAYUP") + "The Alr-Ctrl-Del warmboot has now been turned off\r\n");
    EXPECT_EQ(dos.ReadFile("LOW.TXT"),
              "\aSTAYUP has already been installed.\r\n" + RemovalHintSlash + "\r\n");
    auto blocks = ParseArena(dos.ReadFile("ARENA.TXT"));
    for (const char* p : {"STAYUP", "HUSHBOX"}) {
        EXPECT_EQ(CountBlocksNamed(blocks, p, ResidentParagraphs(p)), 1) << p << "\n"
                                                                          << dos.ReadFile("ARENA.TXT");
        // Segment A000h is 640 KB (A000h * 16 bytes), the end of conventional memory. The count
        // above fails when no block has the name, so this loop cannot pass by finding nothing.
        for (const Block& b : blocks) {
            if (b.name == p) {
                EXPECT_GE(b.segment, 0xA000) << p << " did not load high";
            }
        }
    }
}

TEST_F(DosboxFrame, HushboxSwitchesTheSpeakerOffWithinTwoTicks)
{
    // SPKPROBE starts a tone, waits two ticks and reports port 61h.
    DosboxSession dos;
    dos.Install("HUSHBOX");
    dos.Install("SPKPROBE");
    ASSERT_TRUE(dos.Run({"SPKPROBE > BEFORE.TXT", "HUSHBOX", "SPKPROBE > AFTER.TXT"}));
    // For "61H 33" the two digits at offset 4 give 33h. A text too short to hold them gives FFh,
    // whose low bits are both set, so it cannot pass for a silent speaker.
    auto port = [&](const std::string& file) {
        std::string text = dos.ReadFile(file);
        EXPECT_EQ(text.rfind("61H ", 0), 0u) << text;
        return text.size() >= 6 ? std::stoul(text.substr(4, 2), nullptr, 16) : 0xFFul;
    };
    // Bits 0 and 1 of port 61h are the gate of timer channel 2 and the speaker's data line; the
    // tone needs both. The first probe is the control: without it, a tone that never started would
    // look like HUSHBOX's work.
    EXPECT_EQ(port("BEFORE.TXT") & 3, 3u);   // without HUSHBOX the tone sounds on
    EXPECT_EQ(port("AFTER.TXT") & 3, 0u);
}

}  // namespace
