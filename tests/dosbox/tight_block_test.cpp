// Each of the six under DOSBox in memory laid out by MEMGAP: in a hole of
// exactly its load size, in one a paragraph short with all other memory
// taken, and with a small free block between it and a taken one.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "programs.h"
#include "tight_block_cases.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kit;
using namespace tight;

namespace {

class DosboxTightBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

void Prepare(DosboxSession& dos, const Program& p)
{
    dos.Install(p.name);
    dos.Install("ARENA");
    std::filesystem::copy_file(ForeignProgramPath("MEMGAP"), dos.Folder() + "/c/MEMGAP.COM");
}

TEST_F(DosboxTightBlock, InAHoleOfExactlyItsLoadSizeEachInstallsAndLeavesTheRestFree)
{
    for (const Program& p : Six) {
        SCOPED_TRACE(p.name);
        const uint16_t load = RequestedParagraphs(p.name), kept = ResidentParagraphs(p.name);
        DosboxSession dos;
        Prepare(dos, p);
        ASSERT_TRUE(dos.Run({"MEMGAP 64 " + std::to_string(load), std::string(p.name) + p.tail,
                             "ARENA /s > ARENA.TXT"}));
        std::string listing = dos.ReadFile("ARENA.TXT");
        std::vector<Block> blocks = ParseArena(listing);
        int at = ProgramBlock(blocks, p.name);
        ExpectInstalled(p, listing, blocks, at);
        ASSERT_GE(at, 0);
        ASSERT_LT((size_t)at + 2, blocks.size());
        // The rest of the hole, one free block, and MEMGAP's wall right after.
        const Block& rest = blocks[at + 1];
        const Block& wall = blocks[at + 2];
        EXPECT_EQ(rest.segment, blocks[at].segment + 1 + kept);
        EXPECT_EQ(rest.owner, 0) << listing;
        EXPECT_EQ(rest.size, load - kept - 1) << listing;
        EXPECT_EQ(wall.segment, blocks[at].segment + 1 + load) << "not in the hole:\n" << listing;
        EXPECT_EQ(wall.size, Wall);
        EXPECT_EQ(BlockSum(listing, wall.segment), WallSum);
    }
}

TEST_F(DosboxTightBlock, InAHoleOneParagraphShortDosRefusesAndTheChainStaysAsItWas)
{
    for (const Program& p : Six) {
        SCOPED_TRACE(p.name);
        const uint16_t load = RequestedParagraphs(p.name);
        DosboxSession dos;
        Prepare(dos, p);
        // The low hole holds ARENA, which needs less than any of the six.
        ASSERT_LE(RequestedParagraphs("ARENA") + 24, 240);
        ASSERT_TRUE(dos.Run({"MEMGAP 240 " + std::to_string(load - 1) + " 1", "ARENA > BEFORE.TXT",
                             std::string(p.name) + p.tail + " > OUT.TXT", "ARENA > AFTER.TXT"}));
        std::string before = dos.ReadFile("BEFORE.TXT"), after = dos.ReadFile("AFTER.TXT");
        ASSERT_NE(ProgramBlock(ParseArena(before), "MEMGAP"), -1) << before;
        EXPECT_EQ(after, before);
        EXPECT_EQ(ProgramBlock(ParseArena(after), p.name), -1) << after;
        EXPECT_EQ(dos.ReadFile("OUT.TXT"), "");
    }
}

TEST_F(DosboxTightBlock, ASmallFreeBlockAfterItsBlockAndTheTakenOneAfterThatStayUntouched)
{
    for (const Program& p : Six) {
        for (uint16_t free : {1, 100, 174}) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(free) + " paragraphs free after it");
            const uint16_t load = RequestedParagraphs(p.name);
            DosboxSession dos;
            Prepare(dos, p);
            ASSERT_TRUE(dos.Run({"MEMGAP 64 " + std::to_string(load + 1 + free), std::string(p.name) + p.tail,
                                 "ARENA /s > ARENA.TXT"}));
            ExpectInstalledBetweenUntouchedWalls(p, dos.ReadFile("ARENA.TXT"), load, free);
            if (HasFatalFailure())
                return;
        }
    }
}

}  // namespace
