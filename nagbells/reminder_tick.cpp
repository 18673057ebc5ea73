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

static ClockString Shown;   // the text of this tick's elapsed time

enum : int32_t { LastStep = 6 };
// How far past the interval the elapsed time can get: the burst begins at
// the interval plus 1 and its seven ticks, under half a second, reach at
// most one second more.  9 seconds more, as much as the BIOS roll-over
// takes back, let a reading that comes a few seconds late still count as
// midnight; only a clock set back by nearly a whole day could be taken for
// midnight then, and no reading can tell that from a clock set past it.
enum : int32_t { LongestPastInterval = 2 + 9 };
enum : uint8_t { LightGreen = 10, Red = 4 };

extern "C" void ReminderTick()
{
    int32_t now = SecondsOfDay();
    // SecondsOfDay falls back to 0 at midnight while StartSecond stays:
    // count on across the day boundary, or the interval would never end.
    // A clock set back leaves the elapsed time negative until it has
    // caught up again.
    ElapsedSeconds = SecondsBetween(StartSecond, now, IntervalSeconds + LongestPastInterval);
    int32_t elapsed = ElapsedSeconds;

    if (ShowElapsed) {
        // A negative elapsed time has no text: the cells keep the last one.
        // Constant columns let each cell become two direct stores.
        InlineClockText(elapsed, Shown);
        PutCell(73, 1, Shown.chars[0], LightGreen, Red);
        PutCell(74, 1, Shown.chars[1], LightGreen, Red);
        PutCell(75, 1, Shown.chars[2], LightGreen, Red);
        PutCell(76, 1, Shown.chars[3], LightGreen, Red);
        PutCell(77, 1, Shown.chars[4], LightGreen, Red);
        PutCell(78, 1, Shown.chars[5], LightGreen, Red);
        PutCell(79, 1, Shown.chars[6], LightGreen, Red);
        PutCell(80, 1, Shown.chars[7], LightGreen, Red);
    }

    if (elapsed > IntervalSeconds) {
        BurstHeld = false;
        if (++BurstStep > LastStep) {
            // The seventh tick: silence, and the next interval starts now
            // (interrupts are off, so this is the same tick's time).
            StartSecond = now;
            BurstStep = 0;
            ToneOff();
        } else {
            ToneOn((uint16_t)(200 + 20 * BurstStep));   // 220 to 320 Hz
        }
    } else if (BurstStep != 0 && !BurstHeld) {
        // The clock went back in the middle of a burst: the burst waits at
        // this step until the interval has run out again, in silence.  The
        // speaker is switched off once and then left to other programs.
        BurstHeld = true;
        ToneOff();
    }
}
