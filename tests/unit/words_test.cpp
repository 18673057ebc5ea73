// The command tail as words, and number conversion, on the host.
#include "words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The command tail that CommandTailByte serves; a test sets it before it calls the word functions.
std::string Tail;

// The length is kept in one byte, so the string must be short enough for that and for chars.
Text MakeText(const std::string& s)
{
    Text t{};
    t.length = (uint8_t)s.size();
    for (size_t i = 0; i < s.size(); ++i)
        t.chars[i] = s[i];
    return t;
}

std::string Str(const Text& t)
{
    return std::string(t.chars, t.length);
}

}  // namespace

// The tail as DOS leaves it: a length byte, then the characters.
uint8_t CommandTailByte(uint8_t index)
{
    if (index == 0)
        return (uint8_t)Tail.size();
    // Characters count from 1. Past the end comes 0Dh, the carriage return that DOS puts after the
    // tail.
    return index <= Tail.size() ? (uint8_t)Tail[index - 1] : 0x0D;
}

namespace {

struct WordsCase {
    const char* tail;
    std::vector<std::string> words;
};

class Words : public ::testing::TestWithParam<WordsCase> {};

// Words are numbered from 1, and asking for one past the last must give an empty text.
TEST_P(Words, SplitsAtEverySeparator)
{
    Tail = GetParam().tail;
    const auto& expected = GetParam().words;
    EXPECT_EQ(ParamWordCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        Text w;
        ParamWord((uint16_t)(i + 1), w);
        EXPECT_EQ(Str(w), expected[i]) << "word " << i + 1;
    }
    Text past;
    ParamWord((uint16_t)(expected.size() + 1), past);
    EXPECT_EQ(past.length, 0);
}

// Control characters such as 01h and 1Fh separate words just as blanks and tabs do, while 80h and
// FFh belong to a word. Quotes do not hold a word together. The literal before "7" is closed
// because the hex escape would otherwise take in that digit.
INSTANTIATE_TEST_SUITE_P(
    Tails, Words,
    ::testing::Values(WordsCase{"", {}},
                      WordsCase{"   \t  ", {}},
                      WordsCase{" 10   /d ", {"10", "/d"}},
                      WordsCase{"\t5\x01x\x1f" "7", {"5", "x", "7"}},
                      WordsCase{"\"a b\"", {"\"a", "b\""}},
                      WordsCase{"c n s", {"c", "n", "s"}},
                      WordsCase{"\xff\x80 !", {"\xff\x80", "!"}}));

TEST(Words, ReadsNoFurtherThanTheLengthByte)
{
    Tail = std::string("ab cd", 5);
    EXPECT_EQ(ParamWordCount(), 2);
    // A length byte above 127 (a damaged tail) is held to the tail's room.
    Tail = std::string(200, 'x');
    // The 200 characters hold no separator, so only the limit of 127 can end this word.
    Text w;
    ParamWord(1, w);
    EXPECT_EQ(w.length, 127);
}

// The error is the 1-based position where conversion failed, or 0 when the whole text is a number.
struct NumberCase {
    const char* text;
    int32_t value;
    uint16_t error;
};

class ParseLongIntCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseLongIntCases, ValueAndErrorPosition)
{
    // A start value that no case expects shows that the result is written each time, with 0 on
    // failure.
    int32_t value = 12345;
    uint16_t error = ParseLongInt(MakeText(GetParam().text), value);
    EXPECT_EQ(error, GetParam().error) << GetParam().text;
    EXPECT_EQ(value, GetParam().value) << GetParam().text;
}

// Leading blanks are skipped but counted, so three blanks alone fail at 4, one past the end. A
// leading tab or a trailing blank is refused. Decimal digits are held to 2147483647 before the
// sign applies: "-2147483648" fails at its last digit, position 11, while "99999999999" already
// fails at its tenth digit. Hex digits may fill all 32 bits, so "$FFFFFFFF" is -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseLongIntCases,
    ::testing::Values(NumberCase{"10", 10, 0},
                      NumberCase{" 10", 10, 0},
                      NumberCase{"+5", 5, 0},
                      NumberCase{"-5", -5, 0},
                      NumberCase{"$A", 10, 0},
                      NumberCase{"$a", 10, 0},
                      NumberCase{"$FFFFFFFF", -1, 0},
                      NumberCase{"$80000000", INT32_MIN, 0},
                      NumberCase{"-$10", -16, 0},
                      NumberCase{"2147483647", 2147483647, 0},
                      NumberCase{"-2147483647", -2147483647, 0},
                      NumberCase{"007", 7, 0},
                      NumberCase{"1x", 0, 2},
                      NumberCase{"x", 0, 1},
                      NumberCase{"+x", 0, 2},
                      NumberCase{"$x", 0, 2},
                      NumberCase{"$G", 0, 2},
                      NumberCase{"", 0, 1},
                      NumberCase{"   ", 0, 4},
                      NumberCase{"-", 0, 2},
                      NumberCase{"$", 0, 2},
                      NumberCase{"+$", 0, 3},
                      NumberCase{"2147483648", 0, 10},
                      NumberCase{"-2147483648", 0, 11},
                      NumberCase{"99999999999", 0, 10},
                      NumberCase{"$100000000", 0, 10},
                      NumberCase{"10 ", 0, 3},
                      NumberCase{"\t10", 0, 1},
                      NumberCase{"1\t", 0, 2},
                      NumberCase{"--5", 0, 2},
                      NumberCase{"1-", 0, 2},
                      NumberCase{"12x", 0, 3}));

}  // namespace
