// MARK: stays resident as a mark that RELEASE goes back to: the vector
// table as it is now and the blocks in use now, each with its owner, size
// and name, so that a later program in a block freed since is not taken
// for the one that was there.  Marks stack; RELEASE removes the newest
// one and everything loaded after it.
#include "console.h"
#include "console_numbers.h"
#include "dos_data.h"
#include "dos.h"
#include "mark_memory.h"
#include "memory_chain.h"
#include "no_parameters.h"
#include "resident.h"
#include "vector_table.h"

DEFINE_ID_STRING("MARK");

extern "C" char __bss_end[];   // dos.ld: the end of the resident variables

enum : uint16_t { ChainCapacity = 500 };
enum : uint8_t { ExitSet = 0, ExitTooMany = 1, ExitDamaged = 2, ExitInvalid = 3, ExitSecondary = 4 };

static ChainBlock Chain[ChainCapacity];

static const char Usage[] =
    "Usage: MARK\r\n"
    "Remembers the interrupt vectors and the programs in memory, and stays\r\n"
    "resident as a mark (1.5 to 2 KB); RELEASE removes everything loaded\r\n"
    "after it.  Run it from the first command interpreter.  No parameters.\r\n"
    "Exit codes: 0 mark set, 1 too many memory blocks, 2 damaged memory chain,\r\n"
    "3 invalid parameter, 4 started from a secondary command interpreter.\r\n";

static MarkedBlock* const Blocks = (MarkedBlock*)Mark.lists;

// The places in DOS's data that hold a far pointer into memory in use now
// (DOS's own, the BIOS's, a block of another program), after the `count`
// blocks listed (dos_data.h says how); returns the bytes of the list, at
// most MarkPointerBytes.  A pointer into free memory or into this
// program's own blocks is no pointer anybody follows: the programs loaded
// later get that memory.
static uint16_t ListDosPointers(uint16_t count, uint16_t blocks)
{
    uint8_t* list = (uint8_t*)&Blocks[count];
    uint16_t n = 0, previous = 0;
    DosDataSpan span = FindDosData();
    for (uint16_t at = span.from; n + 3 <= MarkPointerBytes; ++at) {
        FarPointer p = FarPointerAt(span.segment, at);
        if (!NoPointer(p)) {
            uint16_t h = BlockHolding(Chain, blocks, p);
            if (h == NoBlock || (Chain[h].owner != 0 && Chain[h].owner != PspSegment)) {
                uint16_t distance = at - previous;
                if (distance < 256) {
                    list[n++] = (uint8_t)distance;
                } else {
                    list[n++] = PlaceEscape;
                    list[n++] = (uint8_t)at;
                    list[n++] = (uint8_t)(at >> 8);
                }
                previous = at;
            }
        }
        if (at == span.last)
            break;
    }
    return n;
}

// The record in the PSP that makes this program a mark (mark_record.h).
static void WriteRecord(uint16_t number, uint16_t count, uint16_t pointers)
{
    MarkRecord record;
    for (uint8_t i = 0; i < sizeof record.signature; ++i)
        record.signature[i] = MarkSignature[i];
    record.self = PspSegment;
    record.number = number;
    record.dataSegment = ds();
    record.vectorsOffset = (uint16_t)(uintptr_t)Mark.vectors;
    record.blocksOffset = (uint16_t)(uintptr_t)Blocks;
    record.blockCount = count;
    record.pointersOffset = (uint16_t)(uintptr_t)&Blocks[count];
    record.pointerBytes = pointers;
    record.check = MarkCheck(record);
    const uint8_t* p = (const uint8_t*)&record;
    for (uint8_t i = 0; i < sizeof record; ++i)
        WriteFar8(PspSegment, MarkRecordOffset + i, p[i]);
}

