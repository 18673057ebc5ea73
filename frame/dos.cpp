// DOS services that only start-up uses.
#include "dos.h"

#include "resident.h"
#include "words.h"

FarPointer GetListOfLists()
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x52;
    DosCall(&r);
    return FarPointer{r.bx, r.es};
}

void DosExit(uint8_t code)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x4C;
    r.al = code;
    DosCall(&r);
    __builtin_unreachable();
}

WriteResult DosWrite(uint16_t handle, const char* data, uint16_t length)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x40;
    r.bx = handle;
    r.cx = length;
    r.dx = (uint16_t)(uintptr_t)data;
    DosCall(&r);
    if (r.flags & CarryFlag)
        return WriteResult{r.ax, 0};
    return WriteResult{0, r.ax};
}

uint8_t CommandTailByte(uint8_t index)
{
    return ReadFar8(PspSegment, 0x80 + index);
}
