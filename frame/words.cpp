#include "words.h"

// Induction-variable rewriting turns these loops over 8-bit indexes into
// 32-bit arithmetic, a prefix on every step: without it they are shorter.
#pragma GCC optimize("no-ivopts")

// Where NextParamWord goes on: the index after the last word it found.
static uint8_t ScanAt = 1;
// The length of the word in hand, and the tail's length held to its 127
// characters of room.  File variables, and ScanAt as the loop's index,
// cost fewer bytes than registers that must be saved.
static uint8_t WordSize, TailLength;

// The tail's length byte, held to the 127 characters the PSP has room for.
static inline uint8_t TailChars()
{
    uint8_t length = CommandTailByte(0);
    return length > 127 ? 127 : length;
}

// One loop over the characters from ScanAt: it counts the characters of
// the word and stops at the separator after it (anything up to and
// including a blank, as in ScanWords).
uint8_t NextParamWord(uint8_t& first)
{
    TailLength = TailChars();
    WordSize = 0;
    for (; ScanAt <= TailLength; ++ScanAt) {
        if (CommandTailByte(ScanAt) > ' ')
            ++WordSize;
        else if (WordSize)
            break;                        // the separator after the word
    }
    first = (uint8_t)(ScanAt - WordSize);
    return WordSize;
}

// Where ScanWords found the word it was asked for.  (Its own loop, not
// one built on NextParamWord: that costs the programs using it more bytes.)
static uint8_t WordFirst;

// Scans the tail in one pass, one character at a time, and returns the
// number of words seen: all of them when `wanted` is 0.  Anything up to and
// including a blank separates words: tabs and control characters too.
// Word `wanted` (from 1) is left in WordFirst (index of its first character)
// and WordSize (0 when there are fewer words); the scan stops after it.
static uint16_t ScanWords(uint16_t wanted)
{
    TailLength = TailChars();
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

// The conversion reads its characters one after another through NextChar:
// the character at 1-based position i is At(CharBase + i).  State in file
// variables costs fewer bytes than locals, which would live on the stack
// across the calls.
static uint8_t CharBase, Position, Length;
static bool Negative;

// The next character, or 0 past the end (a 0 in the text fails where it
// stands, as any other character that is not a digit).
template <uint8_t (*At)(uint8_t)>
static uint8_t NextChar()
{
    ++Position;
    return Position <= Length ? At((uint8_t)(CharBase + Position)) : 0;
}

// Blanks, an optional sign, an optional $, then digits: each character is
// read once, and the conversion fails at the first that does not fit
// (position one past the end for a text that stops too early).
template <uint8_t (*At)(uint8_t)>
static uint16_t ParseNumber(int32_t& value)
{
    value = 0;
    Position = 0;
    uint32_t base = 10;
    uint8_t c;
    do
        c = NextChar<At>();
    while (c == ' ');
    Negative = c == '-';
    if (c == '+' || Negative)
        c = NextChar<At>();
    if (c == '$') {
        base = 16;
        c = NextChar<At>();
    }
    // The magnitude builds up in `value`.
    uint32_t& magnitude = (uint32_t&)value;
    for (;;) {
        // A hexadecimal number may use all 32 bits; a decimal one stops
        // at 7FFFFFFFh, where bit 31 would be set.
        uint8_t digit = DigitValue(c);
        if (digit >= base || __builtin_mul_overflow(magnitude, base, &magnitude) ||
            __builtin_add_overflow(magnitude, (uint32_t)digit, &magnitude) ||
            (base == 10 && (int32_t)magnitude < 0)) {
            value = 0;
            return Position;
        }
        if (Position == Length)
            break;
        c = NextChar<At>();
    }
    // A hexadecimal magnitude with bit 31 set stands for the negative number
    // with the same 32 bits.
    if (Negative)
        magnitude = 0u - magnitude;
    return 0;
}

static const Text* Source;

static uint8_t SourceChar(uint8_t index)
{
    return (uint8_t)Source->chars[index];
}

uint16_t ParseLongInt(const Text& text, int32_t& value)
{
    Source = &text;
    CharBase = 0xFF;                      // position 1 is chars[0]
    Length = text.length;
    return ParseNumber<SourceChar>(value);
}

uint16_t ParseLongIntInTail(uint8_t first, uint8_t length, int32_t& value)
{
    CharBase = (uint8_t)(first - 1);
    Length = length;
    return ParseNumber<CommandTailByte>(value);
}
