// Small helpers of the DOS test tools.
#pragma once

#include <stdint.h>

void WriteHex(uint16_t value, uint8_t digits);
// Waits for that many timer ticks; resident programs go on working.
void WaitTicks(uint32_t ticks);
// The first word of the command tail as a decimal number (0 when none).
uint32_t FirstNumber();
// Creates (or truncates) a file and writes `length` bytes from seg:offset.
// Returns false when DOS refused any step.
bool WriteFile(const char* name, uint16_t segment, uint16_t offset, uint16_t length);
