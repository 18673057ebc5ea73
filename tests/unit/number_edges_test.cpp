// Number conversion at the edges of the digit ranges: the characters on
// either side of 0 to 9, A to F and a to f, the ones that the lower-case
// step (c | 20h) turns into a digit or a letter digit, and leading zeros
// before the 32-bit limits.
#include "words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EdgeCase {
    std::string text;
    int32_t value;
    uint16_t error;   // 1-based position of the failing character; 0 for a number
};

class NumberEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(NumberEdges, ValueAndErrorPosition)
{
    const EdgeCase& c = GetParam();
    Text t{};
    t.length = (uint8_t)c.text.size();
    for (size_t i = 0; i < c.text.size(); ++i)
        t.chars[i] = c.text[i];
    int32_t value = 12345;
    EXPECT_EQ(ParseLongInt(t, value), c.error) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Characters, NumberEdges,
    ::testing::Values(
        // Next to the decimal digits, and letters in a decimal number.
        EdgeCase{"/", 0, 1}, EdgeCase{":", 0, 1}, EdgeCase{"9:", 0, 2}, EdgeCase{"A", 0, 1},
        EdgeCase{"1a", 0, 2},
        // Next to the letter digits: @ and ` become ` under c | 20h, G and g
        // come right after F and f.
        EdgeCase{"$@", 0, 2}, EdgeCase{"$`", 0, 2}, EdgeCase{"$g", 0, 2}, EdgeCase{"$f@", 0, 3},
        EdgeCase{"$/", 0, 2}, EdgeCase{"$:", 0, 2},
        // Control characters whose c | 20h is a digit, and bytes above 7Fh
        // whose c | 20h is past the letters.
        EdgeCase{"\x10", 0, 1}, EdgeCase{"1\x19", 0, 2}, EdgeCase{"$\x16", 0, 2},
        EdgeCase{"$\xC1", 0, 2}, EdgeCase{"$\xE6", 0, 2},
        // Both letter cases, and leading zeros that do not count towards
        // the limits.
        EdgeCase{"$Ff", 255, 0}, EdgeCase{"$aF", 175, 0}, EdgeCase{"$000000000FFFFFFFF", -1, 0},
        EdgeCase{"0002147483647", 2147483647, 0}, EdgeCase{"$0FFFFFFF0", -16, 0},
        // Past the limits: the digit that carries over is the one named.
        EdgeCase{"$FFFFFFFF0", 0, 10}, EdgeCase{"2147483650", 0, 10},
        EdgeCase{"21474836470", 0, 11}, EdgeCase{"-$FFFFFFFF", 1, 0}));

}  // namespace
