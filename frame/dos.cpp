#include "dos.h"

FarPointer GetVector(uint8_t vector)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x35;
    r.al = vector;
    DosCall(&r);
    return FarPointer{r.bx, r.es};
}

void SetVector(uint8_t vector, FarPointer handler)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x25;
    r.al = vector;
    r.dx = handler.offset;
    r.ds = handler.segment;
    DosCall(&r);
}

void KeepResident(uint8_t code, uint16_t paragraphs)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x31;
    r.al = code;
    r.dx = paragraphs;
    DosCall(&r);
    __builtin_unreachable();
}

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
