#include "arena.h"

#include "dos.h"

static ArenaBlock ReadBlock(uint16_t segment)
{
    set_fs(segment);
    return ArenaBlock{(char)rdfs8(0), rdfs16(1), rdfs16(3)};
}

// The length-prefixed text at segment:offset equals ours.
static bool SameText(uint16_t segment, const Text& id)
{
    // The length byte first: a shorter or longer text differs there.
    const uint8_t* own = &id.length;
    uint16_t offset = (uint16_t)(uintptr_t)own;
    set_fs(segment);
    for (uint16_t i = 0; i <= id.length; ++i)
        if (rdfs8(offset + i) != own[i])
            return false;
    return true;
}

// Upper memory joins the chain only while it is linked in (DOS 5 and
// later, function 58h); a copy loaded high is invisible otherwise.  True
// when this linked it in, and so must unlink it again; false on a DOS
// without the function, without upper memory, or with it linked already.
static bool LinkUpperMemory()
{
    Registers& r = Dos(0x5802);
    if ((r.flags & CarryFlag) || (r.al & 1))
        return false;
    return !(Dos(0x5803, 1).flags & CarryFlag);
}

static uint16_t WalkChain(const Text& id)
{
    FarPointer lists = GetListOfLists();
    uint16_t segment = ReadFar16(lists.segment, lists.offset - 2);
    for (;;) {
        ArenaBlock block = ReadBlock(segment);
        // A copy built like us keeps its IdString at the same distance from
        // its PSP as we keep ours from our own.
        uint16_t candidate = ds() - PspSegment + block.owner;
        // Our own blocks always match; a free block (owner 0) would read as
        // "none found", so neither ends the walk.
        if (block.owner != PspSegment && block.owner != 0 && SameText(candidate, id))
            return block.owner;
        if (block.kind == 'Z')
            return 0;
        // A damaged chain ends the walk: a header that is neither kind, or a
        // next header that is not above this one (the chain would loop).
        uint16_t next = segment + block.size + 1;
        if (block.kind != 'M' || next <= segment)
            return 0;
        segment = next;
    }
}

uint16_t FindResidentCopy(const Text& id)
{
    bool linked = LinkUpperMemory();
    uint16_t found = WalkChain(id);
    if (linked)
        Dos(0x5803);
    return found;
}
