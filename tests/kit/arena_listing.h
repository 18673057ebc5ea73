// Reading what the ARENA tool prints (one "MCB seg kind owner size NAME"
// line per memory block, followed by "ENV psp env" for a block that holds
// its owner's PSP, then "VEC nn seg:off" for vectors 09h, 1Bh and 1Ch), and what a built program's header asks DOS for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Block {
    uint16_t segment, owner, size;
    char kind;
    std::string name;   // the owner's name, from its PSP block's header
};

std::vector<Block> ParseArena(const std::string& listing);

// The vector as ARENA printed it ("SSSS:OOOO"), or "" when it is missing.
std::string ArenaVector(const std::string& listing, int vector);

// The environment segment (PSP offset 2Ch) of the PSP at `psp`, or -1 when
// the listing has none for it.
int ArenaEnvironment(const std::string& listing, uint16_t psp);

// "SSSS:OOOO" in ARENA's upper-case hex.
std::string FarAddress(uint16_t segment, uint16_t offset);

// Paragraphs that the program's header asks for: PSP, image and the extra
// allocation, the block DOS must give it to load.
uint16_t RequestedParagraphs(const std::string& program);

// Paragraphs that a resident copy keeps: PSP, code and data through the end
// of its stack, not the start-up part above it.
uint16_t ResidentParagraphs(const std::string& program);

// Blocks that the program with its PSP at `psp` owns.
int CountBlocksOwnedBy(const std::vector<Block>& blocks, uint16_t psp);

// The vectors of a 1,024-byte table (as VECDUMP writes it) that lead into
// a free block of the listing, each as "INT nn SSSS:OOOO"; empty when
// there are none.  INT 30h and 31h are left out: DOS keeps code there.
std::vector<std::string> VectorsIntoFreeBlocks(const std::string& table, const std::vector<Block>& blocks);

// Blocks named `name` of `size` paragraphs that hold their owner's PSP.
int CountBlocksNamed(const std::vector<Block>& blocks, const std::string& name, uint16_t size);

}  // namespace kit
