// DOS services that only start-up uses.
#include "dos.h"

#include "resident.h"
#include "words.h"

Registers Regs;   // preset by the doorway (doorway.S)

void Dos(Registers& r, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    InitRegisters(r);
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    DosCall(&r);
}

FarPointer GetListOfLists()
{
    Dos(0x5200);
    return FarPointer{Regs.bx, Regs.es};
}

void DosExit(uint8_t code)
{
    Dos(0x4C00 | code);
    __builtin_unreachable();
}

WriteResult DosWrite(uint16_t handle, const char* data, uint16_t length)
{
    // Only the offset of `data` goes in; PresetRegs supplies our DS as its segment.
    PresetRegs(0x4000, handle, length, (uint16_t)(uintptr_t)data);
    DosRegs();
    // AX holds an error code or a count; a short count still reports error 0.
    if (Regs.flags & CarryFlag)
        return WriteResult{Regs.ax, 0};
    return WriteResult{0, Regs.ax};
}

uint8_t CommandTailByte(uint8_t index)
{
    // Index 0 is the tail's length byte, index 1 its first character.
    return ReadFar8(PspSegment, 0x80 + index);
}
