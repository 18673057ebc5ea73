// RELEASE: removes everything loaded after the newest mark (MARK.EXE):
// frees the memory of those programs, their environments and whatever else
// they own, upper memory included; puts the vector table back as the mark
// found it; then frees the mark too.  Programs still running (this one,
// the programs that started it, a program whose DOS shell it runs in) stay.
// Nothing is changed until the whole chain and the mark have been read and
// found sound, and the table and the chain it would leave have been worked
// out and checked: no vector, no hook in DOS's data or the device chain
// may lead into memory it frees.
#include "../mark/dos_data.h"
#include "../mark/mark_record.h"
#include "../mark/no_parameters.h"
#include "console.h"
#include "console_numbers.h"
#include "dos.h"
#include "handler_walk.h"
#include "hardware.h"
#include "memory_chain.h"
#include "resident.h"
#include "vector_table.h"

DEFINE_ID_STRING("RELEASE");

enum : uint16_t {
    ChainCapacity = 500,
    ActiveLimit = 32,          // running programs followed, at most
    DosOwner = 0x0008,
};

enum : uint8_t {
    ExitReleased = 0,
    ExitNoMark = 1,
    ExitDamaged = 2,
    ExitFreeFailed = 3,
    ExitHookedAgain = 4,
    ExitInvalid = 5,
    ExitLeadsIntoFreed = 6,
    ExitDosHook = 7,
    ExitTooMany = 8,
    ExitUnclear = 9,
};

// What becomes of a block.  RELEASE's own blocks go when it ends.
enum class Fate : uint8_t { Free, Kept, Freed, Own };

static ChainBlock Chain[ChainCapacity];
static Fate Fates[ChainCapacity];
// A block as the mark recorded it: the same, the same program's block with
// another size, or one the mark did not have.
enum class AtMarkAs : uint8_t { No, Same, Resized, Unclear };

static AtMarkAs Identity[ChainCapacity];
static char Names[ChainCapacity][BlockNameBytes];
static uint16_t Released[ChainCapacity];    // chain index of each released program's PSP block
static uint16_t Active[ActiveLimit];        // PSPs of the programs still running
static FarPointer Table[VectorCount];       // the table to write: the mark's, checked
static MarkRecord Newest;

static uint16_t ActiveCount, ReleasedCount, BlockCount;

// Block i is the one the mark recorded, or the same program's resized.
static bool WasAtMark(uint16_t i)
{
    return Identity[i] == AtMarkAs::Same || Identity[i] == AtMarkAs::Resized;
}

static const char Usage[] =
    "Usage: RELEASE\r\n"
    "Removes the programs loaded after the newest MARK, and that mark, and puts\r\n"
    "the interrupt vectors back as the mark found them.  No parameters.\r\n"
    "Exit codes: 0 released, 1 no mark found, 2 damaged memory chain or mark,\r\n"
    "3 DOS refused to free a block, 4 a vector hooked again after the mark\r\n"
    "by a program loaded before it, 5 invalid parameter, 6 a vector would lead\r\n"
    "into memory RELEASE frees, 7 DOS's data or device chain leads into it,\r\n"
    "8 too many memory blocks, 9 a resized program that cannot be told apart.\r\n"
    "Nothing is changed on any code but 0 and 3.\r\n";

static bool IsActive(uint16_t psp)
{
    for (uint16_t i = 0; i < ActiveCount; ++i)
        if (Active[i] == psp)
            return true;
    return false;
}

// Every PSP starts with INT 20h.
static bool LooksLikePsp(uint16_t psp)
{
    return ReadFar16(psp, 0) == 0x20CD;
}

static uint16_t Holder(FarPointer p)
{
    return BlockHolding(Chain, BlockCount, p);
}

static void AddActive(uint16_t psp)
{
    if (psp != 0 && ActiveCount < ActiveLimit && !IsActive(psp) && LooksLikePsp(psp))
        Active[ActiveCount++] = psp;
}

