// RELEASE: removes everything loaded after the newest mark (MARK.EXE):
// frees the memory of those programs, their environments and whatever else
// they own, upper memory included; puts the vector table back as the mark
// found it; then frees the mark too.  Nothing is changed until the whole
// chain and the mark have been read and found sound, every vector to be
// put back has been checked and the plan is complete.
#include "../mark/mark_record.h"
#include "../mark/no_parameters.h"
#include "console.h"
#include "console_numbers.h"
#include "dos.h"
#include "hardware.h"
#include "memory_chain.h"
#include "resident.h"
#include "vector_table.h"

DEFINE_ID_STRING("RELEASE");

enum : uint16_t {
    ChainCapacity = 500,
    ParentLimit = 32,          // a parent chain longer than this is not followed further
    DosOwner = 0x0008,
};

enum : uint8_t {
    ExitReleased = 0,
    ExitNoMark = 1,
    ExitDamaged = 2,
    ExitFreeFailed = 3,
    ExitHookedAgain = 4,
    ExitInvalid = 5,
};

// What becomes of a block.  RELEASE's own blocks go when it ends.
enum class Fate : uint8_t { Free, Kept, Freed, Own };

static ChainBlock Chain[ChainCapacity];
static Fate Fates[ChainCapacity];
static bool AtMark[ChainCapacity];          // the same block as the mark recorded
static char Names[ChainCapacity][BlockNameBytes];
static uint16_t Released[ChainCapacity];    // chain index of each released program's PSP block
static uint16_t Active[ParentLimit];        // this program and the programs that started it
static FarPointer Table[VectorCount];       // the table to write: the mark's, checked
static MarkRecord Newest;

static uint16_t ActiveCount, ReleasedCount, BlockCount;

static const char Usage[] =
    "Usage: RELEASE\r\n"
    "Removes the programs loaded after the newest MARK, and that mark, and puts\r\n"
    "the interrupt vectors back as the mark found them.  No parameters.\r\n"
    "Exit codes: 0 released, 1 no mark found, 2 damaged memory chain or mark,\r\n"
    "3 DOS refused to free a block, 4 a vector hooked again after the mark\r\n"
    "by a program loaded before it, 5 invalid parameter.\r\n";

// This program and its parents are still running: never released, even
// when they were started after the mark.
static void FindActivePrograms()
{
    uint16_t psp = PspSegment;
    while (ActiveCount < ParentLimit) {
        Active[ActiveCount++] = psp;
        uint16_t parent = ReadFar16(psp, 0x16);
        if (parent == psp || parent == 0)
            return;
        psp = parent;
    }
}

static bool IsActive(uint16_t psp)
{
    for (uint16_t i = 0; i < ActiveCount; ++i)
        if (Active[i] == psp)
            return true;
    return false;
}

// Block i is one the mark recorded: same segment, owner and size, and,
// for a block that holds its owner's PSP, the same name.
static bool RecordedAtMark(uint16_t i)
{
    const ChainBlock& b = Chain[i];
    for (uint16_t k = 0; k < Newest.blockCount; ++k) {
        MarkedBlock m;
        uint8_t* p = (uint8_t*)&m;
        set_fs(Newest.dataSegment);
        for (uint8_t n = 0; n < sizeof m; ++n)
            p[n] = rdfs8(Newest.blocksOffset + k * sizeof m + n);
        if (m.segment != b.segment)
            continue;
        if (m.owner != b.owner || m.size != b.size)
            return false;
        if (!HoldsOwnersPsp(b))
            return true;
        char name[BlockNameBytes];
        set_fs(b.segment);
        for (uint8_t n = 0; n < BlockNameBytes; ++n)
            name[n] = (char)rdfs8(8 + n);
        return SameBlockName(name, m.name);
    }
    return false;
}

// The chain index of the block that holds the PSP `owner`, or NoBlock.
static uint16_t ProgramBlock(uint16_t owner)
{
    for (uint16_t i = 0; i < BlockCount; ++i)
        if (HoldsOwnersPsp(Chain[i]) && Chain[i].owner == owner)
            return i;
    return NoBlock;
}

