// The resident work of WALLDIAL: on every tick the time of day, black on
// red, in row 1, columns 73 to 80.
#include "clock.h"

int32_t TimeOfDay;          // the latest SecondsOfDay
ClockString ClockDisplay;   // the latest ClockText of it

enum : uint8_t { Black = 0, Red = 4 };

extern "C" void ClockUpdate()
{
    TimeOfDay = InlineSecondsOfDay();
    if (!InlineClockText(TimeOfDay, ClockDisplay))
        return;   // out of range: nothing is shown this tick
    // The text always holds eight characters; constant columns let each
    // cell become two direct stores.
    PutCell(73, 1, ClockDisplay.chars[0], Black, Red);
    PutCell(74, 1, ClockDisplay.chars[1], Black, Red);
    PutCell(75, 1, ClockDisplay.chars[2], Black, Red);
    PutCell(76, 1, ClockDisplay.chars[3], Black, Red);
    PutCell(77, 1, ClockDisplay.chars[4], Black, Red);
    PutCell(78, 1, ClockDisplay.chars[5], Black, Red);
    PutCell(79, 1, ClockDisplay.chars[6], Black, Red);
    PutCell(80, 1, ClockDisplay.chars[7], Black, Red);
}