// This program and the programs that wait for it: each one's parent, and
// the program that its terminate address (PSP 0Ah, where DOS returns when
// it ends) leads into.  A DOS shell that a program opened names itself as
// its parent under FreeDOS and MS-DOS (COMMAND /C), but its terminate
// address leads back into that program.
static void FindActivePrograms()
{
    Active[ActiveCount++] = PspSegment;
    for (uint16_t i = 0; i < ActiveCount; ++i) {
        uint16_t psp = Active[i];
        AddActive(ReadFar16(psp, 0x16));
        uint16_t h = Holder(FarPointerAt(psp, 0x0A));
        if (h != NoBlock)
            AddActive(Chain[h].owner);
    }
}

static void ReadName(uint16_t blockSegment, char* name)
{
    set_fs(blockSegment);
    for (uint8_t n = 0; n < BlockNameBytes; ++n)
        name[n] = (char)rdfs8(8 + n);
}

static bool Printable(char c)
{
    return c > ' ' && c <= '~';
}

// Block i as the mark recorded it.  The same segment and owner and, for a
// block that holds its owner's PSP, the same name make it the same
// program's; a program may have changed the size of its block since.  A
// program block without a name, whose size changed, cannot be told from
// a later program loaded there.
static AtMarkAs RecordedAtMark(uint16_t i)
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
        if (m.owner != b.owner)
            return AtMarkAs::No;
        AtMarkAs sized = m.size == b.size ? AtMarkAs::Same : AtMarkAs::Resized;
        if (!HoldsOwnersPsp(b))
            return sized;
        char name[BlockNameBytes];
        ReadName(b.segment, name);
        if (!SameBlockName(name, m.name))
            return AtMarkAs::No;
        if (sized == AtMarkAs::Resized && !Printable(name[0]))
            return AtMarkAs::Unclear;
        return sized;
    }
    return AtMarkAs::No;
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
    return j != NoBlock && WasAtMark(j);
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

static bool SameVector(FarPointer a, FarPointer b)
{
    return a.offset == b.offset && a.segment == b.segment;
}

