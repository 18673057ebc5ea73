// The six programs as the tight-block tests start them, what MEMGAP's
// taken blocks (walls) hold, and how an ARENA listing shows one installed;
// shared by the runs under DOSBox and under the stand-in.
#pragma once

#include "arena_listing.h"
#include "dosbox_session.h"   // DosLines
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace tight {

using namespace kit;

struct Program {
    const char* name;
    const char* tail;
    uint8_t vector;        // the one it hooks last
    const char* handler;
};
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name << p.tail; }

inline const Program Six[] = {
    {"HUSHBOX", "", 0x1C, "TickHandler"},     {"STAYUP", "", 0x09, "KeyboardHandler"},
    {"WALLDIAL", "", 0x1C, "TickHandler"},    {"GLOW", " c n s", 0x1C, "TickHandler"},
    {"NAGBELLS", " 5", 0x1C, "TickHandler"},  {"SANDGLAS", " 5", 0x1C, "TickHandler"},
};

inline const uint16_t Wall = 64;   // paragraphs of each of MEMGAP's taken blocks
// The 16-bit sum of a wall as MEMGAP fills it: A7h bytes.
inline const uint16_t WallSum = (uint16_t)(Wall * 16u * 0xA7u);

// The "SUM ssss xxxx" line of ARENA /s for the block at `segment`, or -1.
inline int BlockSum(const std::string& listing, uint16_t segment)
{
    for (const std::string& line : DosLines(listing)) {
        unsigned seg = 0, sum = 0;
        if (std::sscanf(line.c_str(), "SUM %x %x", &seg, &sum) == 2 && seg == segment)
            return (int)sum;
    }
    return -1;
}

// The index of the block that holds the PSP of the program named `name`,
// or -1.
inline int ProgramBlock(const std::vector<Block>& blocks, const std::string& name)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].name == name && blocks[i].owner == blocks[i].segment + 1)
            return (int)i;
    return -1;
}

// Installed as it should be: its block keeps exactly its resident
// paragraphs and the vector points at its handler.
inline void ExpectInstalled(const Program& p, const std::string& listing, const std::vector<Block>& blocks, int at)
{
    ASSERT_GE(at, 0) << "no block of " << p.name << "\n" << listing;
    const Block& b = blocks[at];
    EXPECT_EQ(b.size, ResidentParagraphs(p.name)) << listing;
    EXPECT_EQ(ArenaVector(listing, p.vector),
              FarAddress((uint16_t)(b.owner + 0x10), (uint16_t)FindSymbol(p.name, p.handler).value))
        << listing;
}

// After a start into a hole with `free` paragraphs to spare beyond the
// load size: the program installed, then up to MEMGAP's wall free memory
// only (ARENA itself may run there), and both walls where MEMGAP left
// them, as MEMGAP filled them.
inline void ExpectInstalledBetweenUntouchedWalls(const Program& p, const std::string& listing, uint16_t load,
                                                 uint16_t free)
{
    std::vector<Block> blocks = ParseArena(listing);
    int at = ProgramBlock(blocks, p.name);
    ExpectInstalled(p, listing, blocks, at);
    ASSERT_GE(at, 0);
    size_t i = at + 1;
    while (i < blocks.size() && (blocks[i].owner == 0 || blocks[i].name == "ARENA"))
        ++i;
    ASSERT_LT(i, blocks.size()) << listing;
    const Block& wall = blocks[i];
    EXPECT_EQ(wall.segment, blocks[at].segment + 1 + load + 1 + free) << listing;
    EXPECT_EQ(wall.size, Wall) << listing;
    EXPECT_EQ(BlockSum(listing, wall.segment), WallSum) << listing;
    EXPECT_EQ(BlockSum(listing, (uint16_t)(blocks[at].segment - 1 - Wall)), WallSum) << "the wall below\n" << listing;
}

}  // namespace tight