// Block i belongs to a program that was there at the mark.
static bool OfProgramAtMark(uint16_t i)
{
    uint16_t j = ProgramBlock(Chain[i].owner);
    return j != NoBlock && AtMark[j];
}

// Every PSP starts with INT 20h.
static bool LooksLikePsp(uint16_t psp)
{
    return ReadFar16(psp, 0) == 0x20CD;
}

static bool OwnedByDoomed(uint16_t owner)
{
    if (owner == Newest.self)
        return true;
    for (uint16_t i = 0; i < ReleasedCount; ++i)
        if (Chain[Released[i]].owner == owner)
            return true;
    return false;
}

static uint16_t Holder(FarPointer p)
{
    return BlockHolding(Chain, BlockCount, p);
}

static bool SameVector(FarPointer a, FarPointer b)
{
    return a.offset == b.offset && a.segment == b.segment;
}

// The printable part of a name from a block header: up to the first NUL,
// blank or other character that is not printable.
static void WriteName(const char* name)
{
    uint8_t n = 0;
    while (n < BlockNameBytes && name[n] > ' ' && name[n] <= '~')
        ++n;
    if (n)
        WriteChars(name, n);
    else
        Write("(no name)");
}

static void WriteHexByte(uint8_t v)
{
    WriteChar("0123456789ABCDEF"[v >> 4]);
    WriteChar("0123456789ABCDEF"[v & 15]);
}

// The owner of block i, as a user knows it: the program's name, DOS, or
// where the block lies.
static void WriteOwner(uint16_t i)
{
    uint16_t j = ProgramBlock(Chain[i].owner);
    char name[BlockNameBytes];
    if (j != NoBlock) {
        set_fs(Chain[j].segment);
        for (uint8_t n = 0; n < BlockNameBytes; ++n)
            name[n] = (char)rdfs8(8 + n);
        if (name[0] > ' ' && name[0] <= '~') {
            WriteName(name);
            return;
        }
        Write("the program at ");
        WriteHexWord(Chain[i].owner);
        return;
    }
    if (Chain[i].owner == DosOwner) {
        Write("DOS");
        return;
    }
    Write("the block at ");
    WriteHexWord(Chain[i].segment);
}

[[noreturn]] static void Refuse(uint8_t code)
{
    PutUpperLinkBack();
    EndProgram(code);
}

// Checks every vector that the table would put back, and makes the table
// to write.  A vector that now leads into a block that stays and was there
// at the mark (or into a block of a program that was), and differs from
// the mark's copy, was hooked again after the mark by that program: it
// may chain to a program about to be freed, and putting the old value
// back would not stop it.  The release is refused.  A saved vector that
// leads into memory that is no longer what it was at the mark (it pointed
// into free memory then, left by a program that had ended) is not put
// back over a current one that leads into memory that stays.
static void PlanVectors()
{
    set_fs(Newest.dataSegment);
    for (uint16_t v = 0; v < VectorCount; ++v) {
        Table[v].offset = rdfs16(Newest.vectorsOffset + v * 4);
        Table[v].segment = rdfs16(Newest.vectorsOffset + v * 4 + 2);
    }
    for (uint16_t v = 0; v < VectorCount; ++v) {
        if (v >= 0x22 && v <= 0x24)
            continue;   // the running program's own (RestoreVectorTable)
        FarPointer saved = Table[v];
        FarPointer now{ReadFar16(0, v * 4), ReadFar16(0, v * 4 + 2)};
        if (SameVector(saved, now))
            continue;
        uint16_t h = Holder(now);
        if (h != NoBlock && Fates[h] == Fate::Kept && (AtMark[h] || OfProgramAtMark(h))) {
            Write("INT ");
            WriteHexByte((uint8_t)v);
            Write("h was hooked again after the mark by ");
            WriteOwner(h);
            WriteLine(";");
            WriteLine("nothing released.");
            Refuse(ExitHookedAgain);
        }
        uint16_t s = Holder(saved);
        bool savedSound = s == NoBlock || (Fates[s] == Fate::Kept && AtMark[s]);
        if (!savedSound && (h == NoBlock || Fates[h] == Fate::Kept))
            Table[v] = now;
    }
}

