// The resident work of WALLDIAL: on every tick the time of day, black on
// red, in row 1, columns 73 to 80.
#include "clock.h"

enum : uint8_t { Black = 0, Red = 4 };

int32_t TimeOfDay;   // the latest SecondsOfDay
// The latest ClockText of it, as the eight cells show it.
static ClockCells ClockDisplay = CLOCK_CELLS(Black | Red << 4);
static ShownSecond Shown;   // the tick counts of its second

// The time of day afresh, on the first tick of each second (and after any
// jump of the tick count).
static bool __attribute__((noinline)) NewSecond(uint32_t count)
{
    TimeOfDay = SecondsOfCount(count);
    if (!InlineClockCells(TimeOfDay, ClockDisplay)) {
        Shown.ticks = 0;
        return false;   // out of range: nothing is shown this tick
    }
    NoteSecond(Shown, count);
    return true;
}

extern "C" void ClockUpdate()
{
    // Inside the second already shown, time of day and text stand as they
    // are; the cells are written again all the same.
    uint32_t count = BiosTickCount();
    if (!SameSecond(Shown, count) && !NewSecond(count))
        return;
    PutClockCells(73, ClockDisplay);
}
