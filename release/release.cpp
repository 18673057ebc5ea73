// RELEASE: removes everything loaded after the newest mark (MARK.EXE):
// frees the memory of those programs, their environments and whatever else
// they own, upper memory included; puts the vector table back as the mark
// found it; then frees the mark too.  Nothing is changed until the whole
// chain has been read and found sound and the plan is complete.
#include "../mark/mark_record.h"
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
    NameBytes = 8,             // bytes 8 to 15 of a PSP block's header (DOS 4 and later)
};

enum : uint8_t { ExitReleased = 0, ExitNoMark = 1, ExitDamaged = 2, ExitFreeFailed = 3 };

static ChainBlock Chain[ChainCapacity];
static bool Doomed[ChainCapacity];          // freed by this release
static char Names[ChainCapacity][NameBytes];
static uint16_t Released[ChainCapacity];    // chain index of each released program's PSP block
static uint16_t Active[ParentLimit];        // this program and the programs that started it

static uint16_t ActiveCount;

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

static bool ExistedAtMark(const MarkRecord& mark, uint16_t psp)
{
    for (uint16_t i = 0; i < mark.programCount; ++i)
        if (MarkedProgram(mark, i) == psp)
            return true;
    return false;
}

// Every PSP starts with INT 20h.
static bool LooksLikePsp(uint16_t psp)
{
    return ReadFar16(psp, 0) == 0x20CD;
}

static bool OwnedByDoomed(uint16_t owner, uint16_t releasedCount, uint16_t markPsp)
{
    if (owner == markPsp)
        return true;
    for (uint16_t i = 0; i < releasedCount; ++i)
        if (Chain[Released[i]].owner == owner)
            return true;
    return false;
}

int main()
{
    ConsoleStart();
    WriteLine("RELEASE 1.0 - removes the programs loaded after the newest MARK");
    FindActivePrograms();

    // ---- read and check everything
    LinkUpperMemory();
    ChainReading chain = ReadChain(Chain, ChainCapacity);
    if (chain.state != ChainState::Whole) {
        PutUpperLinkBack();
        Write("The memory chain is damaged");
        if (chain.state == ChainState::Damaged) {
            Write(" at ");
            WriteHexWord(chain.badSegment);
        }
        WriteLine("; nothing released.");
        EndProgram(ExitDamaged);
    }
    MarkRecord mark{};
    bool found = false;
    for (uint16_t i = 0; i < chain.count; ++i) {
        MarkRecord record;
        MarkReading reading = ReadMark(Chain[i], record);
        if (reading == MarkReading::Damaged) {
            PutUpperLinkBack();
            Write("The mark at ");
            WriteHexWord(Chain[i].owner);
            WriteLine(" is damaged; nothing released.");
            EndProgram(ExitDamaged);
        }
        if (reading == MarkReading::Mark && (!found || record.number >= mark.number)) {
            mark = record;
            found = true;
        }
    }
    if (!found) {
        PutUpperLinkBack();
        WriteLine("No mark found.");
        EndProgram(ExitNoMark);
    }

    // ---- the plan: programs loaded after the mark, then every block
    // that they or the mark own
    uint16_t releasedCount = 0;
    for (uint16_t i = 0; i < chain.count; ++i) {
        const ChainBlock& b = Chain[i];
        if (!HoldsOwnersPsp(b) || b.owner == mark.self || IsActive(b.owner) ||
            ExistedAtMark(mark, b.owner) || !LooksLikePsp(b.owner))
            continue;
        set_fs(b.segment);
        for (uint8_t k = 0; k < NameBytes; ++k)
            Names[releasedCount][k] = (char)rdfs8(8 + k);
        Released[releasedCount++] = i;
    }
    for (uint16_t i = 0; i < chain.count; ++i)
        Doomed[i] = OwnedByDoomed(Chain[i].owner, releasedCount, mark.self);

    // ---- the changes: the vector table in one step first, so that no
    // interrupt can reach a handler in memory already given back
    RestoreVectorTable(mark.dataSegment, mark.vectorsOffset);
    if (releasedCount)
        ToneOff();   // a tone that a released program started would sound on for good
    uint16_t failed = 0, failedAt = 0;
    for (uint16_t i = 0; i < chain.count; ++i)
        if (Doomed[i] && !FreeBlock(Chain[i].segment) && !failed++)
            failedAt = Chain[i].segment;
    JoinFreeBlocks();
    PutUpperLinkBack();

    Write("Released ");
    WriteDecimal(releasedCount);
    WriteLine(" programs.");
    for (uint16_t i = 0; i < releasedCount; ++i) {
        uint8_t n = 0;
        while (n < NameBytes && Names[i][n] > ' ' && Names[i][n] <= '~')
            ++n;
        if (n)
            WriteChars(Names[i], n);
        else
            Write("(no name)");
        WriteLine();
    }
    if (failed) {
        Write("DOS refused to free the block at ");
        WriteHexWord(failedAt);
        WriteLine(".");
        EndProgram(ExitFreeFailed);
    }
    EndProgram(ExitReleased);
}
