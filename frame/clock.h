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

// Writes a clock text into row 1 from `firstColumn` on, one cell a character.
static inline void ShowClockText(const ClockString& text, uint8_t firstColumn,
                                 uint8_t foreground, uint8_t background)
{
    for (uint8_t i = 0; i < text.length; ++i)
        PutCell(firstColumn + i, 1, text.chars[i], foreground, background);
}
