// SPKPROBE [ticks]: switches the speaker on (a 1 kHz tone), waits that many
// timer ticks (2 by default), and reports port 61h as "61H xx": bits 0 and
// 1 still set mean the tone still sounds.  The speaker is off afterwards.
#include "console.h"
#include "hardware.h"
#include "dos_tool.h"
#include "resident.h"

DEFINE_ID_STRING("SPKPROBE");

int main()
{
    uint32_t ticks = FirstNumber();
    if (!ticks)
        ticks = 2;
    ToneOn(1000);
    WaitTicks(ticks);
    uint8_t port = inb(SystemControlPort);
    ToneOff();
    Write("61H ");
    WriteHex(port, 2);
    WriteLine();
    EndProgram(0);
}
