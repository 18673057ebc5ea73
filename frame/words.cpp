#include "words.h"

// Anything up to and including a blank separates words: tabs and control
// characters too.
static bool IsSeparator(uint8_t c)
{
    return c <= ' ';
}

// Scans the tail afresh for word `wanted` (from 1); copies it into `word`
// when given.  Returns the number of words seen, which stops at `wanted`.
static uint16_t ScanWords(uint16_t wanted, Text* word)
{
    uint8_t length = CommandTailByte(0);
    if (length > 127)
        length = 127;
    uint16_t count = 0;
    uint8_t i = 1;
    for (;;) {
        while (i <= length && IsSeparator(CommandTailByte(i)))
            ++i;
        if (i > length)
            return count;
        ++count;
        bool keep = word && count == wanted;
        if (keep)
            word->length = 0;
        while (i <= length && !IsSeparator(CommandTailByte(i))) {
            if (keep)
                Append(*word, (char)CommandTailByte(i));
            ++i;
        }
        if (count == wanted)
            return count;
    }
}

uint16_t ParamWordCount()
{
    return ScanWords(0, nullptr);
}

void ParamWord(uint16_t i, Text& word)
{
    word.length = 0;
    if (i > 0)
        ScanWords(i, &word);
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
