// The HH:MM:SS text and the cell attribute, on the host.
#include "clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClockCase {
    int32_t seconds;
    const char* text;   // nullptr: no text
};

class ClockTextCases : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextCases, FormatsOrRefuses)
{
    // Length 3 and the letters are a pattern that no time text has, so that any write made by a
    // refused value shows in the checks below.
    ClockString text{3, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
    bool made = ClockText(GetParam().seconds, text);
    if (GetParam().text) {
        ASSERT_TRUE(made);
        EXPECT_EQ(std::string(text.chars, text.length), GetParam().text);
    } else {
        EXPECT_FALSE(made);
        // No text leaves the destination as it was.
        EXPECT_EQ(text.length, 3);
        EXPECT_EQ(std::string(text.chars, 8), "abcdefgh");
    }
}

// Hours run on past a day instead of wrapping: 166739 is 46 * 3600 + 18 * 60 + 59, hence 46:18:59.
// The last value with two-digit hours is 359999; one second more is refused, as are negative
// values.
INSTANTIATE_TEST_SUITE_P(
    Values, ClockTextCases,
    ::testing::Values(ClockCase{0, "00:00:00"}, ClockCase{59, "00:00:59"},
                      ClockCase{60, "00:01:00"}, ClockCase{3661, "01:01:01"},
                      ClockCase{43200, "12:00:00"}, ClockCase{86399, "23:59:59"},
                      ClockCase{86400, "24:00:00"}, ClockCase{166739, "46:18:59"},
                      ClockCase{359999, "99:59:59"}, ClockCase{360000, nullptr},
                      ClockCase{-1, nullptr}, ClockCase{INT32_MIN, nullptr},
                      ClockCase{INT32_MAX, nullptr}));

TEST(Attribute, ForegroundLowBackgroundHigh)
{
    // 4 * 16 + 10 is 74, or 4Ah.
    EXPECT_EQ(Attribute(10, 4), 0x4A);
    EXPECT_EQ(Attribute(0, 1), 0x10);
    EXPECT_EQ(Attribute(12, 1), 0x1C);
    EXPECT_EQ(Attribute(2, 0), 0x02);
    EXPECT_EQ(Attribute(0, 4), 0x40);
    // Background 15 keeps all four of its bits, the top one included.
    EXPECT_EQ(Attribute(0, 15), 0xF0);
}

}  // namespace
