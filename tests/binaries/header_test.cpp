// The MZ header of every built program asks for its block exactly: the
// same minimum and maximum extra allocation, and at least one paragraph of
// it.  DOS (and DOSBox) read a header with both at 0 as "load high": the
// program lands at the top of the largest free block and keeps it whole.
#include "programs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint16_t Word(const std::string& file, size_t at)
{
    return (uint16_t)((uint8_t)file[at] | (uint8_t)file[at + 1] << 8);
}

TEST(Header, AsksForTheSameExtraAllocationOfAtLeastOneParagraph)
{
    for (const char* program : {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS",
                                "MARK", "RELEASE"}) {
        SCOPED_TRACE(program);
        std::string file = kit::ReadBinary(kit::ProgramPath(program));
        ASSERT_GE(file.size(), 32u);
        ASSERT_EQ(file.substr(0, 2), "MZ");
        // Whole pages, as the loaders that ignore the last page's count read it.
        EXPECT_EQ(Word(file, 0x02), 0);
        EXPECT_EQ(Word(file, 0x04) * 512u, file.size());
        EXPECT_EQ(Word(file, 0x0A), Word(file, 0x0C));
        EXPECT_GE(Word(file, 0x0A), 1);
    }
}

// Start-up runs on the program's own stack from its top down, and its code
// lies above that top, where no push reaches it: the entry point (CS:IP)
// lies at or past the first byte above SS:SP, and inside the block the
// header asks for.
TEST(Layout, StartUpCodeLiesAboveTheStackItRunsOn)
{
    for (const char* program : {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS", "MARK"}) {
        SCOPED_TRACE(program);
        std::string file = kit::ReadBinary(kit::ProgramPath(program));
        uint32_t stackTop = Word(file, 0x0E) * 16u + Word(file, 0x10);
        uint32_t entry = Word(file, 0x16) * 16u + Word(file, 0x14);
        uint32_t block = (file.size() - Word(file, 0x08) * 16u) + Word(file, 0x0A) * 16u;
        EXPECT_GE(entry, stackTop);
        EXPECT_LT(entry, block);
    }
}

}  // namespace
