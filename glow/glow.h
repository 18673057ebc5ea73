// What GLOW's start-up hands to its resident work.
#pragma once

#include <stdint.h>

// The letters chosen on the command line; set before the timer vector is
// hooked and only read afterwards.
extern uint8_t ShowCaps;
extern uint8_t ShowNum;
extern uint8_t ShowScroll;

// Picks the writer of the chosen letters: the last step before the hook.
void ChooseLetters();

extern "C" void LockUpdate();
