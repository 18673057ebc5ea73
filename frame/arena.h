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

// Upper memory joins the chain only while it is linked in (DOS 5 and later,
// function 58h); a copy loaded high is invisible otherwise.
// LinkUpperMemory links it in for a walk, unless it is already or the DOS
// has no such function or no upper memory; PutUpperLinkBack undoes exactly
// what it did.
void LinkUpperMemory();
void PutUpperLinkBack();
