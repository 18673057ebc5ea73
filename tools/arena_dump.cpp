// ARENA: lists the DOS memory blocks (segment, kind, owner, size in
// paragraphs, the owner's name from its block header), upper memory
// included, with the environment segment (PSP offset 2Ch) of each block
// that holds its owner's PSP, and the vectors 09h, 1Bh and 1Ch, one item a
// line, for tests to read.  With /s, a line "SUM ssss xxxx" follows each
// block that is not free: the 16-bit sum of its bytes, so that a test can
// tell whether anything wrote into it.
#include "arena.h"
#include "console.h"
#include "dos.h"
#include "dos_tool.h"
#include "words.h"

DEFINE_ID_STRING("ARENA");

static void ShowVector(uint8_t n)
{
    FarPointer v = GetVector(n);
    Write("VEC ");
    WriteHex(n, 2);
    WriteChar(' ');
    WriteHex(v.segment, 4);
    WriteChar(':');
    WriteHex(v.offset, 4);
    WriteLine();
}

// "/s" anywhere in the command tail.
static bool SumsWanted()
{
    uint8_t length = CommandTailByte(0);   // the characters follow from 1
    for (uint8_t i = 1; i < length; ++i)
        if (CommandTailByte(i) == '/' && (CommandTailByte(i + 1) | 0x20) == 's')
            return true;
    return false;
}

static void ShowSum(uint16_t segment, uint16_t size)
{
    uint16_t sum = 0;
    for (uint16_t p = 1; p <= size; ++p)
        for (uint8_t i = 0; i < 16; ++i)
            sum += ReadFar8(segment + p, i);
    Write("SUM ");
    WriteHex(segment, 4);
    WriteChar(' ');
    WriteHex(sum, 4);
    WriteLine();
}

int main()
{
    bool sums = SumsWanted();
    // Link upper memory in for the walk (DOS 5 and later), as it was after.
    Registers r;
    Dos(r, 0x5802);
    bool linked = !(r.flags & CarryFlag) && (r.al & 1);
    if (!linked)
        Dos(r, 0x5803, 1);
    FarPointer lists = GetListOfLists();
    uint16_t segment = ReadFar16(lists.segment, lists.offset - 2);
    for (uint16_t guard = 0; guard < 1000; ++guard) {
        char kind = (char)ReadFar8(segment, 0);
        uint16_t owner = ReadFar16(segment, 1);
        uint16_t size = ReadFar16(segment, 3);
        Write("MCB ");
        WriteHex(segment, 4);
        WriteChar(' ');
        WriteChar(kind);
        WriteChar(' ');
        WriteHex(owner, 4);
        WriteChar(' ');
        WriteHex(size, 4);
        WriteChar(' ');
        // DOS 4 and later keep the owner's name in bytes 8 to 15 of the
        // header of its PSP block.
        if (owner > 8) {
            for (uint8_t i = 0; i < 8; ++i) {
                char c = (char)ReadFar8(owner - 1, 8 + i);
                if (c <= ' ' || c > '~')
                    break;
                WriteChar(c);
            }
        }
        WriteLine();
        if (owner == segment + 1) {
            Write("ENV ");
            WriteHex(owner, 4);
            WriteChar(' ');
            WriteHex(ReadFar16(owner, 0x2C), 4);
            WriteLine();
        }
        if (sums && owner != 0)
            ShowSum(segment, size);
        if (kind != 'M')
            break;
        segment += size + 1;
    }
    if (!linked)
        Dos(r, 0x5803, 0);
    ShowVector(0x09);
    ShowVector(0x1B);
    ShowVector(0x1C);
    EndProgram(0);
}
