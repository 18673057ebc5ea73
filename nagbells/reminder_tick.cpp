// The resident work of NAGBELLS: every interval a rising burst of six tones,
// one a tick, and with /d the time since the interval began, light green on
// red in row 1, columns 73 to 80.
#include "clock.h"
#include "reminder.h"

bool ShowElapsed;
int32_t IntervalSeconds;
int32_t StartSecond;
int32_t BurstStep;
int32_t ElapsedSeconds;
bool BurstHeld;

enum : uint8_t { LightGreen = 10, Red = 4 };

// The text of this tick's elapsed time, as the eight cells show it.
static ClockCells Shown = CLOCK_CELLS(LightGreen | Red << 4);
// The second of the last tick, while nothing but the display can happen
// inside it: waiting, with the interval's start as it was.
static ShownSecond Waiting;

enum : int32_t { LastStep = 6 };
// How far past the interval the elapsed time can get: the burst begins at
// the interval plus 1 and its seven ticks, under half a second, reach at
// most one second more.  9 seconds more, as much as the BIOS roll-over
// takes back, let a reading that comes a few seconds late still count as
// midnight; only a clock set back by nearly a whole day could be taken for
// midnight then, and no reading can tell that from a clock set past it.
enum : int32_t { LongestPastInterval = 2 + 9 };

// One copy of the cells' writing for both paths.
static void __attribute__((noinline)) ShowElapsedTime()
{
    PutClockCells(73, Shown);
}

// The whole work, on the first tick of each second and on every tick of a
// burst.  The display comes last, when the tick's time and state are known.
static void __attribute__((noinline)) ReminderSecond(uint32_t count)
{
    int32_t now = SecondsOfDayAt(count);
    // SecondsOfDay falls back to 0 at midnight while StartSecond stays:
    // count on across the day boundary, or the interval would never end.
    // A clock set back leaves the elapsed time negative until it has
    // caught up again.
    int32_t elapsed = SecondsBetween(StartSecond, now, IntervalSeconds + LongestPastInterval);
    ElapsedSeconds = elapsed;

    Waiting.ticks = 0;
    if (elapsed > IntervalSeconds) {
        BurstHeld = false;
        // The step in 16 bits: 1 to 7 here, so the tone is 220 to 320 Hz.
        uint16_t step = (uint16_t)(BurstStep + 1);
        BurstStep = step;
        if (step > LastStep) {
            // The seventh tick: silence, and the next interval starts now
            // (interrupts are off, so this is the same tick's time); the
            // next tick shows the new interval's time.
            StartSecond = now;
            BurstStep = 0;
            ToneOff();
        } else {
            ToneOn((uint16_t)(200 + 20 * step));
        }
    } else if (BurstStep == 0) {
        NoteSecond(Waiting, count);
    } else if (!BurstHeld) {
        // The clock went back in the middle of a burst: the burst waits at
        // this step until the interval has run out again, in silence.  The
        // speaker is switched off once and then left to other programs.
        BurstHeld = true;
        ToneOff();
    }

    if (ShowElapsed) {
        // A negative elapsed time has no text: the cells keep the last one.
        InlineClockCells(elapsed, Shown);
        ShowElapsedTime();
    }
}

extern "C" void ReminderTick()
{
    // While waiting, a tick inside the second of the last one finds the
    // same elapsed time: no burst begins, and the display stands.
    uint32_t count = BiosTickCount();
    if (!SameSecond(Waiting, count)) {
        ReminderSecond(count);
        return;
    }
    if (ShowElapsed)
        ShowElapsedTime();
}
