// The last steps of the installation.  The handlers never call them, so
// the link may leave them out of the resident part: it then places them in
// the stack area above the part that the interrupt work runs on, where a
// tick that arrives between hooking the timer and going resident cannot
// overwrite them (see dos.ld.S).
#include "dos.h"
#include "resident.h"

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

void HookVector(uint8_t vector, FarPointer& saved, void (*handler)())
{
    saved = GetVector(vector);
    SetVector(vector, CodeAddress(handler));
}

void GoResident(uint8_t code)
{
    // PSP offset 2: the segment just past the block.
    uint16_t paragraphs = ReadFar16(PspSegment, 2) - PspSegment;
    KeepResident(code, paragraphs);
}

void HookVectorAndGoResident(uint8_t vector, FarPointer& saved, void (*handler)(), uint8_t code)
{
    HookVector(vector, saved, handler);
    GoResident(code);
}
