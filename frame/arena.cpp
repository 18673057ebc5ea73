#include "arena.h"

#include "dos.h"

// The length-prefixed text at segment:offset equals ours.
static bool SameText(uint16_t segment, const Text& id)
{
    // The length byte first: a shorter or longer text differs there.
    set_fs(segment);
    return SameFarBytes((uint16_t)(uintptr_t)&id.length, &id.length, id.length + 1);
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

uint16_t FindResidentCopy(const Text& id)
{
    bool linked = LinkUpperMemory();
    Registers& lists = Dos(0x5200);   // the first header's segment lies just below the list
    uint16_t segment = ReadFar16(lists.es, lists.bx - 2);
    uint16_t found = 0;
    for (;;) {
        set_fs(segment);
        char kind = (char)rdfs8(0);
        uint16_t owner = rdfs16(1);
        uint16_t next = segment + rdfs16(3) + 1;
        // A copy built like us keeps its IdString at the same distance from
        // its PSP as we keep ours from our own.  Our own blocks always
        // match; a free block (owner 0) would read as "none found", so
        // neither ends the walk.
        if (owner != PspSegment && owner != 0 && SameText(ds() - PspSegment + owner, id)) {
            found = owner;
            break;
        }
        // The last block ('Z') ends the walk, and so does a damaged chain: a
        // header that is neither kind, or a next header that is not above
        // this one (the chain would loop).
        if (kind != 'M' || next <= segment)
            break;
        segment = next;
    }
    if (linked)
        Dos(0x5803);
    return found;
}
