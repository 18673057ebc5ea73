#include "clock.h"

int32_t SecondsOfDay()
{
    return InlineSecondsOfDay();
}

bool ClockText(int32_t seconds, ClockString& text)
{
    return InlineClockText(seconds, text);
}
