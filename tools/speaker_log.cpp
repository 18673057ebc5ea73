// SPKLOG ticks: watches the PC speaker for that many timer ticks.  Right
// after each tick (the resident programs' tick work has run by then) it
// reads port 61h and, while the speaker sounds (bits 0 and 1 set), the
// divisor that timer channel 2 counts down from.  Each change is kept and,
// at the end, written to standard output after "START ssss" (the low word
// of the BIOS tick count at the start) as "tttt xx dddd" (hex: ticks
// since the start, the control bits 0 to 3 of port 61h, the divisor or 0
// while silent), then "END tttt".  Bits 4 to 7 of port 61h are status bits
// that flip on their own and are left out.
#include "console.h"
#include "dos_tool.h"
#include "hardware.h"
#include "resident.h"

DEFINE_ID_STRING("SPKLOG");

struct Change {
    uint16_t tick;
    uint8_t port;
    uint16_t divisor;
};

enum : uint16_t { MaxChanges = 400 };
static Change changes[MaxChanges];
static uint16_t changeCount;

// Channel 2's count as it stands, latched so that both bytes belong together.
static uint16_t Channel2Count()
{
    asm volatile("cli");
    outb(0x80, TimerControlPort);   // latch counter 2
    uint8_t low = inb(TimerChannel2Port);
    uint8_t high = inb(TimerChannel2Port);
    asm volatile("sti");
    return (uint16_t)(low | high << 8);
}

// In square-wave mode the counter steps down by 2 from the divisor and is
// reloaded when it runs out.  Read in a loop of constant length, the count
// falls by the same step d between reads; across a reload it rises by the
// divisor minus d.  0 when no reload is seen (the counter stands still).
static uint16_t ReloadEstimate()
{
    uint16_t before = 0, last = 0;
    for (uint16_t tries = 0; tries < 60000; ++tries) {
        uint16_t now = Channel2Count();
        if (tries >= 2 && now > last && before > last)
            return (uint16_t)(now - last + (before - last));
        before = last;
        last = now;
    }
    return 0;
}

// One estimate can be a step off, when the reads fall badly against the
// counter's phase; the median of three reloads in a row, each at another
// phase, is not.
static uint16_t Channel2Divisor()
{
    uint16_t a = ReloadEstimate(), b = ReloadEstimate(), c = ReloadEstimate();
    if (a > b) { uint16_t t = a; a = b; b = t; }
    if (b > c) { uint16_t t = b; b = c; c = t; }
    return a > b ? a : b;
}

int main()
{
    uint32_t ticks = FirstNumber();
    uint16_t tick = 0;
    uint16_t last = ReadFar16(BiosDataSegment, BiosTickLow);
    const uint16_t start = last;
    for (;;) {
        uint8_t port = inb(SystemControlPort) & 0x0F;
        uint16_t divisor = (port & 3) == 3 ? Channel2Divisor() : 0;
        // Divisors read a few clocks apart count as the same tone.
        bool same = changeCount && changes[changeCount - 1].port == port &&
                    (uint16_t)(changes[changeCount - 1].divisor - divisor + 16) <= 32;
        if (!same && changeCount < MaxChanges)
            changes[changeCount++] = Change{tick, port, divisor};
        if (tick >= ticks)
            break;
        uint16_t now;
        do {
            WaitForInterrupt();
            now = ReadFar16(BiosDataSegment, BiosTickLow);
        } while (now == last);
        tick = (uint16_t)(tick + (uint16_t)(now - last));
        last = now;
    }
    Write("START ");
    WriteHex(start, 4);
    WriteLine();
    for (uint16_t i = 0; i < changeCount; ++i) {
        WriteHex(changes[i].tick, 4);
        WriteChar(' ');
        WriteHex(changes[i].port, 2);
        WriteChar(' ');
        WriteHex(changes[i].divisor, 4);
        WriteLine();
    }
    Write("END ");
    WriteHex(tick, 4);
    WriteLine();
    EndProgram(0);
}
