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
