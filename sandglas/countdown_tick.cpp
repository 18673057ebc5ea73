// The resident work of SANDGLAS: the remaining time in row 1, columns 57
// to 64, on every tick; once it has run out, twenty beeps and a red
// 00:00:00, then nothing more.
#include "countdown.h"

int32_t MinutesToRunDown;
int32_t CountStart;
int32_t BeepTicks;
int32_t RemainingSeconds;
uint8_t CountColour;   // black from the file on
enum : uint8_t { Black = 0, Blue = 1, LightRed = 12 };

// The clock text last shown, as the eight cells show it: black on blue
// while counting, light red on blue at the end.
ClockCells CountText = CLOCK_CELLS(Black | Blue << 4);
bool CountDone;
bool BeepsHeld;

enum : uint16_t { BeepHertz = 400 };
enum : int32_t { BeepPhaseTicks = 100 };
// How far past the count-down the elapsed time can get: the beeps begin at
// its length plus 1, and the 100 ticks that still read the clock, about 5.4
// seconds, reach at most 6 seconds more.  9 seconds more, as much as the
// BIOS roll-over takes back, let a reading that comes a few seconds late
// still count as midnight; only a clock set back by nearly a whole day
// could be taken for midnight then, and no reading can tell that from a
// clock set past it.
enum : int32_t { LongestPastCount = 7 + 9 };

// The second of the last tick while it showed the count: inside it the
// remaining time, and so the count shown, stand as they are.
static ShownSecond Counting;


// One copy of the cells' writing for every path.
static void __attribute__((noinline)) ShowCount()
{
    PutClockCells(57, CountText);
}

// The whole work, on the first tick of each second of the count and on
// every tick of the beeps.  The paths that show the count end in writing
// the cells.
static void __attribute__((noinline)) CountDownSecond(uint32_t count)
{
    Counting.ticks = 0;
    uint8_t beeps = (uint8_t)BeepTicks;   // 0 to 100
    if (beeps >= BeepPhaseTicks) {
        ToneOff();
        CountDone = true;
        CountColour = LightRed;
        InlineClockCells(0, CountText);
        SetCellColour(CountText, Attribute(CountColour, Blue));
        ShowCount();
        return;
    }
    // A clock set back makes the elapsed time negative: the remaining time
    // is then longer than the whole count-down, and counts on from there.
    int32_t length = MinutesToRunDown * 60;
    int32_t remaining = length - SecondsBetween(CountStart, SecondsOfDayAt(count), length + LongestPastCount);
    RemainingSeconds = remaining;
    if (remaining >= 0) {
        if (beeps != 0 && !BeepsHeld) {
            // Time has come back into the beep phase (midnight's second
            // fall-back, or a clock set back): the beeps wait, in silence,
            // and the speaker is left to other programs meanwhile.
            BeepsHeld = true;
            ToneOff();
        }
        NoteSecond(Counting, count);
        InlineClockCells(remaining, CountText);
        ShowCount();
        return;
    }
    // Time is up: a tone from every fifth tick for three ticks, going on
    // from where a hold stopped it.
    BeepsHeld = false;
    BeepTicks = ++beeps;
    uint8_t phase = beeps % 5;
    if (phase == 0)
        ToneOn(BeepHertz);
    if (phase == 3)
        ToneOff();
}

extern "C" void CountDownTick()
{
    if (CountDone)
        return;
    uint32_t count = BiosTickCount();
    if (!SameSecond(Counting, count)) {
        CountDownSecond(count);
        return;
    }
    ShowCount();
}