// PSP, code, IdString and the resident variables up to the end of the
// lists; the stack and the start-up part are not needed any more.
static uint16_t ResidentParagraphs(uint16_t count, uint16_t pointers)
{
    uint16_t end = (uint16_t)(uintptr_t)((uint8_t*)&Blocks[count] + pointers);
    if ((uintptr_t)(&Mark + 1) != (uintptr_t)__bss_end)
        end = (uint16_t)(uintptr_t)__bss_end;   // the list is not last: keep it all
    return (uint16_t)(ds() - PspSegment + (end + 15u) / 16u);
}

// A command interpreter started from another one, or any other program
// that started MARK, ends later: its blocks are freed and the vectors it
// set (FreeDOS's COMMAND leaves INT 00h pointing into itself) lead into
// whatever is loaded there next.  A mark taken under it could not be put
// back soundly.  The first command interpreter is its own parent.  FreeDOS's
// COMMAND makes itself its own parent even when it is a secondary one; but
// the Ctrl-C and critical-error addresses that DOS copied into its PSP
// (0Eh and 12h) still lead into the interpreter that started it.
static bool StartedByTransientProgram(uint16_t blocks)
{
    uint16_t parent = ReadFar16(PspSegment, 0x16);
    if (parent == 0 || parent == PspSegment)
        return false;
    uint16_t grandparent = ReadFar16(parent, 0x16);
    if (grandparent != parent && grandparent != 0)
        return true;
    for (uint16_t at = 0x0E; at <= 0x12; at += 4) {
        FarPointer p{ReadFar16(parent, at), ReadFar16(parent, at + 2)};
        uint16_t h = BlockHolding(Chain, blocks, p);
        if (h == NoBlock || Chain[h].owner == parent)
            continue;
        for (uint16_t i = 0; i < blocks; ++i)
            if (HoldsOwnersPsp(Chain[i]) && Chain[i].owner == Chain[h].owner)
                return true;   // into another program
    }
    return false;
}

int main()
{
    ConsoleStart();
    SaveVectorTable(Mark.vectors);
    WriteLine("MARK 1.0 - remembers memory and vectors for RELEASE");
    TakeNoParameters(Usage, ExitInvalid);

    LinkUpperMemory();
    ChainReading chain = ReadChain(Chain, ChainCapacity);
    uint16_t count = 0, marks = 0;
    bool tooMany = false;
    if (chain.state == ChainState::Whole) {
        for (uint16_t i = 0; i < chain.count; ++i) {
            const ChainBlock& b = Chain[i];
            if (b.owner == 0 || b.owner == PspSegment)
                continue;   // free, or this program's own
            MarkRecord record;
            if (ReadMark(b, record) != MarkReading::NotAMark)
                ++marks;
            if (count == MarkBlockCapacity) {
                tooMany = true;
                continue;
            }
            MarkedBlock& m = Blocks[count++];
            m.segment = b.segment;
            m.owner = b.owner;
            m.size = b.size;
            set_fs(b.segment);
            for (uint8_t k = 0; k < BlockNameBytes; ++k)
                m.name[k] = (char)rdfs8(8 + k);
        }
    }
    PutUpperLinkBack();

    if (chain.state == ChainState::Damaged) {
        Write("The memory chain is damaged at ");
        WriteHexWord(chain.badSegment);
        WriteLine("; no mark set.");
        EndProgram(ExitDamaged);
    }
    if (StartedByTransientProgram(chain.count)) {
        WriteLine("MARK was started from a secondary command interpreter; no mark set.");
        WriteLine("Run it from the first one, the prompt that DOS starts with.");
        EndProgram(ExitSecondary);
    }
    if (tooMany || chain.state == ChainState::TooLong) {
        WriteLine("Too many blocks in memory; no mark set.");
        EndProgram(ExitTooMany);
    }
    uint16_t pointers = ListDosPointers(count, chain.count);
    uint16_t number = marks + 1;
    Write("Mark ");
    WriteDecimal(number);
    WriteLine(" set.");
    WriteRecord(number, count, pointers);
    FreeEnvironment();
    KeepResident(ExitSet, ResidentParagraphs(count, pointers));
}
