// The screen console's INT 10h calls, register by register: what it asks
// the BIOS at start, the BEL it has sounded, and the cursor it sets after
// every write, on the page shown.
#include "bench_helpers.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

// Another program's video hook that notes every INT 10h call with AX, BX,
// CX and DX, then goes on to the BIOS.  Code at 0060:0000, the saved vector
// at 0060:007C, the count of bytes noted at 0060:0080, the notes after it
// (at most 46, below DOS's data at 0080:0000).
const uint32_t VideoHook = 0x600;

void WatchVideoCalls(bench::Machine& m)
{
    const uint8_t code[] = {
        0x53,                                 // push bx
        0x2E, 0x8B, 0x1E, 0x80, 0x00,         // mov bx, [cs:80h]
        0x81, 0xFB, 0x70, 0x01,               // cmp bx, 170h
        0x73, 0x21,                           // jae full
        0x2E, 0x89, 0x87, 0x82, 0x00,         // mov [cs:bx+82h], ax
        0x2E, 0x89, 0x8F, 0x84, 0x00,         // mov [cs:bx+84h], cx
        0x2E, 0x89, 0x97, 0x86, 0x00,         // mov [cs:bx+86h], dx
        0x2E, 0x8F, 0x87, 0x88, 0x00,         // pop word [cs:bx+88h]     the caller's BX
        0x2E, 0x83, 0x06, 0x80, 0x00, 0x08,   // add word [cs:80h], 8
        0x2E, 0x8B, 0x9F, 0x88, 0x00,         // mov bx, [cs:bx+88h]
        0xEB, 0x01,                           // jmp bios
        0x5B,                                 // full: pop bx
        0x2E, 0xFF, 0x2E, 0x7C, 0x00,         // bios: jmp far [cs:7Ch]
    };
    static_assert(sizeof code == 51, "the jumps land on the pop and on the far jump");
    m.WriteBytes(VideoHook, std::string((const char*)code, sizeof code));
    bench::FarPtr bios = m.Vector(0x10);
    m.Write16(VideoHook + 0x7C, bios.offset);
    m.Write16(VideoHook + 0x7E, bios.segment);
    m.Write16(VideoHook + 0x80, 0);
    m.SetVectorRaw(0x10, {0x0000, 0x0060});
}

std::string Note(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    char note[48];
    std::snprintf(note, sizeof note, "AX %04X BX %04X CX %04X DX %04X", ax, bx, cx, dx);
    return note;
}

std::vector<std::string> VideoCalls(const bench::Machine& m)
{
    std::vector<std::string> calls;
    for (uint16_t at = 0; at < m.Read16(VideoHook + 0x80); at += 8)
        calls.push_back(Note(m.Read16(VideoHook + 0x82 + at), m.Read16(VideoHook + 0x88 + at),
                             m.Read16(VideoHook + 0x84 + at), m.Read16(VideoHook + 0x86 + at)));
    return calls;
}

// The calls that the writes make, from where the cursor stands on `page`:
// a BEL is the BIOS's to sound, CR and LF move the cursor, anything else
// takes a column; after each write the cursor is set where the text ends.
// (No write here reaches the last column or the last row.)
void ModelWrites(std::vector<std::string>& calls, const std::vector<std::string>& writes,
                 uint8_t page, uint8_t column, uint8_t row)
{
    uint16_t bx = (uint16_t)(page << 8);
    for (const std::string& w : writes) {
        for (char c : w) {
            if (c == 7)
                calls.push_back(Note(0x0E07, bx, 0, 0));
            else if (c == '\r')
                column = 0;
            else if (c == '\n')
                ++row;
            else
                ++column;
        }
        calls.push_back(Note(0x0200, bx, 0, (uint16_t)(row << 8 | column)));
    }
}

// SANDGLAS's refusal of "x": the BEL, the message, the parameter as typed,
// the line end, then the caret under the x, each space its own write.
std::vector<std::string> RefusalOfX()
{
    std::vector<std::string> writes = {"\a", "Error in parameter ", "x", "\r\n"};
    for (int i = 0; i < 19; ++i)
        writes.push_back(" ");
    writes.push_back("^");
    return writes;
}

TEST(ScreenConsoleBios, OnTheSecondPageEveryCallNamesItAndClearsWhatItDoesNotUse)
{
    bench::Machine m;
    m.Write8(0x462, 1);                 // page 1 shown, at B800h:1000h
    m.Write16(0x44E, 0x1000);
    m.Write8(0x452, 5);                 // its cursor in column 6, row 4
    m.Write8(0x453, 3);
    m.Write8(0x450, 70);                // page 0's cursor elsewhere
    m.Write8(0x451, 20);
    WatchVideoCalls(m);
    bench::RunResult r = m.Run(kit::ProgramPath("SANDGLAS"), "x");
    ASSERT_EQ(r.end, End::Exited) << r.fault;

    std::vector<std::string> expected = {
        Note(0x0F00, 0, 0, 0),          // the video mode and the page
        Note(0x0800, 0x0100, 0, 0),     // the colours under the cursor
    };
    ModelWrites(expected, RefusalOfX(), 1, 5, 3);
    EXPECT_EQ(VideoCalls(m), expected);
}

TEST(ScreenConsoleBios, InAGraphicsModeItSetsModeThreeAndAsksAgain)
{
    bench::Machine m;
    m.SetVideoMode(0x13);
    WatchVideoCalls(m);
    bench::RunResult r = m.Run(kit::ProgramPath("SANDGLAS"), "x");
    ASSERT_EQ(r.end, End::Exited) << r.fault;

    std::vector<std::string> expected = {
        Note(0x0F00, 0, 0, 0),
        Note(0x0003, 0, 0, 0),          // text mode 3, which homes the cursor
        Note(0x0F00, 0, 0, 0),
        Note(0x0800, 0, 0, 0),
    };
    ModelWrites(expected, RefusalOfX(), 0, 0, 0);
    EXPECT_EQ(VideoCalls(m), expected);
}

}  // namespace
