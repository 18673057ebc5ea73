// Each of the six on a real BIOS under the stand-in for DOS, in memory laid
// out by MEMGAP: in a hole of exactly its load size, in one a paragraph
// short with all other memory taken, and with a small free block between
// it and a taken one.
#include "arena_listing.h"
#include "dos_session.h"
#include "programs.h"
#include "tight_block_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace kit;
using namespace tight;

namespace {

std::string Command(const Program& p) { return std::string(p.name) + p.tail; }

std::string CaseName(const Program& p) { return p.name; }

// One boot with MEMGAP, the program and ARENA on the floppy; `lines` the
// command list.  False (with the log) when the stand-in did not run them all.
::testing::AssertionResult Boot(DosSession& dos, const Program& p, const std::vector<std::string>& lines)
{
    dos.Install({p.name, "ARENA"});
    dos.InstallForeign("MEMGAP");
    BootEnd end = dos.Run(lines);
    if (end == BootEnd::Finished)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(end) << "\n" << dos.Log();
}

class BiosTightBlock : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

TEST_P(BiosTightBlock, InAHoleOfExactlyItsLoadSizeItInstallsAndLeavesTheRestFree)
{
    const Program& p = GetParam();
    const uint16_t load = RequestedParagraphs(p.name), kept = ResidentParagraphs(p.name);
    DosSession dos;
    ASSERT_TRUE(Boot(dos, p, {"MEMGAP 64 " + std::to_string(load), Command(p), "ARENA /s > ARENA.TXT"}));
    std::string listing = dos.ReadFile("ARENA.TXT");
    std::vector<Block> blocks = ParseArena(listing);
    int at = ProgramBlock(blocks, p.name);
    ExpectInstalled(p, listing, blocks, at);
    ASSERT_GE(at, 0);
    ASSERT_LT((size_t)at + 2, blocks.size()) << listing;
    // The rest of the hole, one free block, and MEMGAP's wall right after.
    const Block& rest = blocks[at + 1];
    const Block& wall = blocks[at + 2];
    EXPECT_EQ(rest.segment, blocks[at].segment + 1 + kept) << listing;
    EXPECT_EQ(rest.owner, 0) << listing;
    EXPECT_EQ(rest.size, load - kept - 1) << listing;
    EXPECT_EQ(wall.segment, blocks[at].segment + 1 + load) << "not in the hole:\n" << listing;
    EXPECT_EQ(wall.size, Wall) << listing;
    EXPECT_EQ(BlockSum(listing, wall.segment), WallSum) << listing;
}

TEST_P(BiosTightBlock, InAHoleOneParagraphShortDosRefusesAndTheChainStaysAsItWas)
{
    const Program& p = GetParam();
    const uint16_t load = RequestedParagraphs(p.name);
    DosSession dos;
    // The low hole holds ARENA, which needs less than any of the six.
    ASSERT_LE(RequestedParagraphs("ARENA") + 24, 240);
    ASSERT_TRUE(Boot(dos, p, {"MEMGAP 240 " + std::to_string(load - 1) + " 1", "ARENA > BEFORE.TXT",
                              Command(p) + " > OUT.TXT", "ARENA > AFTER.TXT"}));
    std::string before = dos.ReadFile("BEFORE.TXT"), after = dos.ReadFile("AFTER.TXT");
    ASSERT_NE(ProgramBlock(ParseArena(before), "MEMGAP"), -1) << before;
    // The hole is there, a paragraph short, with MEMGAP's wall after it, and
    // no other free block could hold the program either.
    const std::vector<Block> chain = ParseArena(before);
    int holes = 0;
    for (size_t b = 0; b < chain.size(); ++b) {
        if (chain[b].owner != 0)
            continue;
        EXPECT_LE(chain[b].size, load - 1) << before;
        if (chain[b].size == load - 1 && b + 1 < chain.size() && chain[b + 1].segment == chain[b].segment + load &&
            chain[b + 1].size == Wall && chain[b + 1].name == "MEMGAP")
            ++holes;
    }
    EXPECT_EQ(holes, 1) << before;
    EXPECT_EQ(after, before);
    EXPECT_EQ(ProgramBlock(ParseArena(after), p.name), -1) << after;
    // The stand-in opens a redirected output only for a program it starts,
    // and says on its debug console why it did not.
    EXPECT_FALSE(dos.Exists("OUT.TXT"));
    bool refused = false;
    for (const std::string& line : dos.Markers())
        refused |= line.rfind("bootdos: not enough memory for " + std::string(p.name), 0) == 0;
    EXPECT_TRUE(refused) << dos.Log();
}

INSTANTIATE_TEST_SUITE_P(, BiosTightBlock, ::testing::ValuesIn(Six),
                         [](const auto& info) { return CaseName(info.param); });

// A free block of `free` paragraphs after the program's block, then a taken one.
class BiosTightBlockFreeAfter : public ::testing::TestWithParam<std::tuple<Program, uint16_t>> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

TEST_P(BiosTightBlockFreeAfter, TheTakenBlocksAroundItStayUntouched)
{
    const Program& p = std::get<0>(GetParam());
    const uint16_t free = std::get<1>(GetParam());
    const uint16_t load = RequestedParagraphs(p.name);
    DosSession dos;
    ASSERT_TRUE(Boot(dos, p, {"MEMGAP 64 " + std::to_string(load + 1 + free), Command(p), "ARENA /s > ARENA.TXT"}));
    ExpectInstalledBetweenUntouchedWalls(p, dos.ReadFile("ARENA.TXT"), load, free);
}

INSTANTIATE_TEST_SUITE_P(, BiosTightBlockFreeAfter,
                         ::testing::Combine(::testing::ValuesIn(Six), ::testing::Values<uint16_t>(1, 100, 174)),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Free";
                         });

}  // namespace
