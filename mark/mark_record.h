// How RELEASE recognises a mark.  A resident mark keeps this record in its
// own PSP, in the FCB area at 5Ch, which nothing uses once a program has
// gone resident; the record says where in the mark's memory the saved
// vector table and the list of programs that existed at the mark lie.
#pragma once

#include <stdint.h>

#include "memory_chain.h"

enum : uint16_t {
    MarkRecordOffset = 0x5C,
    MarkProgramCapacity = 200,   // programs in memory when the mark is set
};

struct MarkRecord {
    char signature[8];
    uint16_t self;             // the mark's PSP segment: a copy elsewhere reads wrong
    uint16_t number;           // 1 for the oldest mark resident
    uint16_t dataSegment;      // holds the IdString "MARK" at offset 0
    uint16_t vectorsOffset;    // 256 far pointers
    uint16_t programsOffset;   // programCount PSP segments
    uint16_t programCount;
} __attribute__((packed));

extern const char MarkSignature[8];

enum class MarkReading : uint8_t { NotAMark, Mark, Damaged };

// Reads the record of the program whose PSP block is `block`.  A block
// without the signature is no mark; one with it, whose record points
// outside the block or at data without the IdString "MARK", is Damaged.
MarkReading ReadMark(const ChainBlock& block, MarkRecord& record);

// The PSP segment of program i of the mark's list.
uint16_t MarkedProgram(const MarkRecord& record, uint16_t i);
