// PC hardware and BIOS data: the speaker, the keyboard controller, the
// interrupt controller and the BIOS data area at segment 0040h.
#pragma once

#include "pc.h"

enum : uint16_t {
    BiosDataSegment = 0x0040,
    BiosShiftFlagsByte = 0x0017,
    BiosTickLow = 0x006C,
    BiosTickHigh = 0x006E,
    ColourTextSegment = 0xB800,
    MonoTextSegment = 0xB000,
};

enum : uint16_t {
    PicCommandPort = 0x20,
    TimerChannel2Port = 0x42,
    TimerControlPort = 0x43,
    KeyboardDataPort = 0x60,
    SystemControlPort = 0x61,
};

// Channel 2 of the 8253/8254 runs at 1,193,181 Hz; the speaker sounds while
// bits 0 (timer gate) and 1 (speaker data) of port 61h are both set.
static inline void ToneOn(uint16_t hertz)
{
    if (hertz <= 18)
        return;  // the divisor would not fit 16 bits
    uint16_t divisor = (uint16_t)(1193181UL / hertz);
    uint8_t control = inb(SystemControlPort);
    if ((control & 0x03) == 0) {
        outb(control | 0x03, SystemControlPort);
        outb(0xB6, TimerControlPort);  // channel 2, low then high byte, square wave
    }
    outb((uint8_t)divisor, TimerChannel2Port);
    outb((uint8_t)(divisor >> 8), TimerChannel2Port);
}

static inline void ToneOff()
{
    outb(inb(SystemControlPort) & 0xFC, SystemControlPort);
}

static inline uint8_t ReadShiftFlags()
{
    return BiosShiftFlags();
}

static inline uint8_t ReadScanCode()
{
    return inb(KeyboardDataPort);
}

// Older keyboard controllers want the key taken by a pulse on bit 7 of port
// 61h; the other bits keep their values throughout.
static inline void AcknowledgeKey()
{
    uint8_t v = inb(SystemControlPort);
    outb(v | 0x80, SystemControlPort);
    outb(v, SystemControlPort);
}

static inline void EndOfInterrupt()
{
    outb(0x20, PicCommandPort);
}
