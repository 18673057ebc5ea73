// How RELEASE recognises a mark.  A resident mark keeps this record in its
// own PSP, in the FCB area at 5Ch, which nothing uses once a program has
// gone resident; the record says where in the mark's memory the saved
// vector table, the list of the blocks in use at the mark and the list of
// the places in DOS's data that held a pointer then lie, and carries a
// check over itself, the table and the lists.
#pragma once

#include <stdint.h>

#include "memory_chain.h"
#include "pc.h"

enum : uint16_t {
    MarkRecordOffset = 0x5C,
    MarkBlockCapacity = 200,   // blocks in use when the mark is set
    MarkPointerBytes = 480,    // the list of places in DOS's data that hold a pointer
    BlockNameBytes = 8,        // bytes 8 to 15 of a block's header (DOS 4 and later)
};

// A block in use at the mark, as the mark found it.  A program loaded
// later into a block that was freed since may get the same segment and
// owner; the size and the name tell it from the one that was there.
struct MarkedBlock {
    uint16_t segment;   // of the header
    uint16_t owner;
    uint16_t size;
    char name[BlockNameBytes];
} __attribute__((packed));

struct MarkRecord {
    char signature[8];
    uint16_t self;             // the mark's PSP segment: a copy elsewhere reads wrong
    uint16_t number;           // 1 for the oldest mark resident
    uint16_t dataSegment;      // holds the IdString "MARK" at offset 0
    uint16_t vectorsOffset;    // 256 far pointers
    uint16_t blocksOffset;     // blockCount MarkedBlocks
    uint16_t blockCount;
    uint16_t pointersOffset;   // the places in DOS's data (dos_data.h), pointerBytes long
    uint16_t pointerBytes;
    uint16_t check;            // MarkCheck of all the above, the table and the list
} __attribute__((packed));

extern const char MarkSignature[8];

enum class MarkReading : uint8_t { NotAMark, Mark, Damaged };

// Reads the record of the program whose PSP block is `block`.  A mark is
// a block with the signature, or one whose record names its own PSP and
// points at the IdString "MARK" inside the block (a mark whose signature
// was damaged).  A mark whose record points outside the block, or whose
// check does not match, is Damaged; so is a block whose header no longer
// names the PSP after it as its owner, while that PSP holds the signature
// and a record naming itself.
MarkReading ReadMark(const ChainBlock& block, MarkRecord& record);

// A CRC-16 (CCITT) over the record up to its check, the 1,024 bytes of the
// table and the two lists, where the record says they lie.
uint16_t MarkCheck(const MarkRecord& record);

enum : uint16_t { NoBlock = 0xFFFF };

// The index of the block in `blocks` (a chain as ReadChain read it, in
// rising order) whose
// header or memory holds the address, or NoBlock: the address lies
// outside the chain (DOS itself, the BIOS, the high memory area, adapter
// memory).
uint16_t BlockHolding(const ChainBlock* blocks, uint16_t count, FarPointer p);

// Names in block headers end at the first NUL, if they are shorter than 8
// bytes (MS-DOS 4 leaves stale bytes after it).
bool SameBlockName(const char* a, const char* b);
