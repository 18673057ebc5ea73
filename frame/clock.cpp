// The time helpers as start-up calls them; the per-tick work has its own
// inline forms in clock.h.
#include "clock.h"

int32_t SecondsOfDay()
{
    int32_t low = ReadFar16(BiosDataSegment, BiosTickLow);
    int32_t s = ((low * 3600) / 65536) % 60;
    low = ReadFar16(BiosDataSegment, BiosTickLow);
    int32_t m = (((low * 60) / 65536) % 60) * 60;
    int32_t high = ReadFar16(BiosDataSegment, BiosTickHigh);
    int32_t h = (high % 24) * 3600;
    return h + m + s;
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
