#include "words.h"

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

static int8_t DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return (int8_t)(c - '0');
    if (hex && c >= 'A' && c <= 'F')
        return (int8_t)(c - 'A' + 10);
    if (hex && c >= 'a' && c <= 'f')
        return (int8_t)(c - 'a' + 10);
    return -1;
}

uint16_t ParseLongInt(const Text& text, int32_t& value)
{
    value = 0;
    uint16_t i = 0;                                   // 0-based
    while (i < text.length && text.chars[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.length && (text.chars[i] == '+' || text.chars[i] == '-'))
        negative = text.chars[i++] == '-';
    bool hex = i < text.length && text.chars[i] == '$';
    if (hex)
        ++i;
    if (i >= text.length)
        return (uint16_t)(i + 1);                     // nothing after blanks, sign or $
    uint32_t magnitude = 0;
    for (; i < text.length; ++i) {
        int8_t digit = DigitValue(text.chars[i], hex);
        if (digit < 0)
            return (uint16_t)(i + 1);
        if (hex) {
            if (magnitude > 0x0FFFFFFFu)
                return (uint16_t)(i + 1);
            magnitude = magnitude * 16 + (uint32_t)digit;
        } else {
            if (magnitude > (0x7FFFFFFFu - (uint32_t)digit) / 10)
                return (uint16_t)(i + 1);
            magnitude = magnitude * 10 + (uint32_t)digit;
        }
    }
    // A hexadecimal magnitude with bit 31 set stands for the negative number
    // with the same 32 bits.
    value = (int32_t)(negative ? 0u - magnitude : magnitude);
    return 0;
}