// The printable part of a name from a block header: up to the first NUL,
// blank or other character that is not printable.
static void WriteName(const char* name)
{
    uint8_t n = 0;
    while (n < BlockNameBytes && Printable(name[n]))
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
        ReadName(Chain[j].segment, name);
        if (Printable(name[0])) {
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

[[noreturn]] static void RefuseWithLine(const char* line, uint8_t code)
{
    WriteLine(line);
    WriteLine("nothing released.");
    Refuse(code);
}

static void WriteVector(uint16_t v)
{
    Write("INT ");
    WriteHexByte((uint8_t)v);
    Write("h ");
}

static bool Doomed(uint16_t i)
{
    return i != NoBlock && (Fates[i] == Fate::Freed || Fates[i] == Fate::Own);
}

// Freed by RELEASE, not as its own memory when it ends: DOS's data holds
// pointers into that (its DTA, its stack), which DOS itself looks after.
static bool FreedByRelease(uint16_t i)
{
    return i != NoBlock && Fates[i] == Fate::Freed;
}

static uint16_t DoomedTarget;

static bool ReachesDoomed(FarPointer target)
{
    DoomedTarget = Holder(target);
    return Doomed(DoomedTarget);
}

// A handler at `entry`, in memory that stays, that passes control on into
// memory RELEASE frees, through a far jump or call it can see.
static void RefuseChainIntoFreed(uint16_t v, FarPointer entry, bool running = false)
{
    uint16_t h = Holder(entry);
    if (h == NoBlock || !HandlerReaches(entry, ReachesDoomed))
        return;
    WriteVector(v);
    Write("leads through ");
    WriteOwner(h);
    Write(running ? ", still running, into " : " into ");
    WriteOwner(DoomedTarget);
    RefuseWithLine(", which RELEASE would free;", ExitLeadsIntoFreed);
}

// Makes the table to write, and proves it: every vector in it leads into
// memory that stays, or is the value it has now.
//
// A vector that now leads into a block that stays and was there at the
// mark (or into a block of a program that was), and differs from the
// mark's copy, was hooked again after the mark by that program: it may
// chain to a program about to be freed, and putting the old value back
// would not stop it.  A vector that a running program loaded after the
// mark hooked over a program about to be freed would be put back by that
// program when it ends: the freed handler again.  Both are refused.  A
// saved vector that leads into memory that is no longer what it was at
// the mark (it pointed into free memory then, left by a program that had
// ended) is not put back over a current one that leads into memory that
// stays.  Last, each handler the table leads into must not pass control
// on into memory RELEASE frees (a program that unhooked and hooked again
// with the very handler it had at the mark chains on so).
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
        if (h != NoBlock && Fates[h] == Fate::Kept && (WasAtMark(h) || OfProgramAtMark(h))) {
            WriteVector(v);
            Write("was hooked again after the mark by ");
            WriteOwner(h);
            WriteLine(";");
            WriteLine("nothing released.");
            Refuse(ExitHookedAgain);
        }
        if (h != NoBlock && Fates[h] == Fate::Kept)
            RefuseChainIntoFreed(v, now, IsActive(Chain[h].owner));
        uint16_t s = Holder(saved);
        bool savedSound = s == NoBlock || (Fates[s] == Fate::Kept && WasAtMark(s));
        if (!savedSound && (h == NoBlock || Fates[h] == Fate::Kept))
            Table[v] = now;
    }
    for (uint16_t v = 0; v < VectorCount; ++v) {
        if (v >= 0x22 && v <= 0x24)
            continue;
        FarPointer now{ReadFar16(0, v * 4), ReadFar16(0, v * 4 + 2)};
        uint16_t t = Holder(Table[v]);
        if (t != NoBlock && (Doomed(t) || (Fates[t] == Fate::Free && !SameVector(Table[v], now)))) {
            WriteVector(v);
            Write("would lead into ");
            if (Fates[t] == Fate::Free)
                RefuseWithLine("free memory;", ExitLeadsIntoFreed);
            WriteOwner(t);
            RefuseWithLine(", which RELEASE would free;", ExitLeadsIntoFreed);
        }
        if (t == NoBlock || Fates[t] == Fate::Kept)
            RefuseChainIntoFreed(v, Table[v]);
    }
}

// The address lay in a block in use at the mark, other than the mark's own.
static bool InUseAtMark(FarPointer p)
{
    uint32_t at = (uint32_t)p.segment * 16 + p.offset;
    for (uint16_t k = 0; k < Newest.blockCount; ++k) {
        uint16_t entry = Newest.blocksOffset + k * sizeof(MarkedBlock);
        uint16_t segment = ReadFar16(Newest.dataSegment, entry);
        uint16_t owner = ReadFar16(Newest.dataSegment, entry + 2);
        uint16_t size = ReadFar16(Newest.dataSegment, entry + 4);
        uint32_t from = (uint32_t)segment * 16;
        if (owner != Newest.self && at >= from && at < from + ((uint32_t)size + 1) * 16)
            return true;
    }
    return false;
}

[[noreturn]] static void RefuseDosHook(const char* where, uint16_t h)
{
    Write(where);
    WriteOwner(h);
    RefuseWithLine(", loaded after the mark;", ExitDosHook);
}

