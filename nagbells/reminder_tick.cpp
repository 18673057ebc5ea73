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

static ClockString Shown;   // the text of this tick's elapsed time

enum : int32_t { LastStep = 6 };
enum : uint8_t { LightGreen = 10, Red = 4 };

extern "C" void ReminderTick()
{
    int32_t now = SecondsOfDay();
    // SecondsOfDay falls back to 0 at midnight while StartSecond stays:
    // count on across the day boundary, or the interval would never end.
    ElapsedSeconds = SecondsBetween(StartSecond, now);
    int32_t elapsed = ElapsedSeconds;

    if (ShowElapsed) {
        // The elapsed time is always 0 to 86,399 here, so there is a text.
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
        if (++BurstStep > LastStep) {
            // The seventh tick: silence, and the next interval starts now
            // (interrupts are off, so this is the same tick's time).
            StartSecond = now;
            BurstStep = 0;
            ToneOff();
        } else {
            ToneOn((uint16_t)(200 + 20 * BurstStep));   // 220 to 320 Hz
        }
    } else if (BurstStep != 0) {
        // The clock went back in the middle of a burst: the burst waits at
        // this step until the interval has run out again, in silence.
        ToneOff();
    }
}
