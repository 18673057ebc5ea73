/*
 * Helpers the test tools share: waiting by the BIOS tick word, hex output, the numeric argument,
 * and file writing through DOS handle calls, which report failure in the carry flag.
 */
#include "dos_tool.h"

#include "console.h"
#include "dos.h"
#include "hardware.h"
#include "words.h"

void WaitTicks(uint32_t ticks)
{
    uint16_t last = ReadFar16(BiosDataSegment, BiosTickLow);
    while (ticks) {
        WaitForInterrupt();
        uint16_t now = ReadFar16(BiosDataSegment, BiosTickLow);
        if (now != last) {
            last = now;
            --ticks;
        }
    }
}

void WriteHex(uint16_t value, uint8_t digits)
{
    // Highest digit first: with 2 digits, 3Ch is shifted by 4 for the 3, then by 0 for the C.
    while (digits--)
        WriteChar("0123456789ABCDEF"[(value >> (digits * 4)) & 15]);
}

uint32_t FirstNumber()
{
    Text word;
    ParamWord(1, word);
    uint32_t n = 0;
    for (uint8_t i = 0; i < word.length && word.chars[i] >= '0' && word.chars[i] <= '9'; ++i)
        n = n * 10 + (uint32_t)(word.chars[i] - '0');
    return n;
}

bool WriteFile(const char* name, uint16_t segment, uint16_t offset, uint16_t length)
{
    Registers r;
    Dos(r, 0x3C00, 0, 0, (uint16_t)(uintptr_t)name);   // create
    if (r.flags & CarryFlag)
        return false;
    uint16_t handle = r.ax;
    InitRegisters(r);
    r.ax = 0x4000;                                     // write
    r.bx = handle;
    r.cx = length;
    r.dx = offset;
    r.ds = segment;
    DosCall(&r);
    // On a full disk DOS leaves carry clear but returns a smaller count in AX.
    bool ok = !(r.flags & CarryFlag) && r.ax == length;
    Dos(r, 0x3E00, handle);                            // close
    return ok;
}
