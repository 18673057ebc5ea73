// The resident work of GLOW: on every tick the chosen lock states as
// letters in row 1, Scroll in column 78, Num in 79, Caps in 80.  Upper case
// light green on red when the lock is on, lower case green on black when
// it is off.
#include "glow.h"

#include "clock.h"

uint8_t ShowCaps;
uint8_t ShowNum;
uint8_t ShowScroll;
uint8_t ShiftFlags;   // as read on the latest tick

enum : uint8_t { Black = 0, Green = 2, Red = 4, LightGreen = 10 };
enum : uint8_t { ScrollLockOn = 0x10, NumLockOn = 0x20, CapsLockOn = 0x40 };
enum : uint16_t { ScrollCell = (78 - 1) * 2, NumCell = (79 - 1) * 2, CapsCell = (80 - 1) * 2 };

// A cell as it lies in screen memory: the character, then its attribute.
constexpr uint16_t Cell(char character, uint8_t foreground, uint8_t background)
{
    return (uint16_t)((uint8_t)character | Attribute(foreground, background) << 8);
}

constexpr uint16_t Letter(bool on, char upper)
{
    return on ? Cell(upper, LightGreen, Red) : Cell((char)(upper + 32), Green, Black);
}

// The three letters' cells for each state of the three locks, by bits 4 to
// 6 of the shift flags: Scroll, Num, Caps.
struct LockCells {
    uint16_t scroll, num, caps;
};

#define LOCK_CELLS(i) {Letter((i) & 1, 'S'), Letter((i) & 2, 'N'), Letter((i) & 4, 'C')}
static const LockCells ByLocks[8] = {LOCK_CELLS(0), LOCK_CELLS(1), LOCK_CELLS(2), LOCK_CELLS(3),
                                     LOCK_CELLS(4), LOCK_CELLS(5), LOCK_CELLS(6), LOCK_CELLS(7)};
#undef LOCK_CELLS

// One writer for each choice of letters, so that a tick tests no choice:
// Caps, then Num, then Scroll, each chosen cell and no other.  FS holds
// the screen's segment.
template <bool Caps, bool Num, bool Scroll>
static void WriteLetters(const LockCells& cells)
{
    if (Caps)
        wrfs16(cells.caps, CapsCell);
    if (Num)
        wrfs16(cells.num, NumCell);
    if (Scroll)
        wrfs16(cells.scroll, ScrollCell);
}

using LetterWriter = void (*)(const LockCells&);
static LetterWriter ChosenLetters;

// Start-up code, though it lives here beside the writers: the link lays
// .transient sections above the stack with the rest of start-up.
__attribute__((section(".transient.chooseletters"))) void ChooseLetters()
{
    if (ShowCaps)
        ChosenLetters = ShowNum ? ShowScroll ? WriteLetters<true, true, true> : WriteLetters<true, true, false>
                        : ShowScroll ? WriteLetters<true, false, true> : WriteLetters<true, false, false>;
    else
        ChosenLetters = ShowNum ? ShowScroll ? WriteLetters<false, true, true> : WriteLetters<false, true, false>
                        : WriteLetters<false, false, true>;
}

extern "C" void LockUpdate()
{
    ShiftFlags = ReadShiftFlags();
    set_fs(ColourTextSegment);   // after the BIOS, which need not keep FS
    ChosenLetters(ByLocks[ShiftFlags >> 4 & 7]);
}
