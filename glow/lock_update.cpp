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

extern "C" void LockUpdate()
{
    ShiftFlags = ReadShiftFlags();
    if (ShowCaps) {
        if (ShiftFlags & CapsLockOn)
            PutCell(80, 1, 'C', LightGreen, Red);
        else
            PutCell(80, 1, 'c', Green, Black);
    }
    if (ShowNum) {
        if (ShiftFlags & NumLockOn)
            PutCell(79, 1, 'N', LightGreen, Red);
        else
            PutCell(79, 1, 'n', Green, Black);
    }
    if (ShowScroll) {
        if (ShiftFlags & ScrollLockOn)
            PutCell(78, 1, 'S', LightGreen, Red);
        else
            PutCell(78, 1, 's', Green, Black);
    }
}
