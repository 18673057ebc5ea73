// Console text straight into the text screen at the cursor, in the colours
// found under the cursor at start-up.  The text cannot be redirected.
#include "console.h"
#include "dos.h"
#include "hardware.h"
#include "resident.h"

extern "C" void ConsoleBreak();   // entry.S: Ctrl-Break while the console is ours

// A place on the screen as INT 10h takes it in DX and the BIOS keeps a
// page's cursor: column in the low byte, row in the high byte.
union ScreenPlace {
    uint16_t dx;
    struct { uint8_t column, row; };
};

// Kept in the forms the BIOS calls and the cells take them, so that each
// use is a plain load.
static uint16_t ScreenSegment;
static uint16_t PageStart;
static uint16_t PageBx;           // BH: the page shown
static uint16_t Colours;          // high byte: the attribute of our cells and of scrolled-in lines
static ScreenPlace LowerRight;    // the last row and column of the page
static ScreenPlace Cursor;
alignas(2) static FarPointer StartInt1B;   // given back on every end that is not resident
static uint8_t Columns;

enum : uint8_t { VideoMode80x25Colour = 3, VideoModeMono = 7 };

// One INT 10h call with AX, BX and DX as given, through the register
// block that DOS calls use too; the results stay in Bios.
static Registers& Bios = Regs;

static void Video(unsigned ax, unsigned bx, unsigned dx = 0)
{
    PresetRegs(ax, bx, 0, dx);
    VideoCall(&Regs);
}

// With BX and DX zero: one body for the three calls that take no more.
[[gnu::noinline]] static void Video(unsigned ax)
{
    Video(ax, 0, 0);
}

// With BH the page shown: one body for the calls that name the page.
[[gnu::noinline]] static void VideoOnPage(unsigned ax, unsigned dx = 0)
{
    Video(ax, PageBx, dx);
}

// The current video mode, without the bit that says the screen was kept.
[[gnu::noinline]] static uint8_t VideoMode()
{
    Video(0x0F00);
    return Bios.al & 0x7F;
}

void ConsoleStart()
{
    uint8_t mode = VideoMode();
    ScreenSegment = MonoTextSegment;
    if (mode != VideoModeMono) {
        ScreenSegment = ColourTextSegment;
        if (mode > 3) {
            Video(VideoMode80x25Colour);  // a graphics mode: text mode 3 (clears)
            VideoMode();
        }
    }
    Columns = Bios.ah;
    PageBx = Bios.bx & 0xFF00;
    set_fs(BiosDataSegment);
    PageStart = rdfs16(0x4E);
    // Rows less one at 0484h; zero on adapters older than the EGA.
    uint8_t lastRow = rdfs8(0x84);
    LowerRight.row = lastRow ? lastRow : 24;
    LowerRight.column = Columns - 1;
    // The BIOS keeps each page's cursor at 0450h, a word a page.
    Cursor.dx = rdfs16((uint16_t)(0x50 + Bios.bh * 2));

    VideoOnPage(0x0800);                  // character and attribute at the cursor
    Colours = Bios.ax & 0x7F00;           // no blinking text

    HookVector(0x1B, StartInt1B, ConsoleBreak);
}

static void LineFeed()
{
    if (Cursor.row < LowerRight.row) {
        ++Cursor.row;
        return;
    }
    // The BIOS scrolls the page up a line and blanks the last one in the
    // console's colours.
    Video(0x0601, Colours, LowerRight.dx);
}

// The characters at segment:offset, straight from where they lie.  The
// arguments come in WriteChars' order, which then only adds the segment.
static void WriteFarChars(uintptr_t offset, uint16_t length, uint16_t segment)
{
    for (; length; --length, ++offset) {
        char c = (char)ReadFar8(segment, (uint16_t)offset);
        if (c == 7) {                     // the BIOS sounds it; no column
            VideoOnPage(0x0E07);
        } else if (c == '\r') {
            Cursor.column = 0;
        } else if (c == '\n') {
            LineFeed();
        } else {
            // Cast to 16 bits, row times columns is one byte multiply.
            uint16_t cellsAbove = (uint16_t)(Cursor.row * Columns);
            uint16_t cell = PageStart + (uint16_t)(cellsAbove + Cursor.column) * 2;
            WriteFar16(ScreenSegment, cell, Colours | (uint8_t)c);
            if (++Cursor.column == Columns) {
                Cursor.column = 0;
                LineFeed();
            }
        }
    }
    VideoOnPage(0x0200, Cursor.dx);       // the cursor follows the text
}

uint8_t TailWordFirst, TailWordLength;

void WriteChars(const char* chars, uint16_t length)
{
    // The lone byte 01h: the word in hand (console.h), read straight from
    // the tail.  Checked here, where every write passes, rather than in a
    // routine of its own per piece.
    if (length == 1 && chars[0] == 1) {
        WriteFarChars(0x80 + TailWordFirst, TailWordLength, PspSegment);
        return;
    }
    WriteFarChars((uintptr_t)chars, length, ds());
}

void EndProgram(uint8_t code)
{
    SetVector(0x1B, StartInt1B);
    DosExit(code);
}
