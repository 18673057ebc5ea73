// MARK: stays resident as a mark that RELEASE goes back to: the vector
// table as it is now and the programs in memory now.  Marks stack; RELEASE
// removes the newest one and everything loaded after it.
#include "console.h"
#include "console_numbers.h"
#include "dos.h"
#include "mark_memory.h"
#include "memory_chain.h"
#include "resident.h"
#include "vector_table.h"

DEFINE_ID_STRING("MARK");

extern "C" char __bss_end[];   // dos.ld: the end of the resident variables

enum : uint16_t { ChainCapacity = 500 };
static ChainBlock Chain[ChainCapacity];

// The record in the PSP that makes this program a mark (mark_record.h).
static void WriteRecord(uint16_t number, uint16_t count)
{
    MarkRecord record;
    for (uint8_t i = 0; i < sizeof record.signature; ++i)
        record.signature[i] = MarkSignature[i];
    record.self = PspSegment;
    record.number = number;
    record.dataSegment = ds();
    record.vectorsOffset = (uint16_t)(uintptr_t)Mark.vectors;
    record.programsOffset = (uint16_t)(uintptr_t)Mark.programs;
    record.programCount = count;
    const uint8_t* p = (const uint8_t*)&record;
    for (uint8_t i = 0; i < sizeof record; ++i)
        WriteFar8(PspSegment, MarkRecordOffset + i, p[i]);
}

// PSP, code, IdString and the resident variables up to the last program
// listed; the stack and the start-up part are not needed any more.
static uint16_t ResidentParagraphs(uint16_t count)
{
    uint16_t end = (uint16_t)(uintptr_t)&Mark.programs[count];
    if ((uintptr_t)(&Mark + 1) != (uintptr_t)__bss_end)
        end = (uint16_t)(uintptr_t)__bss_end;   // the list is not last: keep it all
    return (uint16_t)(ds() - PspSegment + (end + 15u) / 16u);
}

int main()
{
    ConsoleStart();
    SaveVectorTable(Mark.vectors);
    WriteLine("MARK 1.0 - remembers memory and vectors for RELEASE");

    LinkUpperMemory();
    ChainReading chain = ReadChain(Chain, ChainCapacity);
    uint16_t count = 0, marks = 0;
    bool tooMany = false;
    if (chain.state == ChainState::Whole) {
        for (uint16_t i = 0; i < chain.count; ++i) {
            const ChainBlock& b = Chain[i];
            if (!HoldsOwnersPsp(b) || b.owner == PspSegment)
                continue;
            MarkRecord record;
            if (ReadMark(b, record) == MarkReading::Mark)
                ++marks;
            if (count == MarkProgramCapacity)
                tooMany = true;
            else
                Mark.programs[count++] = b.owner;
        }
    }
    PutUpperLinkBack();

    if (chain.state != ChainState::Whole) {
        Write("The memory chain is damaged");
        if (chain.state == ChainState::Damaged) {
            Write(" at ");
            WriteHexWord(chain.badSegment);
        }
        WriteLine("; no mark set.");
        EndProgram(2);
    }
    if (tooMany) {
        WriteLine("Too many programs in memory; no mark set.");
        EndProgram(1);
    }
    uint16_t number = marks + 1;
    Write("Mark ");
    WriteDecimal(number);
    WriteLine(" set.");
    WriteRecord(number, count);
    FreeEnvironment();
    KeepResident(0, ResidentParagraphs(count));
}
