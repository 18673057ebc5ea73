// The DOS memory chain as a whole: read into a table with upper memory
// linked in, checked link by link, and blocks given back to DOS.
#pragma once

#include "arena.h"

#include <stdint.h>

struct ChainBlock {
    uint16_t segment;   // of the header
    uint16_t owner;     // PSP segment, 0 when free
    uint16_t size;      // paragraphs, the header not counted
};

enum class ChainState : uint8_t { Whole, Damaged, TooLong };

struct ChainReading {
    ChainState state;
    uint16_t count;        // blocks read
    uint16_t badSegment;   // the header that is not sound (Damaged)
};

// Walks with upper memory linked in: LinkUpperMemory and PutUpperLinkBack
// (arena.h).

// Reads the chain from the first header on, up to and including the 'Z'
// block.  A header that is neither 'M' nor 'Z', or a next header that is not
// above the current one (the chain would loop), makes it Damaged; more than
// `capacity` blocks, TooLong.
ChainReading ReadChain(ChainBlock* blocks, uint16_t capacity);

// A block that holds its owner's PSP: the owner's PSP starts right after the
// header.
static inline bool HoldsOwnersPsp(const ChainBlock& b)
{
    return b.owner != 0 && b.owner == (uint16_t)(b.segment + 1);
}

// Function 49h for the block whose header is at `segment`; false when DOS
// refused.
bool FreeBlock(uint16_t segment);

// DOS joins neighbouring free blocks only while it searches the chain for
// an allocation.  Asks for more than any block holds: the search fails, but
// walks the whole chain (upper memory too while it is linked) and leaves
// the free memory joined.
void JoinFreeBlocks();
