// The MZ header of every built program asks for its block exactly: the
// same minimum and maximum extra allocation, and at least one paragraph of
// it.  DOS (and DOSBox) read a header with both at 0 as "load high": the
// program lands at the top of the largest free block and keeps it whole.
#include "programs.h"

#include <gtest/gtest.h>

#include <fstream>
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

// Start-up may lay code into the zeros of the IdString slot, which are
// cleared just before the last step: what runs from the clearing on must
// lie elsewhere, or the clearing would wipe the code that runs it.
TEST(Layout, WhatRunsAfterTheSlotIsClearedLiesOutsideIt)
{
    for (const char* program : {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS"}) {
        SCOPED_TRACE(program);
        std::ifstream map(std::string(DOS_OBJ_DIR) + "/" + program + "/" + program + ".map");
        ASSERT_TRUE(map.good());
        std::string line, slot;
        bool inSlot = false;
        while (std::getline(map, line)) {
            if (!line.empty() && line[0] == '.')
                inSlot = line.rfind(".idtext", 0) == 0 || line.rfind(".iddata", 0) == 0;
            if (inSlot)
                slot += line + "\n";
        }
        for (const char* late : {"HookVectorAndGoResident", "ClearIdStringTail", "SetVectorAndStayResident",
                                 "cleartail", "stayresident"})
            EXPECT_EQ(slot.find(late), std::string::npos) << late << " in the slot:\n" << slot;
    }
}

}  // namespace
