// KEYREAD: reads keys through the BIOS keyboard service (INT 16h function
// 10h, the enhanced read, which tells a grey key from its keypad twin by an
// E0h in place of the character) until one whose character is CR (Enter),
// and writes each as "KEY ssaa" (scan code, character) to standard output
// and to QEMU's debug console, so that a driver on the host sees every key
// arrive.  Then "FLAGS hhll": the word of BIOS shift flags at 0040:0017,
// the byte at 0040:0018 high, the one at 0040:0017 low.
#include "console.h"
#include "dos_tool.h"
#include "hardware.h"
#include "resident.h"

DEFINE_ID_STRING("KEYREAD");

static void Report(const char* tag, uint16_t value, uint8_t digits)
{
    Write(tag);
    WriteHex(value, digits);
    WriteLine();
    for (const char* c = tag; *c; ++c)
        WriteDebugConsole(*c);
    while (digits--)
        WriteDebugConsole("0123456789ABCDEF"[(value >> (digits * 4)) & 15]);
    WriteDebugConsole('\n');
}

int main()
{
    for (;;) {
        uint16_t key = BiosReadKey();
        Report("KEY ", key, 4);
        if ((key & 0xFF) == '\r')
            break;
    }
    Report("FLAGS ", ReadFar16(BiosDataSegment, BiosShiftFlagsByte), 4);
    EndProgram(0);
}
