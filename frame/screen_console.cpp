// Console text straight into the text screen at the cursor, in the colours
// found under the cursor at start-up.  The text cannot be redirected.
#include "console.h"
#include "dos.h"
#include "hardware.h"
#include "resident.h"

extern "C" void ConsoleBreak();   // entry.S: Ctrl-Break while the console is ours

static uint16_t ScreenSegment;
static uint16_t PageStart;
static uint8_t Page;
static uint8_t Columns;
static uint8_t Rows;
static uint8_t Column;
static uint8_t Row;
static uint8_t Attribute;
static FarPointer StartInt1B;     // given back on every end that is not resident

enum : uint8_t { VideoMode80x25Colour = 3, VideoModeMono = 7 };

// One INT 10h call with AX, BX and DX as given, through the register
// block that DOS calls use too; the results stay in Bios.
static Registers& Bios = Regs;

static void Video(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    PresetRegs(ax, bx, 0, dx);
    VideoCall(&Regs);
}

void ConsoleStart()
{
    Video(0x0F00);                        // current video mode
    uint8_t mode = Bios.al & 0x7F;
    if (mode != VideoModeMono && mode > 3) {
        Video(VideoMode80x25Colour);      // a graphics mode: text mode 3 (clears)
        Video(0x0F00);
        mode = VideoMode80x25Colour;
    }
    Columns = Bios.ah;
    Page = Bios.bh;
    ScreenSegment = mode == VideoModeMono ? MonoTextSegment : ColourTextSegment;
    set_fs(BiosDataSegment);
    PageStart = rdfs16(0x4E);
    // Rows less one at 0484h; zero on adapters older than the EGA.
    Rows = rdfs8(0x84) ? rdfs8(0x84) + 1 : 25;
    // The BIOS keeps each page's cursor at 0450h, column byte first.
    Column = rdfs8(0x50 + Page * 2);
    Row = rdfs8(0x51 + Page * 2);

    Video(0x0800, Page << 8);             // character and attribute at the cursor
    Attribute = Bios.ah & 0x7F;           // no blinking text

    StartInt1B = GetVector(0x1B);
    SetVector(0x1B, CodeAddress(ConsoleBreak));
}

static uint16_t CellOffset(uint8_t column, uint8_t row)
{
    return PageStart + ((uint16_t)row * Columns + column) * 2;
}

static void LineFeed()
{
    if (Row + 1 < Rows) {
        ++Row;
        return;
    }
    // The BIOS scrolls the page up a line and blanks the last one in the
    // console's colours.
    Video(0x0601, Attribute << 8, (uint16_t)((Rows - 1) << 8 | (Columns - 1)));
}

static void PutChar(char c)
{
    switch (c) {
    case 7:                               // the BIOS sounds it; no column
        Video(0x0E07, Page << 8);
        return;
    case '\r':
        Column = 0;
        return;
    case '\n':
        LineFeed();
        return;
    default:
        WriteFar16(ScreenSegment, CellOffset(Column, Row), (uint16_t)Attribute << 8 | (uint8_t)c);
        if (++Column == Columns) {
            Column = 0;
            LineFeed();
        }
    }
}

// The characters at segment:offset, straight from where they lie.
static void WriteFarChars(uint16_t segment, uint16_t offset, uint16_t length)
{
    for (uint16_t i = 0; i < length; ++i)
        PutChar((char)ReadFar8(segment, offset + i));
    Video(0x0200, Page << 8, (uint16_t)(Row << 8 | Column));   // the cursor follows the text
}

void WriteChars(const char* chars, uint16_t length)
{
    WriteFarChars(ds(), (uint16_t)(uintptr_t)chars, length);
}

void WriteTailChars(uint8_t first, uint8_t length)
{
    WriteFarChars(PspSegment, 0x80 + first, length);
}

void EndProgram(uint8_t code)
{
    SetVector(0x1B, StartInt1B);
    DosExit(code);
}
