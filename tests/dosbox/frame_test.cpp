// HUSHBOX and STAYUP under a real DOS: first start, refused second start,
// and what stays in memory.
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kit;

namespace {

struct Block {
    uint16_t segment, owner, size;
    char kind;
    std::string name;
};

std::vector<Block> ParseArena(const std::string& text)
{
    std::vector<Block> blocks;
    for (const std::string& line : DosLines(text)) {
        std::istringstream in(line);
        std::string tag, seg, kind, owner, size, name;
        if (!(in >> tag) || tag != "MCB")
            continue;
        in >> seg >> kind >> owner >> size >> name;
        blocks.push_back({(uint16_t)std::stoul(seg, nullptr, 16),
                          (uint16_t)std::stoul(owner, nullptr, 16),
                          (uint16_t)std::stoul(size, nullptr, 16), kind[0], name});
    }
    return blocks;
}

// Paragraphs that the program's header asks for: PSP, image and the extra
// allocation, which is what a resident copy keeps.
uint16_t RequestedParagraphs(const std::string& program)
{
    std::string exe = ReadBinary(ProgramPath(program));
    auto word = [&](int at) { return (uint16_t)((uint8_t)exe[at] | (uint8_t)exe[at + 1] << 8); };
    uint32_t fileBytes = word(4) * 512u - (word(2) ? 512u - word(2) : 0u);
    uint32_t imageParas = (fileBytes - word(8) * 16u) / 16u;
    return (uint16_t)(16 + imageParas + word(10));
}

int CountBlocksNamed(const std::vector<Block>& blocks, const std::string& name, uint16_t size)
{
    int n = 0;
    for (const Block& b : blocks)
        if (b.name == name && b.size == size && b.owner == b.segment + 1)
            ++n;
    return n;
}

class DosboxFrame : public ::testing::Test {
protected:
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
    ASSERT_TRUE(dos.Run({"STAYUP > FIRST.TXT", "STAYUP /x 7 > SECOND.TXT", "ARENA > ARENA.TXT"}));
    EXPECT_EQ(dos.ReadFile("FIRST.TXT"),
              StdoutPreamble("STAYUP") + "The Alr-Ctrl-Del warmboot has now been turned off\r\n");
    EXPECT_EQ(dos.ReadFile("SECOND.TXT"),
              "\aSTAYUP has already been installed.\r\n" + RemovalHintSlash + "\r\n");
    auto blocks = ParseArena(dos.ReadFile("ARENA.TXT"));
    EXPECT_EQ(CountBlocksNamed(blocks, "STAYUP", RequestedParagraphs("STAYUP")), 1)
        << dos.ReadFile("ARENA.TXT");
}

TEST_F(DosboxFrame, HushboxWritesToTheScreenAndRefusesASecondStart)
{
    DosboxSession dos;
    dos.Install("HUSHBOX");
    dos.Install("SCRCAP");
    dos.Install("ARENA");
    ASSERT_TRUE(dos.Run({"CLS", "HUSHBOX", "SCRCAP 1 FIRST.BIN", "CLS", "HUSHBOX 5 /d",
                         "SCRCAP 1 SECOND.BIN", "ARENA > ARENA.TXT"}));
    ScreenCapture first = dos.ReadScreen("FIRST.BIN");
    ASSERT_TRUE(first.Valid());
    // The banner starts on the line below the command, with no empty line.
    int top = first.FindRow("C:\\>HUSHBOX");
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
    EXPECT_EQ(CountBlocksNamed(blocks, "HUSHBOX", RequestedParagraphs("HUSHBOX")), 1)
        << dos.ReadFile("ARENA.TXT");
}

TEST_F(DosboxFrame, ACopyLoadedHighIsFoundByAPlainStart)
{
    DosboxSession dos;
    for (const char* p : {"STAYUP", "HUSHBOX", "ARENA"})
        dos.Install(p);
    ASSERT_TRUE(dos.Run({"LH STAYUP > HIGH.TXT", "STAYUP > LOW.TXT", "LH HUSHBOX", "HUSHBOX",
                         "ARENA > ARENA.TXT"}));
    EXPECT_EQ(dos.ReadFile("HIGH.TXT"),
              StdoutPreamble("STAYUP") + "The Alr-Ctrl-Del warmboot has now been turned off\r\n");
    EXPECT_EQ(dos.ReadFile("LOW.TXT"),
              "\aSTAYUP has already been installed.\r\n" + RemovalHintSlash + "\r\n");
    auto blocks = ParseArena(dos.ReadFile("ARENA.TXT"));
    for (const char* p : {"STAYUP", "HUSHBOX"}) {
        EXPECT_EQ(CountBlocksNamed(blocks, p, RequestedParagraphs(p)), 1) << p << "\n"
                                                                          << dos.ReadFile("ARENA.TXT");
        for (const Block& b : blocks)
            if (b.name == p)
                EXPECT_GE(b.segment, 0xA000) << p << " did not load high";
    }
}

}  // namespace
