// Time of day from the BIOS tick count, the HH:MM:SS text, and single cells
// of the colour text screen.
#pragma once

#include "hardware.h"

struct ClockString {
    uint8_t length;
    char chars[8];
};

// Seconds since midnight, 0 to 86,399.  One unit of the high word (65,536
// ticks) counts as one hour, so the result runs a few seconds ahead late in
// the day and falls back to 0 twice around midnight: when the high word
// reaches 24, and when the BIOS starts the day's count afresh.
int32_t SecondsOfDay();

// HH:MM:SS for 0 to 359,999 seconds (hours not reduced modulo 24).  Any
// other value gives no text: the result is false and `text` is untouched.
bool ClockText(int32_t seconds, ClockString& text);

// The bodies of the two above, for a per-tick routine that calls each once
// and cannot afford the calls: inlined, the range check folds away too.
static inline int32_t InlineSecondsOfDay()
{
    int32_t low = ReadFar16(BiosDataSegment, BiosTickLow);
    int32_t s = ((low * 3600) / 65536) % 60;
    low = ReadFar16(BiosDataSegment, BiosTickLow);
    int32_t m = (((low * 60) / 65536) % 60) * 60;
    int32_t high = ReadFar16(BiosDataSegment, BiosTickHigh);
    int32_t h = (high % 24) * 3600;
    return h + m + s;
}

static inline bool InlineClockText(int32_t seconds, ClockString& text)
{
    if (seconds < 0 || seconds > 359999)
        return false;
    int32_t h = seconds / 3600;
    int32_t r = seconds % 3600;
    int32_t m = r / 60;
    int32_t s = r % 60;
    text.length = 8;
    text.chars[0] = (char)('0' + h / 10);
    text.chars[1] = (char)('0' + h % 10);
    text.chars[2] = ':';
    text.chars[3] = (char)('0' + m / 10);
    text.chars[4] = (char)('0' + m % 10);
    text.chars[5] = ':';
    text.chars[6] = (char)('0' + s / 10);
    text.chars[7] = (char)('0' + s % 10);
    return true;
}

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

static inline uint8_t Attribute(uint8_t foreground, uint8_t background)
{
    return (uint8_t)(foreground | background * 16);
}

// One character and its colours at column and row, both from 1.  Nothing is
// checked: not the video mode, not the page, not the arguments.
static inline void PutCell(uint8_t column, uint8_t row, uint8_t character,
                           uint8_t foreground, uint8_t background)
{
    uint16_t offset = (uint16_t)(((uint16_t)(row - 1) * 80 + (uint16_t)(column - 1)) * 2);
    set_fs(ColourTextSegment);
    wrfs8(character, offset);
    wrfs8(Attribute(foreground, background), offset + 1);
}