// Programs that hook DOS from inside: a device driver header in memory
// RELEASE would free (no driver in that memory can have been in the chain
// at the mark, when that memory was free or the mark's), and a place in
// DOS's data that held a pointer into memory in use at the mark and now
// leads into memory RELEASE would free (SHARE's entry table, FASTOPEN's
// entry pointer).  Memory that was in use at the mark and is freed now
// (a program ended since, and a later one took its place) may still be
// named by a value that has not changed since: that is no new hook.
static void CheckDosHooks()
{
    DosDataSpan span = FindDosData();
    FarPointer device{(uint16_t)(span.from + NulDeviceOffset), span.segment};
    for (uint16_t n = 0; n < DeviceLimit; ++n) {
        FarPointer next = FarPointerAt(device.segment, device.offset);
        if (next.offset == 0xFFFF)
            break;
        uint16_t h = Holder(next);
        if (FreedByRelease(h))
            RefuseDosHook("The device driver chain leads into ", h);
        device = next;
    }
    uint16_t at = 0;
    for (uint16_t k = 0; k < Newest.pointerBytes;) {
        uint8_t distance = ReadFar8(Newest.dataSegment, Newest.pointersOffset + k);
        if (distance != PlaceEscape) {
            at += distance;
            ++k;
        } else {
            at = ReadFar16(Newest.dataSegment, Newest.pointersOffset + k + 1);
            k += 3;
        }
        FarPointer p = FarPointerAt(span.segment, at);
        uint16_t h = Holder(p);
        if (FreedByRelease(h) && !InUseAtMark(p)) {
            Write("DOS's data at ");
            WriteHexWord(span.segment);
            WriteChar(':');
            WriteHexWord(at);
            RefuseDosHook(" leads into ", h);
        }
    }
}

// A running program loaded after the mark: its blocks stay, and are not
// counted among the kept blocks of DOS and of the programs before the mark.
static bool RunningSinceMark(uint16_t owner)
{
    uint16_t j = ProgramBlock(owner);
    return IsActive(owner) && j != NoBlock && !WasAtMark(j);
}

int main()
{
    ConsoleStart();
    WriteLine("RELEASE 1.0 - removes the programs loaded after the newest MARK");
    TakeNoParameters(Usage, ExitInvalid);

    // ---- read and check everything
    LinkUpperMemory();
    ChainReading chain = ReadChain(Chain, ChainCapacity);
    if (chain.state == ChainState::TooLong) {
        Write("More than ");
        WriteDecimal(ChainCapacity);
        RefuseWithLine(" memory blocks, too many for RELEASE;", ExitTooMany);
    }
    if (chain.state != ChainState::Whole) {
        Write("The memory chain is damaged at ");
        WriteHexWord(chain.badSegment);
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
            WriteHexWord(Chain[i].segment + 1);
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
    FindActivePrograms();

    // ---- the plan: programs that were not there at the mark and are not
    // running, then every block that they or the mark own
    uint16_t resized = 0;
    for (uint16_t i = 0; i < BlockCount; ++i) {
        Identity[i] = Chain[i].owner != 0 ? RecordedAtMark(i) : AtMarkAs::No;
        if (Identity[i] == AtMarkAs::Unclear) {
            Write("The program at ");
            WriteHexWord(Chain[i].owner);
            RefuseWithLine(" has changed size since the mark and has no name;", ExitUnclear);
        }
        if (Identity[i] == AtMarkAs::Resized && HoldsOwnersPsp(Chain[i]))
            ++resized;
    }
    for (uint16_t i = 0; i < BlockCount; ++i) {
        const ChainBlock& b = Chain[i];
        if (!HoldsOwnersPsp(b) || b.owner == Newest.self || IsActive(b.owner) || WasAtMark(i) ||
            !LooksLikePsp(b.owner))
            continue;
        ReadName(b.segment, Names[ReleasedCount]);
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
        // Allocated since the mark, and left to DOS, to the command
        // interpreter or to a program that was there at the mark.
        if (f == Fate::Kept && !WasAtMark(i) && !RunningSinceMark(owner))
            ++kept;
    }
    CheckDosHooks();
    PlanVectors();

    // ---- the changes: the vector table in one step first, so that no
    // interrupt can reach a handler in memory already given back
    RestoreVectorTable(ds(), (uint16_t)(uintptr_t)Table);
    if (ReleasedCount)
        ToneOff();   // a tone that a released program started would sound on for good
    WriteFar8(Newest.self, MarkRecordOffset, 0);   // no longer a mark, once free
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
    for (uint16_t i = 0; resized && i < BlockCount; ++i) {
        if (Identity[i] != AtMarkAs::Resized || !HoldsOwnersPsp(Chain[i]))
            continue;
        Write("Kept ");
        WriteOwner(i);
        WriteLine(", loaded before the mark; its block has changed size since.");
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
