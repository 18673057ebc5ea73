#include "resident.h"

#include "dos.h"
#include "words.h"

uint16_t PspSegment;
FarPointer OldInt1B;
FarPointer OldInt1C;
FarPointer OldInt09;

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

uint8_t CommandTailByte(uint8_t index)
{
    return ReadFar8(PspSegment, 0x80 + index);
}
