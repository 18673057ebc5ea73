#include "words.h"

// Induction-variable rewriting turns these loops over 8-bit indexes into
// 32-bit arithmetic, a prefix on every step: without it they are shorter.
#pragma GCC optimize("no-ivopts")

// Anything up to and including a blank separates words: tabs and control
// characters too.
static bool IsSeparator(uint8_t c)
{
    return c <= ' ';
}

// Scans the tail afresh for word `wanted` (from 1) and notes where it lies
// (index of its first character, and its length).  Returns the number of
// words seen, which stops at `wanted`.
static uint16_t ScanWords(uint16_t wanted, uint8_t& first, uint8_t& size)
{
    uint8_t length = CommandTailByte(0);
    if (length > 127)
        length = 127;
    uint16_t count = 0;
    uint8_t i = 1;
    size = 0;
    for (;;) {
        while (i <= length && IsSeparator(CommandTailByte(i)))
            ++i;
        if (i > length)
            return count;
        ++count;
        first = i;
        while (i <= length && !IsSeparator(CommandTailByte(i)))
            ++i;
        if (count == wanted) {
            size = (uint8_t)(i - first);
            return count;
        }
    }
}

uint16_t ParamWordCount()
{
    uint8_t first, size;
    return ScanWords(0, first, size);
}

uint8_t ParamWordSpan(uint16_t i, uint8_t& first)
{
    uint8_t size = 0;
    if (i > 0)
        ScanWords(i, first, size);
    return size;
}

void ParamWord(uint16_t i, Text& word)
{
    uint8_t first = 0;
    word.length = ParamWordSpan(i, first);
    for (uint8_t k = 0; k < word.length; ++k)
        word.chars[k] = (char)CommandTailByte(first + k);
}

// The value of digit c, or -1.  c | 20h is c in lower case for A to F.
static int8_t DigitValue(char c, bool hex)
{
    uint8_t d = (uint8_t)(c - '0');
    if (d <= 9)
        return (int8_t)d;
    d = (uint8_t)((c | 0x20) - 'a');
    if (hex && d < 6)
        return (int8_t)(d + 10);
    return -1;
}

// The conversion over `length` characters, character i read as at(i):
// one body for a text and for a span of the command tail.  Each character
// is read once; `stage` says what may still come before the digits.
template <typename At>
static uint16_t ParseNumber(At at, uint8_t length, int32_t& value)
{
    enum : uint8_t { Blanks, AfterSign, AfterDollar, Digits };
    value = 0;
    uint8_t stage = Blanks;
    bool negative = false, hex = false;
    uint32_t magnitude = 0;
    uint8_t i = 0;                                    // 0-based
    for (; i < length; ++i) {
        char c = at(i);
        if (stage == Blanks && c == ' ')
            continue;
        if (stage == Blanks && (c == '+' || c == '-')) {
            negative = c == '-';
            stage = AfterSign;
            continue;
        }
        if (stage <= AfterSign && c == '$') {
            hex = true;
            stage = AfterDollar;
            continue;
        }
        stage = Digits;
        int8_t digit = DigitValue(c, hex);
        if (digit < 0)
            return (uint16_t)(i + 1);
        // Below these the next step cannot carry out of 32 bits; a decimal
        // result past 7FFFFFFFh then shows as bit 31.
        if (magnitude > (hex ? 0x0FFFFFFFu : 0x0CCCCCCCu))
            return (uint16_t)(i + 1);
        magnitude = magnitude * (hex ? 16 : 10) + (uint32_t)digit;
        if (!hex && (int32_t)magnitude < 0)
            return (uint16_t)(i + 1);
    }
    if (stage != Digits)
        return (uint16_t)(i + 1);                     // nothing after blanks, sign or $
    // A hexadecimal magnitude with bit 31 set stands for the negative number
    // with the same 32 bits.
    value = (int32_t)(negative ? 0u - magnitude : magnitude);
    return 0;
}

uint16_t ParseLongInt(const Text& text, int32_t& value)
{
    return ParseNumber([&text](uint8_t i) { return text.chars[i]; }, text.length, value);
}

uint16_t ParseLongIntInTail(uint8_t first, uint8_t length, int32_t& value)
{
    return ParseNumber([first](uint8_t i) { return (char)CommandTailByte((uint8_t)(first + i)); },
                       length, value);
}
