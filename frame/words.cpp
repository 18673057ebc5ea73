#include "words.h"

// Induction-variable rewriting turns these loops over 8-bit indexes into
// 32-bit arithmetic, a prefix on every step: without it they are shorter.
#pragma GCC optimize("no-ivopts")

// Where ScanWords found the word it was asked for, and the tail's length
// held to its 127 characters of room.
static uint8_t WordFirst, WordSize, TailLength;

// Scans the tail in one pass, one character at a time, and returns the
// number of words seen: all of them when `wanted` is 0.  Anything up to and
// including a blank separates words: tabs and control characters too.
// Word `wanted` (from 1) is left in WordFirst (index of its first character)
// and WordSize (0 when there are fewer words); the scan stops after it.
static uint16_t ScanWords(uint16_t wanted)
{
    TailLength = CommandTailByte(0);
    if (TailLength > 127)
        TailLength = 127;
    uint16_t count = 0;
    uint8_t previous = 0;                 // the tail starts as after a separator
    WordSize = 0;
    for (uint8_t i = 1; i <= TailLength; ++i) {
        uint8_t c = CommandTailByte(i);
        if (c > ' ') {
            if (previous <= ' ') {
                if (WordSize)
                    break;                // the word after the wanted one
                ++count;
                WordFirst = i;
            }
            if (count == wanted)
                ++WordSize;
        }
        previous = c;
    }
    return count;
}

uint16_t ParamWordCount()
{
    return ScanWords(0);
}

uint8_t ParamWordSpan(uint16_t i, uint8_t& first)
{
    ScanWords(i);
    first = WordFirst;
    return WordSize;
}

// Where NextParamWord goes on: the index after the last word it found.
static uint8_t NextScanAt = 1;

uint8_t NextParamWord(uint8_t& first)
{
    uint8_t length = CommandTailByte(0);
    if (length > 127)
        length = 127;
    uint8_t i = NextScanAt;
    for (; i <= length && CommandTailByte(i) <= ' '; ++i) {
    }
    first = i;
    for (; i <= length && CommandTailByte(i) > ' '; ++i) {
    }
    NextScanAt = i;
    return (uint8_t)(i - first);
}

void ParamWord(uint16_t i, Text& word)
{
    uint8_t first = 0;
    word.length = ParamWordSpan(i, first);
    for (uint8_t k = 0; k < word.length; ++k)
        word.chars[k] = (char)CommandTailByte(first + k);
}

// The value of digit c: 0 to 9, 10 to 15 for A to F and a to f, and 16 or
// more for anything else (a digit in neither base).  c | 20h is c in lower
// case for letters.  Kept apart from ParseNumber: inlined, it splits the
// step below into one copy per kind of digit.
__attribute__((noinline)) static uint8_t DigitValue(uint8_t c)
{
    uint8_t d = (uint8_t)(c - '0');
    if (d <= 9)
        return d;
    d = (uint8_t)((c | 0x20) - ('a' - 10));
    return d >= 10 ? d : 0xFF;
}

// In a file variable it costs fewer bytes than in the loop's registers.
static bool Negative;

// The conversion over `length` characters, character i read as at(i):
// one body for a text and for a span of the command tail.  Each character
// is read once; `stage` says what may still come before the digits.
template <typename At>
static uint16_t ParseNumber(At at, uint8_t length, int32_t& value)
{
    enum : uint8_t { Blanks, AfterSign, AfterDollar, Digits };
    value = 0;
    uint8_t stage = Blanks;
    Negative = false;
    uint8_t base = 10;
    uint32_t magnitude = 0;
    uint8_t i = 0;                                    // 0-based
    for (; i < length; ++i) {
        uint8_t c = at(i);
        if (stage == Blanks && c == ' ')
            continue;
        if (stage == Blanks && (c == '+' || c == '-')) {
            Negative = c == '-';
            stage = AfterSign;
            continue;
        }
        if (stage <= AfterSign && c == '$') {
            base = 16;
            stage = AfterDollar;
            continue;
        }
        stage = Digits;
        // A hexadecimal number may use all 32 bits; a decimal one stops
        // at 7FFFFFFFh, where bit 31 would be set.
        uint8_t digit = DigitValue(c);
        if (digit >= base || __builtin_mul_overflow(magnitude, (uint32_t)base, &magnitude) ||
            __builtin_add_overflow(magnitude, (uint32_t)digit, &magnitude) ||
            (base == 10 && (int32_t)magnitude < 0))
            return (uint16_t)(i + 1);
    }
    if (stage != Digits)
        return (uint16_t)(i + 1);                     // nothing after blanks, sign or $
    // A hexadecimal magnitude with bit 31 set stands for the negative number
    // with the same 32 bits.
    value = (int32_t)(Negative ? 0u - magnitude : magnitude);
    return 0;
}

uint16_t ParseLongInt(const Text& text, int32_t& value)
{
    return ParseNumber([&text](uint8_t i) { return (uint8_t)text.chars[i]; }, text.length, value);
}

uint16_t ParseLongIntInTail(uint8_t first, uint8_t length, int32_t& value)
{
    return ParseNumber([first](uint8_t i) { return CommandTailByte((uint8_t)(first + i)); },
                       length, value);
}
