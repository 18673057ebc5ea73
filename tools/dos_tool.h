// Small helpers of the DOS test tools.
#pragma once

#include <stdint.h>

#include "pc.h"

void WriteHex(uint16_t value, uint8_t digits);
// Waits for that many timer ticks; resident programs go on working.
void WaitTicks(uint32_t ticks);
// The first word of the command tail as a decimal number (0 when none).
uint32_t FirstNumber();
// Creates (or truncates) a file and writes `length` bytes from seg:offset.
// Returns false when DOS refused any step.
bool WriteFile(const char* name, uint16_t segment, uint16_t offset, uint16_t length);

// One character to QEMU's debug console (port E9h, -debugcon); nothing on
// a machine without one.
static inline void WriteDebugConsole(char c)
{
    outb((uint8_t)c, 0xE9);
}

// INT 16h function 10h: waits for a key and returns its scan code (high
// byte) and character (low byte); grey keys carry E0h as character.
static inline uint16_t BiosReadKey()
{
    uint16_t ax = 0x1000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return ax;
}
