// Detection of a resident copy through the chain of DOS memory blocks.
#pragma once

#include "resident.h"

// The one-paragraph header in front of every DOS memory block.
struct ArenaBlock {
    char kind;        // 'M', or 'Z' for the last block
    uint16_t owner;   // PSP segment of the owner, 0 when free
    uint16_t size;    // paragraphs, the header not counted
} __attribute__((packed));

// The PSP segment of a resident copy of this program, or 0.
uint16_t FindResidentCopy(const Text& id);
