// DOS services that only start-up uses.
#include "dos.h"

#include "resident.h"
#include "words.h"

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
    Registers r;
    Dos(r, 0x5200);
    return FarPointer{r.bx, r.es};
}

void DosExit(uint8_t code)
{
    Registers r;
    Dos(r, 0x4C00 | code);
    __builtin_unreachable();
}

WriteResult DosWrite(uint16_t handle, const char* data, uint16_t length)
{
    Registers r;
    Dos(r, 0x4000, handle, length, (uint16_t)(uintptr_t)data);
    if (r.flags & CarryFlag)
        return WriteResult{r.ax, 0};
    return WriteResult{0, r.ax};
}

uint8_t CommandTailByte(uint8_t index)
{
    return ReadFar8(PspSegment, 0x80 + index);
}
