// The resident work of SANDGLAS: the remaining time in row 1, columns 57
// to 64, on every tick; once it has run out, twenty beeps and a red
// 00:00:00, then nothing more.
#include "countdown.h"

int32_t MinutesToRunDown;
int32_t CountStart;
int32_t RemainingSeconds;
int32_t BeepTicks;
ClockString CountText;
uint8_t CountColour;
bool CountDone;

enum : uint8_t { Black = 0, Blue = 1, LightRed = 12 };
enum : uint16_t { BeepHertz = 400 };
enum : int32_t { BeepPhaseTicks = 100 };

static void ShowCount(uint8_t colour)
{
    // Always eight characters; constant columns make each cell two stores.
    PutCell(57, 1, CountText.chars[0], colour, Blue);
    PutCell(58, 1, CountText.chars[1], colour, Blue);
    PutCell(59, 1, CountText.chars[2], colour, Blue);
    PutCell(60, 1, CountText.chars[3], colour, Blue);
    PutCell(61, 1, CountText.chars[4], colour, Blue);
    PutCell(62, 1, CountText.chars[5], colour, Blue);
    PutCell(63, 1, CountText.chars[6], colour, Blue);
    PutCell(64, 1, CountText.chars[7], colour, Blue);
}

extern "C" void CountDownTick()
{
    if (CountDone)
        return;
    if (BeepTicks >= BeepPhaseTicks) {
        ToneOff();
        ClockText(0, CountText);
        CountColour = LightRed;
        ShowCount(CountColour);
        CountDone = true;
        return;
    }
    RemainingSeconds = MinutesToRunDown * 60 - SecondsBetween(CountStart, SecondsOfDay());
    if (RemainingSeconds >= 0) {
        ClockText(RemainingSeconds, CountText);
        CountColour = Black;
        ShowCount(CountColour);
        return;
    }
    // Time is up: a tone from every fifth tick for three ticks.
    ++BeepTicks;
    if (BeepTicks % 5 == 0)
        ToneOn(BeepHertz);
    if (BeepTicks % 5 == 3)
        ToneOff();
}
