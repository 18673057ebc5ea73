// BIOS services and data: the text screen through INT 10h, the tick count.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Machine;
using bench::RunResult;
using namespace selftest;

namespace {
// Real-mode address arithmetic: the segment counts 16-byte paragraphs, so 1234h:0010h gives
// 12350h.
uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }
}

TEST(Bios, TeletypeWritesAdvancesAndRingsTheBell)
{
    Machine m;
    // One tick before the run makes the bell's expected entry 1 instead of 0.
    m.Tick();
    // AH keeps 0Eh from the first load, so the later calls set only AL.
    TinyExe exe = Exiting({
        0xB8, 0x41, 0x0E, 0xCD, 0x10,  // teletype 'A'
        0xB0, 0x42, 0xCD, 0x10,        // 'B'
        0xB0, 0x07, 0xCD, 0x10,        // bell
        0xB0, 0x0D, 0xCD, 0x10,        // CR
        0xB0, 0x0A, 0xCD, 0x10,        // LF
        0xB0, 0x43, 0xCD, 0x10,        // 'C'
    });
    RunResult r = m.Run(WriteExe(exe, "TTY.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    // The bell leaves no character in the row and does not move the cursor.
    EXPECT_EQ(m.ScreenRow(1), "AB" + std::string(78, ' '));
    EXPECT_EQ(m.ScreenChar(1, 2), 'C');
    EXPECT_EQ(m.ScreenAttr(1, 2), 0x07);
    // The cursor is counted from 0 but screen cells from 1: after 'C' in cell (1, 2) it stands at
    // column 1, row 1.
    EXPECT_EQ(m.CursorColumn(), 1);
    EXPECT_EQ(m.CursorRow(), 1);
    EXPECT_EQ(m.Bells(), std::vector<uint64_t>{1});
}

TEST(Bios, CursorAndReadCharacter)
{
    Machine m;
    m.Write8(0xB8000 + (3 * 80 + 5) * 2, 'Q');
    m.Write8(0xB8000 + (3 * 80 + 5) * 2 + 1, 0x1E);
    TinyExe exe = Exiting({
        0xB4, 0x02, 0xB7, 0x00, 0xBA, 0x05, 0x03, 0xCD, 0x10,  // set cursor row 3, column 5
        0xB4, 0x08, 0xCD, 0x10, 0x2E, 0xA3, 0x40, 0x00,        // read char/attr -> [40h]
        0xB4, 0x03, 0xCD, 0x10, 0x2E, 0x89, 0x16, 0x42, 0x00,  // get cursor -> [42h] = dx
        0xB4, 0x0F, 0xCD, 0x10, 0x2E, 0xA3, 0x44, 0x00,        // get mode -> [44h] = ax
        0x2E, 0x88, 0x3E, 0x46, 0x00,                          // [46h] = bh
    });
    // The program stores its results from 40h up through CS; the padding keeps those bytes inside
    // its own image, beyond the instructions.
    exe.code.resize(0x50, 0);
    RunResult r = m.Run(WriteExe(exe, "CURSOR.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint32_t data = At(uint16_t(r.psp + 0x10), 0x40);
    // AL, the character 51h, is the low byte and AH, the attribute 1Eh, the high one.
    EXPECT_EQ(m.Read16(data), 0x1E51);
    EXPECT_EQ(m.Read16(data + 2), 0x0305);
    EXPECT_EQ(m.Read16(data + 4), 0x5003);  // 80 columns, mode 3
    EXPECT_EQ(m.Read8(data + 6), 0);
    EXPECT_EQ(m.CursorColumn(), 5);
    EXPECT_EQ(m.CursorRow(), 3);
    EXPECT_EQ(m.ScreenChar(6, 4), 'Q');
    EXPECT_EQ(m.ScreenAttr(6, 4), 0x1E);
}

TEST(Bios, ModesSelectTheirTextMemory)
{
    Machine m;
    EXPECT_EQ(m.VideoMode(), 3);
    // The BIOS keeps the number of rows less one here.
    EXPECT_EQ(m.Read8(0x484), 24);
    EXPECT_EQ(m.ScreenRow(25), std::string(80, ' '));
    m.Write8(0xB8000, 'X');
    TinyExe exe = Exiting({0xB8, 0x13, 0x00, 0xCD, 0x10});  // mode 13h
    ASSERT_EQ(m.Run(WriteExe(exe, "GFX.EXE")).end, RunResult::End::Exited);
    EXPECT_EQ(m.VideoMode(), 0x13);
    EXPECT_EQ(m.Read8(0xB8000), 'X');  // graphics: memory left alone

    m.Write8(0xB0000, 'Y');
    m.SetVideoMode(7);
    EXPECT_EQ(m.VideoMode(), 7);
    EXPECT_EQ(m.Read16(0xB0000), 0x0720);  // cleared
    // Different letters at the same offset in both text memories show which one the current mode
    // reads.
    m.Write8(0xB0000 + 2 * 80, 'M');
    m.Write8(0xB8000 + 2 * 80, 'C');
    EXPECT_EQ(m.ScreenChar(1, 2), 'M');
    m.SetVideoMode(3);
    // Setting mode 3 has cleared the 'C' written above.
    EXPECT_EQ(m.ScreenChar(1, 2), ' ');
}

TEST(Bios, TickCountWrapsAtMidnight)
{
    Machine m;
    // The last count of the day: the next, 1800B0h, becomes 0 and sets the midnight flag at 470h.
    m.SetTickCount(0x1800AF);
    m.Tick();
    EXPECT_EQ(m.TickCount(), 0u);
    EXPECT_EQ(m.Read8(0x470), 1);
    EXPECT_EQ(m.Read16(0x46C), 0);
    EXPECT_EQ(m.Read16(0x46E), 0);
    m.TickAt(0x12345);
    // TickAt lands on the given count, not one past it.
    EXPECT_EQ(m.TickCount(), 0x12345u);
    EXPECT_EQ(m.Read16(0x46E), 0x0001);
    m.Tick();
    EXPECT_EQ(m.TickCount(), 0x12346u);
    // Tick, TickAt and Tick count; SetTickCount delivers nothing.
    EXPECT_EQ(m.TicksDelivered(), 3u);
}
