// Time of day from the BIOS tick count, the HH:MM:SS text, and the clock
// cells of the colour text screen.
#pragma once

#include "hardware.h"

struct ClockString {
    uint8_t length;
    char chars[8];
};

// Seconds since midnight, 0 to 86,399.  One unit of the high word (65,536
// ticks) counts as one hour, so the result runs a few seconds ahead late in
// the day and falls back to 0 twice around midnight: when the high word
// reaches 24, and when the BIOS starts the day's count afresh.  (Start-up
// reads the clock with it, below; the per-tick work, with SecondsOfCount.)
static inline int32_t SecondsOfDay();

// HH:MM:SS for 0 to 359,999 seconds (hours not reduced modulo 24).  Any
// other value gives no text: the result is false and `text` is untouched.
bool ClockText(int32_t seconds, ClockString& text);

// Seconds from `start` to `now`, two SecondsOfDay values, for a caller that
// counts at most `longest` seconds before it starts afresh.
//  - A difference of -1 to -9 is the BIOS roll-over taking back the seconds
//    that the high word's reaching 24 had already counted from 0: no time
//    has passed.
//  - A larger negative difference is a midnight crossing, and 86,400 is
//    added, only when that gives a time the caller can really have reached:
//    `longest` or less.
//  - Any other negative difference is a clock that was set back, and stays
//    as it is: the time from `start` has not begun yet.
static inline int32_t SecondsBetween(int32_t start, int32_t now, int32_t longest)
{
    int32_t elapsed = now - start;
    if (elapsed < 0) {
        if (elapsed >= -9)
            elapsed = 0;
        else if (elapsed + 86400 <= longest)
            elapsed += 86400;
    }
    return elapsed;
}

// The BIOS tick count, both words in one read (the tick work runs with
// interrupts disabled, so they belong together).
static inline uint32_t BiosTickCount()
{
    return ReadFar32(BiosDataSegment, BiosTickLow);
}

// SecondsOfDay of a tick count read as one value: the high word an hour,
// the low word spread evenly over it, which is what its three readings
// add up to (they cannot differ while interrupts are disabled).
static inline uint16_t SecondOfHour(uint32_t count)
{
    return (uint16_t)((uint32_t)(uint16_t)count * 3600 >> 16);
}

static inline int32_t SecondsOfCount(uint32_t count)
{
    return (int32_t)((count >> 16) % 24 * 3600 + SecondOfHour(count));
}

// SecondsOfCount out of line (seconds_of_day.cpp): one resident copy for a
// program whose start-up and tick work both read the clock.
int32_t SecondsOfDayAt(uint32_t count);

// The count read once, in one instruction: no tick can come between its
// words, so the hour and the second within it belong together.
static inline int32_t SecondsOfDay()
{
    return SecondsOfDayAt(BiosTickCount());
}

// The tick counts during which SecondsOfDay reads the same value: on a tick
// inside them the clock texts of the last tick stand as they were.  Any
// jump of the count (midnight, the high word reaching 24, a clock set)
// falls outside.  `ticks` 0: no second noted.
struct ShownSecond {
    uint32_t from;
    uint32_t ticks;
};

static inline bool SameSecond(const ShownSecond& s, uint32_t count)
{
    return count - s.from < s.ticks;
}

// Notes the second that `count` lies in.  One unit of the high word is an
// hour, and second n of it begins at the first low word l for which
// l * 3600 / 65536 reaches n: at (n * 65536 + 3599) / 3600.  Second n + 1
// begins 65,536 = 18 * 3600 + 736 units of the dividend later, so 18 or 19
// ticks on, as the remainder of that one division tells.
static inline void NoteSecond(ShownSecond& s, uint32_t count)
{
    uint32_t scaled = (uint32_t)SecondOfHour(count) << 16 | 3599;
    s.from = (count & 0xFFFF0000) | scaled / 3600;
    s.ticks = (uint16_t)(scaled % 3600) >= 3600 - 736 ? 19 : 18;
}

// The eight cells of a clock text, character and attribute bytes as they
// lie in screen memory, written four bytes at a time.  The attribute bytes
// are set once (an initialised variable, or SetCellColour) and the text
// goes into the character bytes.
union ClockCells {
    uint32_t pairs[4];
    uint8_t bytes[16];
};

// A cells image whose attribute bytes hold `attribute` from the start.
#define CLOCK_CELLS(attribute)                                                     \
    {                                                                              \
        {(uint32_t)(attribute) * 0x01000100u, (uint32_t)(attribute) * 0x01000100u, \
         (uint32_t)(attribute) * 0x01000100u, (uint32_t)(attribute) * 0x01000100u} \
    }

static inline void SetCellColour(ClockCells& cells, uint8_t attribute)
{
    for (int i = 1; i < 16; i += 2)
        cells.bytes[i] = attribute;
}

// Two decimal digits of 0 to 99 into the character bytes of two cells, in
// one 8-bit division that gives quotient and remainder together.
static inline __attribute__((always_inline)) void PutTwoDigits(uint8_t* at, uint8_t value)
{
    uint16_t digits = (uint16_t)((value % 10) << 8 | value / 10) + 0x3030;
    at[0] = (uint8_t)digits;
    at[2] = (uint8_t)(digits >> 8);
}

// ClockText straight into the character bytes of the cells: HH:MM:SS for
// 0 to 359,999 seconds; false, with the cells untouched, for any other.
static inline bool InlineClockCells(int32_t seconds, ClockCells& cells)
{
    if ((uint32_t)seconds > 359999)
        return false;
    uint16_t rest = (uint16_t)((uint32_t)seconds % 3600);
    PutTwoDigits(&cells.bytes[0], (uint8_t)((uint32_t)seconds / 3600));
    cells.bytes[4] = ':';
    PutTwoDigits(&cells.bytes[6], (uint8_t)(rest / 60));
    cells.bytes[10] = ':';
    PutTwoDigits(&cells.bytes[12], (uint8_t)(rest % 60));
    return true;
}

// Row 1, from `column` on.
static inline void PutClockCells(uint8_t column, const ClockCells& cells)
{
    uint16_t offset = (uint16_t)((column - 1) * 2);
    set_fs(ColourTextSegment);
    wrfs32(cells.pairs[0], offset);
    wrfs32(cells.pairs[1], offset + 4);
    wrfs32(cells.pairs[2], offset + 8);
    wrfs32(cells.pairs[3], offset + 12);
}

constexpr uint8_t Attribute(uint8_t foreground, uint8_t background)
{
    return (uint8_t)(foreground | background * 16);
}
