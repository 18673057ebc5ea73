// The time helpers as start-up calls them; the per-tick work has its own
// inline forms in clock.h.
#include "clock.h"

// The count read once, in one instruction: no tick can come between its
// words, so the hour and the second within it belong together.
int32_t SecondsOfDay()
{
    return SecondsOfCount(BiosTickCount());
}

bool ClockText(int32_t seconds, ClockString& text)
{
    ClockCells cells;
    if (!InlineClockCells(seconds, cells))
        return false;
    text.length = 8;
    for (int i = 0; i < 8; ++i)
        text.chars[i] = (char)cells.bytes[2 * i];
    return true;
}
