/*
 * Turns a guest's memory listing into blocks, vectors and environment segments, and works out from
 * a built program how many 16-byte paragraphs it needs. The listing readers go through the text
 * line by line with DosLines, and the counting and vector checks take the blocks that ParseArena
 * returns. Nothing is kept between calls.
 */
#include "arena_listing.h"

#include "dosbox_session.h"
#include "programs.h"

#include <cstdio>
#include <sstream>

namespace kit {

std::vector<Block> ParseArena(const std::string& listing)
{
    std::vector<Block> blocks;
    for (const std::string& line : DosLines(listing)) {
        std::istringstream in(line);
        std::string tag, seg, kind, owner, size, name;
        if (!(in >> tag) || tag != "MCB")
            continue;
        in >> seg >> kind >> owner >> size >> name;
        // std::stoul throws on an empty word, so an MCB line cut off before its size ends the
        // parse with an exception; a missing name just stays empty.
        blocks.push_back({(uint16_t)std::stoul(seg, nullptr, 16),
                          (uint16_t)std::stoul(owner, nullptr, 16),
                          (uint16_t)std::stoul(size, nullptr, 16), kind[0], name});
    }
    return blocks;
}

std::string ArenaVector(const std::string& listing, int vector)
{
    char tag[8];
    std::snprintf(tag, sizeof tag, "VEC %02X", vector & 0xFF);
    for (const std::string& line : DosLines(listing)) {
        std::istringstream in(line);
        std::string word, number, address;
        if (in >> word >> number >> address && word + " " + number == tag)
            return address;
    }
    return "";
}

int ArenaEnvironment(const std::string& listing, uint16_t psp)
{
    for (const std::string& line : DosLines(listing)) {
        std::istringstream in(line);
        std::string tag, segment, environment;
        // The tag is tested first, so words of other lines that are not hexadecimal never reach
        // std::stoul.
        if (in >> tag >> segment >> environment && tag == "ENV" &&
            std::stoul(segment, nullptr, 16) == psp)
            return (int)std::stoul(environment, nullptr, 16);
    }
    return -1;
}

std::string FarAddress(uint16_t segment, uint16_t offset)
{
    char s[16];
    std::snprintf(s, sizeof s, "%04X:%04X", segment, offset);
    return s;
}

uint16_t RequestedParagraphs(const std::string& program)
{
    std::string exe = ReadBinary(ProgramPath(program));
    auto word = [&](int at) { return (uint16_t)((uint8_t)exe[at] | (uint8_t)exe[at + 1] << 8); };
    // With 3 pages and 16 bytes used in the last one this gives 1536 - 496 = 1040 bytes; less 2
    // header paragraphs, 1008 bytes or 63 paragraphs of image remain.
    uint32_t fileBytes = word(4) * 512u - (word(2) ? 512u - word(2) : 0u);
    uint32_t imageParas = (fileBytes - word(8) * 16u) / 16u;
    return (uint16_t)(16 + imageParas + word(10));
}

uint16_t ResidentParagraphs(const std::string& program)
{
    uint32_t stackTop = FindSymbol(program, "__stack_top").value;
    // The 16 is the 256-byte PSP. The stack top rounds up: 257 bytes take 17 paragraphs.
    return (uint16_t)(16 + CodeParagraphs(program) + (stackTop + 15) / 16);
}

int CountBlocksOwnedBy(const std::vector<Block>& blocks, uint16_t psp)
{
    int n = 0;
    for (const Block& b : blocks)
        n += b.owner == psp;
    return n;
}

std::vector<std::string> VectorsIntoFreeBlocks(const std::string& table, const std::vector<Block>& blocks)
{
    std::vector<std::string> found;
    for (int v = 0; v < 256 && table.size() == 1024; ++v) {
        // MS-DOS keeps a far jump (CP/M's call 5 entry) at 0:00C0, where
        // INT 30h and 31h would be: code, not vectors.
        if (v == 0x30 || v == 0x31)
            continue;
        auto word = [&](int at) { return (uint16_t)((uint8_t)table[at] | (uint8_t)table[at + 1] << 8); };
        uint16_t offset = word(v * 4), segment = word(v * 4 + 2);
        uint32_t at = segment * 16u + offset;
        for (const Block& b : blocks) {
            // Linear addresses are compared, since different segment:offset pairs can name one
            // byte. The range includes the block's header paragraph: segment 1000h with size 10h
            // covers 10000h up to but not including 10110h.
            if (b.owner == 0 && at >= b.segment * 16u && at < (b.segment + 1u + b.size) * 16u) {
                char text[32];
                std::snprintf(text, sizeof text, "INT %02X %s", v, FarAddress(segment, offset).c_str());
                found.push_back(text);
            }
        }
    }
    return found;
}

int CountBlocksNamed(const std::vector<Block>& blocks, const std::string& name, uint16_t size)
{
    int n = 0;
    // A PSP block's owner is the paragraph right after its own header, which tells it from other
    // blocks of the same owner.
    for (const Block& b : blocks)
        if (b.name == name && b.size == size && b.owner == b.segment + 1)
            ++n;
    return n;
}

}  // namespace kit
