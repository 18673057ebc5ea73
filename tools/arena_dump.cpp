// ARENA: lists the DOS memory blocks (segment, kind, owner, size in
// paragraphs, the owner's name from its block header), upper memory
// included, with the environment segment (PSP offset 2Ch) of each block
// that holds its owner's PSP, and the vectors 09h, 1Bh and 1Ch, one item a
// line, for tests to read.
#include "arena.h"
#include "console.h"
#include "dos.h"
#include "dos_tool.h"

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

int main()
{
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
