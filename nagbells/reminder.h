// The resident state of NAGBELLS: filled by start-up before the timer vector
// is hooked, then read and written only by ReminderTick.
#pragma once

#include <stdint.h>

extern bool ShowElapsed;          // /d: show the elapsed time on every tick
extern int32_t IntervalSeconds;   // minutes times 60: 60 to 80,340
extern int32_t StartSecond;       // SecondsOfDay at which the interval began
extern int32_t BurstStep;         // 0 while waiting, 1 to 6 while the burst sounds
extern int32_t ElapsedSeconds;    // StartSecond to the last tick's time, counted across midnight
extern bool BurstHeld;            // a burst waits, silenced, for the clock to catch up

extern "C" void ReminderTick();
