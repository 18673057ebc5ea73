#include "arena.h"

#include "dos.h"

extern "C" char __code_paras[];   // dos.ld.S: the code's paragraphs

// Bit 0 set while upper memory is linked in by LinkUpperMemory.
static uint8_t LinkedUpper;

// Detection's own copies are inlined into it: the calls would cost the
// programs more bytes than the code.
static inline __attribute__((always_inline)) void LinkUpper()
{
    Dos(0x5802);
    if ((Regs.flags & CarryFlag) || (Regs.al & 1))
        return;   // no such function, or linked already
    Dos(0x5803, 1);
    // The carry flag inverted: set when DOS took the call (it fails
    // without upper memory).
    LinkedUpper = (uint8_t)Regs.flags ^ CarryFlag;
}

static inline __attribute__((always_inline)) void PutLinkBack()
{
    if (LinkedUpper & CarryFlag)
        Dos(0x5803);
    LinkedUpper = 0;
}

void LinkUpperMemory()
{
    LinkUpper();
}

void PutUpperLinkBack()
{
    PutLinkBack();
}

static uint16_t WalkChain(const Text& id)
{
    Dos(0x5200);   // the first header's segment lies just below the list
    set_fs(Regs.es);
    uint16_t segment = rdfs16_indexed(Regs.bx, -2);
    // A copy built like us keeps its IdString at the same distance from its
    // PSP as we keep ours from our own: the PSP, then the code.
    uint16_t distance = 0x10 + (uint16_t)(uintptr_t)__code_paras;
    for (;;) {
        set_fs(segment);
        uint16_t owner = rdfs16(1);
        // Our own blocks always match; a free block (owner 0) would read as
        // "none found", so neither ends the walk.  The length byte is
        // compared first: a shorter or longer text differs there.
        if (owner != PspSegment && owner != 0) {
            set_fs(distance + owner);
            if (SameFarBytes((uint16_t)(uintptr_t)&id.length, &id.length, id.length + 1))
                return owner;
            set_fs(segment);
        }
        // The last block ('Z') ends the walk, and so does a damaged chain: a
        // header that is neither kind, or a next header that is not above
        // this one (the chain would loop).
        uint16_t next = segment + rdfs16(3) + 1;
        if (rdfs8(0) != 'M' || next <= segment)
            return 0;
        segment = next;
    }
}

// What the walk found: a variable, which the call after it leaves alone.
static uint16_t Found;

uint16_t FindResidentCopy(const Text& id)
{
    LinkUpper();
    Found = WalkChain(id);
    PutLinkBack();
    return Found;
}