int main()
{
    ConsoleStart();
    WriteLine("RELEASE 1.0 - removes the programs loaded after the newest MARK");
    TakeNoParameters(Usage, ExitInvalid);
    FindActivePrograms();

    // ---- read and check everything
    LinkUpperMemory();
    ChainReading chain = ReadChain(Chain, ChainCapacity);
    if (chain.state != ChainState::Whole) {
        Write("The memory chain is damaged");
        if (chain.state == ChainState::Damaged) {
            Write(" at ");
            WriteHexWord(chain.badSegment);
        }
        WriteLine("; nothing released.");
        Refuse(ExitDamaged);
    }
    BlockCount = chain.count;
    bool found = false;
    for (uint16_t i = 0; i < BlockCount; ++i) {
        MarkRecord record;
        MarkReading reading = ReadMark(Chain[i], record);
        if (reading == MarkReading::Damaged) {
            Write("The mark at ");
            WriteHexWord(Chain[i].owner);
            WriteLine(" is damaged; nothing released.");
            Refuse(ExitDamaged);
        }
        if (reading == MarkReading::Mark && (!found || record.number >= Newest.number)) {
            Newest = record;
            found = true;
        }
    }
    if (!found) {
        WriteLine("No mark found.");
        Refuse(ExitNoMark);
    }

    // ---- the plan: programs that were not there at the mark, then every
    // block that they or the mark own
    for (uint16_t i = 0; i < BlockCount; ++i)
        AtMark[i] = Chain[i].owner != 0 && RecordedAtMark(i);
    for (uint16_t i = 0; i < BlockCount; ++i) {
        const ChainBlock& b = Chain[i];
        if (!HoldsOwnersPsp(b) || b.owner == Newest.self || IsActive(b.owner) || AtMark[i] ||
            !LooksLikePsp(b.owner))
            continue;
        set_fs(b.segment);
        for (uint8_t k = 0; k < BlockNameBytes; ++k)
            Names[ReleasedCount][k] = (char)rdfs8(8 + k);
        Released[ReleasedCount++] = i;
    }
    uint16_t kept = 0;
    for (uint16_t i = 0; i < BlockCount; ++i) {
        uint16_t owner = Chain[i].owner;
        Fate f = owner == 0                ? Fate::Free
                 : OwnedByDoomed(owner)    ? Fate::Freed
                 : owner == PspSegment     ? Fate::Own
                                           : Fate::Kept;
        Fates[i] = f;
        // Allocated since the mark, and left to DOS or to a program that
        // was there at the mark.
        if (f == Fate::Kept && !AtMark[i] && !IsActive(owner))
            ++kept;
    }
    PlanVectors();

    // ---- the changes: the vector table in one step first, so that no
    // interrupt can reach a handler in memory already given back
    RestoreVectorTable(ds(), (uint16_t)(uintptr_t)Table);
    if (ReleasedCount)
        ToneOff();   // a tone that a released program started would sound on for good
    uint16_t failed = 0, failedAt = 0;
    for (uint16_t i = 0; i < BlockCount; ++i)
        if (Fates[i] == Fate::Freed && !FreeBlock(Chain[i].segment) && !failed++)
            failedAt = Chain[i].segment;
    JoinFreeBlocks();
    PutUpperLinkBack();

    Write("Released ");
    WriteDecimal(ReleasedCount);
    WriteLine(ReleasedCount == 1 ? " program." : " programs.");
    for (uint16_t i = 0; i < ReleasedCount; ++i) {
        WriteName(Names[i]);
        WriteLine();
    }
    if (kept) {
        Write("Kept ");
        WriteDecimal(kept);
        WriteLine(kept == 1 ? " block that DOS or a program loaded before the mark holds."
                            : " blocks that DOS or programs loaded before the mark hold.");
    }
    if (failed) {
        Write("DOS refused to free the block at ");
        WriteHexWord(failedAt);
        WriteLine(".");
        EndProgram(ExitFreeFailed);
    }
    EndProgram(ExitReleased);
}
