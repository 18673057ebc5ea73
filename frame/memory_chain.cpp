/*
 * Copies DOS's chain of block headers into the caller's table and gives blocks back by header
 * segment.
 */
#include "memory_chain.h"

#include "dos.h"

ChainReading ReadChain(ChainBlock* blocks, uint16_t capacity)
{
    FarPointer lists = GetListOfLists();
    // The first header's segment is the word just below the list.
    uint16_t segment = ReadFar16(lists.segment, lists.offset - 2);
    ChainReading reading{ChainState::Whole, 0, 0};
    for (;;) {
        set_fs(segment);
        char kind = (char)rdfs8(0);
        ChainBlock b{segment, rdfs16(1), rdfs16(3)};
        // The sum wraps at 16 bits: an 'M' header at 9FFFh with size F000h gives 9000h, hence
        // Damaged.
        uint16_t next = segment + b.size + 1;
        if ((kind != 'M' && kind != 'Z') || (kind == 'M' && next <= segment)) {
            reading.state = ChainState::Damaged;
            reading.badSegment = segment;
            return reading;
        }
        if (reading.count == capacity) {
            reading.state = ChainState::TooLong;
            return reading;
        }
        blocks[reading.count++] = b;
        if (kind == 'Z')
            return reading;
        segment = next;
    }
}

bool FreeBlock(uint16_t segment)
{
    Registers r;
    InitRegisters(r);
    r.ah = 0x49;
    // DOS takes the block's own segment, one paragraph past the header.
    r.es = segment + 1;
    DosCall(&r);
    return !(r.flags & CarryFlag);
}

void JoinFreeBlocks()
{
    Registers r;
    Dos(r, 0x4800, 0xFFFF);
}
