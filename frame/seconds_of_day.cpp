// The time of day from a tick count, out of line: NAGBELLS and SANDGLAS
// keep it resident for their tick work, and their start-up reads the
// starting time with the same copy.
#include "clock.h"

int32_t SecondsOfDayAt(uint32_t count)
{
    return SecondsOfCount(count);
}
