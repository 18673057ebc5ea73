// The screen console's INT 10h calls, register by register: what it asks
// the BIOS at start, the BEL it has sounded, and the cursor it sets after
// every write, on the page shown.
#include "bench_helpers.h"
#include "neighbours.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

std::string Note(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    char note[48];
    std::snprintf(note, sizeof note, "AX %04X BX %04X CX %04X DX %04X", ax, bx, cx, dx);
    return note;
}

std::vector<std::string> VideoCalls(const bench::Machine& m)
{
    std::vector<std::string> calls;
    for (const kit::VideoCall& c : kit::NotedVideoCalls(m))
        calls.push_back(Note(c.ax, c.bx, c.cx, c.dx));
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
    kit::WatchVideoCalls(m);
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
    kit::WatchVideoCalls(m);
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
