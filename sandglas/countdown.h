// The count-down's state, set by start-up before the timer is hooked and
// from then on changed only by CountDownTick.
#pragma once

#include "clock.h"

extern int32_t MinutesToRunDown;   // 1 to 1,339
extern int32_t CountStart;         // SecondsOfDay at installation
extern int32_t BeepTicks;          // ticks since the time ran out, up to 100
extern int32_t RemainingSeconds;   // the count-down's length less the time since CountStart
extern uint8_t CountColour;        // the foreground of CountText: 0 black, 12 light red at the end
extern ClockCells CountText;       // the clock text last shown, as its cells
extern bool CountDone;
extern bool BeepsHeld;             // the beeps wait, silenced, for the clock to catch up

extern "C" void CountDownTick();
