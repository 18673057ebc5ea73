// The manual's table of memory sizes matches the built programs: the load
// size is the block the header asks for, the resident size what a resident
// copy keeps (PSP through the end of its stack).
#include "arena_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

struct Row {
    uint32_t load = 0, resident = 0;   // bytes; resident 0 where the manual gives no number
};

std::map<std::string, Row> ManualTable()
{
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/MANUAL.TXT.in");
    std::string line;
    std::map<std::string, Row> rows;
    const std::regex row(R"(^ +([A-Z]+) +([0-9,]+) bytes +(([0-9,]+) bytes)?.*$)");
    auto number = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return (uint32_t)std::stoul(s);
    };
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row))
            rows[m[1]] = Row{number(m[2]), m[4].matched ? number(m[4]) : 0};
    return rows;
}

TEST(Manual, GivesEachProgramsLoadSizeAndResidentSize)
{
    std::map<std::string, Row> table = ManualTable();
    for (const char* program : {"HUSHBOX", "STAYUP", "WALLDIAL", "GLOW", "NAGBELLS", "SANDGLAS", "MARK", "RELEASE"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(table.count(program)) << "no row in the manual's table";
        EXPECT_EQ(table[program].load, kit::RequestedParagraphs(program) * 16u);
        std::string name = program;
        if (name != "MARK" && name != "RELEASE")
            EXPECT_EQ(table[program].resident, kit::ResidentParagraphs(program) * 16u);
    }
}

}  // namespace
