// The installation steps: saving and setting vectors and going resident.
// Only start-up runs them; the very last step, which must survive a tick
// that comes once the timer vector points at us, is SetVectorAndStayResident
// in entry.S.
#include "dos.h"
#include "resident.h"

// The vector found depends on the other programs loaded; it is cleared
// from Regs again, so that start-up's memory ends up the same whatever
// they are.
void SaveVector(uint8_t vector, FarPointer& saved)
{
    Dos(0x3500 | vector);
    saved = FarPointer{Regs.bx, Regs.es};
    Regs.bx = Regs.es = 0;
}

void SetVector(uint8_t vector, FarPointer handler)
{
    PresetAx(0x2500 | vector);
    Regs.dx = handler.offset;
    Regs.ds = handler.segment;
    DosRegs();
}

void KeepResident(uint8_t code, uint16_t paragraphs)
{
    PresetAx(0x3100 | code);
    Regs.dx = paragraphs;
    DosRegs();
    __builtin_unreachable();
}

void HookVector(uint8_t vector, FarPointer& saved, void (*handler)())
{
    SaveVector(vector, saved);
    SetVector(vector, CodeAddress(handler));
}

void FreeEnvironment()
{
    // PSP offset 2Ch: the environment's segment.  Once it is freed the word
    // is cleared, so that no tool follows it into free memory.
    uint16_t environment = ReadFar16(PspSegment, 0x2C);
    if (!environment)
        return;
    PresetAx(0x4900);
    Regs.es = environment;
    DosRegs();
    if (!(Regs.flags & CarryFlag))
        WriteFar16(PspSegment, 0x2C, 0);
}

void GoResident(uint8_t code)
{
    FreeEnvironment();
    KeepResident(code, ParagraphsThroughStack());
}

void HookVectorAndGoResident(uint8_t vector, FarPointer& saved, void (*handler)(), uint8_t code)
{
    // Everything the last step needs goes in registers: from the moment
    // the vector is set, a tick may overwrite start-up's memory.  Put
    // together first, it is kept across the two calls in one register.
    uint32_t dosAx = (uint32_t)(0x3100 | code) << 16 | (0x2500 | vector);
    uint16_t offset = (uint16_t)(uintptr_t)handler;
    FreeEnvironment();
    SaveVector((uint8_t)dosAx, saved);
    SetVectorAndStayResident(dosAx, offset, ParagraphsThroughStack());
}
