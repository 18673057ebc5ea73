// The clock text as start-up makes it; the per-tick work has its own
// inline forms in clock.h.
#include "clock.h"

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
