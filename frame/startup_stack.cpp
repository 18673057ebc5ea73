// Start-up's stack.  The stack area inside the block holds the start-up
// code itself (see dos.ld.S), so start-up asks DOS to lend it room just
// above the block for a stack, by growing the block.  Going resident
// shrinks the block back to what DOS gave the program, and any other end
// frees it whole, so nothing of the loan outlives the program.
#include "dos.h"
#include "resident.h"

extern "C" char __stack_top[];

uint16_t BlockParagraphs;

// Room beyond the block: our own deepest use, a few hundred bytes, plus
// 2 KiB for other programs' interrupt handlers and what DOS and the BIOS
// push meanwhile.
enum : uint16_t { LentParagraphs = 176 };

extern "C" uint16_t StartUpStackTop()
{
    // PSP offset 2: the segment just past the block, as DOS gave it.
    BlockParagraphs = ReadFar16(PspSegment, 2) - PspSegment;
    Registers r;
    uint16_t want = BlockParagraphs + LentParagraphs;
    for (int attempt = 0; attempt < 2; ++attempt) {
        InitRegisters(r);
        r.ah = 0x4A;          // resize the program's block
        r.bx = want;
        r.es = PspSegment;
        DosCall(&r);
        if (!(r.flags & CarryFlag)) {
            // Offsets in the data segment: it starts inside the block.
            uint32_t top = (uint32_t)(PspSegment + want - ds()) * 16;
            return top > 0xFFF0 ? 0xFFF0 : (uint16_t)top;
        }
        // DOS says how far the block can grow; take that if it is more.
        if (r.bx <= BlockParagraphs)
            break;
        want = r.bx;
    }
    return (uint16_t)(uintptr_t)__stack_top;
}
