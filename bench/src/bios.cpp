// The BIOS: stand-in handlers as real code in segment F000h, the BIOS data
// area, the text screen and the INT 10h and INT 16h services.
#include <algorithm>
#include "impl.h"

#include <cstdio>

namespace bench {

using namespace layout;

namespace {

constexpr uint32_t Bda(uint32_t offset) { return Linear(kBiosData, offset); }

// IRQ 0: the BIOS calls the user tick hook, then ends the interrupt.
const uint8_t kTimerCode[] = {
    0xCD, 0x1C,        // int 1Ch
    0x50,              // push ax
    0xB0, 0x20,        // mov al, 20h
    0xE6, 0x20,        // out 20h, al      ; end of interrupt
    0x58,              // pop ax
    0xCF,              // iret
};

// IRQ 1: reads the scan code, hands it to the bench (which keeps the shift
// flags), acknowledges it to the keyboard controller by pulsing bit 7 of
// port 61h, then ends the interrupt.
const uint8_t kKeyboardCode[] = {
    0x50,              // push ax
    0xE4, 0x60,        // in al, 60h
    0xE6, uint8_t(kScanReportPort),  // out E0h, al
    0xE4, 0x61,        // in al, 61h
    0x88, 0xC4,        // mov ah, al
    0x0C, 0x80,        // or al, 80h
    0xE6, 0x61,        // out 61h, al
    0x88, 0xE0,        // mov al, ah
    0xE6, 0x61,        // out 61h, al
    0xB0, 0x20,        // mov al, 20h
    0xE6, 0x20,        // out 20h, al
    0x58,              // pop ax
    0xCF,              // iret
};

bool TextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

void Machine::Impl::InstallBios()
{
    // Every vector starts at a plain IRET.
    for (int n = 0; n < 256; ++n) {
        W16(n * 4u, kIretStub);
        W16(n * 4u + 2, kBiosSegment);
    }
    uint32_t bios = Linear(kBiosSegment, 0);
    W8(bios + kIretStub, 0xCF);
    WBytes(bios + kTimerStub, kTimerCode, sizeof kTimerCode);
    WBytes(bios + kKeyboardStub, kKeyboardCode, sizeof kKeyboardCode);
    const struct { uint8_t n; uint16_t at; } services[] = {
        {0x10, kVideoStub}, {0x16, kKeyServiceStub}, {0x20, kTerminateStub},
        {0x21, kDosStub}, {0x27, kKeepStub},
    };
    for (auto s : services) {
        const uint8_t code[] = {0xCD, s.n, 0xCF};  // int n; iret
        WBytes(bios + s.at, code, sizeof code);
        W16(s.n * 4u, s.at);
    }
    W16(0x08 * 4, kTimerStub);
    W16(0x09 * 4, kKeyboardStub);
    W8(0xFFFFE, 0xFC);  // model byte: AT

    W16(Bda(0x10), 0x0021);  // equipment: 80x25 colour, a floppy drive
    W16(Bda(0x13), 640);     // conventional memory in KiB
    W16(Bda(0x1A), 0x001E);  // keyboard buffer head
    W16(Bda(0x1C), 0x001E);  // keyboard buffer tail (empty)
    W16(Bda(0x63), 0x03D4);  // CRT controller port
    W16(Bda(0x80), 0x001E);  // keyboard buffer start
    W16(Bda(0x82), 0x003E);  // keyboard buffer end
    SetMode(3);
}

uint16_t Machine::Impl::ScreenSegment() const
{
    return R8(Bda(0x49)) == 7 ? 0xB000 : 0xB800;
}

uint32_t Machine::Impl::CellAddress(int column0, int row0) const
{
    int columns = R16(Bda(0x4A));
    return Linear(ScreenSegment(), R16(Bda(0x4E)) + uint32_t(row0 * columns + column0) * 2);
}

// Mode set: bit 7 asks to keep the screen memory. Graphics modes are only
// recorded; their memory is left as it is.
void Machine::Impl::SetMode(uint8_t request)
{
    uint8_t mode = request & 0x7F;
    uint16_t columns = mode <= 1 ? 40 : 80;
    W8(Bda(0x49), mode);
    W16(Bda(0x4A), columns);
    W16(Bda(0x4C), columns == 40 ? 0x0800 : 0x1000);  // bytes per page
    W16(Bda(0x4E), 0);
    for (int i = 0; i < 16; ++i)
        W8(Bda(0x50 + i), 0);  // cursors of pages 0-7
    W16(Bda(0x60), 0x0607);    // cursor lines 6-7
    W8(Bda(0x62), 0);
    W8(Bda(0x84), 24);
    W8(Bda(0x87), request & 0x80);
    if (TextMode(mode) && !(request & 0x80)) {
        uint32_t size = mode == 7 ? 0x1000 : 0x4000;
        std::string blank(size, '\0');
        for (uint32_t i = 0; i < size; i += 2) {
            blank[i] = ' ';
            blank[i + 1] = 0x07;
        }
        WBytes(Linear(ScreenSegment(), 0), blank.data(), size);
    }
}

void Machine::Impl::Teletype(uint8_t ch)
{
    uint8_t page = R8(Bda(0x62));
    uint32_t cursor = Bda(0x50 + page * 2u);
    int column = R8(cursor), row = R8(cursor + 1);
    int columns = R16(Bda(0x4A)), rows = R8(Bda(0x84)) + 1;
    switch (ch) {
    case 0x07:
        bells.push_back(ticksDelivered);
        return;
    case 0x08:
        if (column > 0)
            --column;
        break;
    case 0x0D:
        column = 0;
        break;
    case 0x0A:
        ++row;
        break;
    default:
        W8(CellAddress(column, row), ch);  // the cell keeps its attribute
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
    if (row >= rows) {
        // Scroll the page up one line; the new line is blank.
        uint32_t top = CellAddress(0, 0);
        std::string rest = RBytes(top + columns * 2u, uint32_t(columns * (rows - 1) * 2));
        WBytes(top, rest.data(), rest.size());
        for (int c = 0; c < columns; ++c) {
            W8(CellAddress(c, rows - 1), ' ');
            W8(CellAddress(c, rows - 1) + 1, 0x07);
        }
        row = rows - 1;
    }
    W8(cursor, uint8_t(column));
    W8(cursor + 1, uint8_t(row));
}

void Machine::Impl::ServiceVideo()
{
    uint8_t ah = uint8_t(Reg(UC_X86_REG_AH));
    uint8_t al = uint8_t(Reg(UC_X86_REG_AL));
    uint8_t bh = uint8_t(Reg(UC_X86_REG_BH)) & 7;
    switch (ah) {
    case 0x00:  // set video mode
        SetMode(al);
        break;
    case 0x01:  // set cursor shape
        W16(Bda(0x60), uint16_t(Reg(UC_X86_REG_CX)));
        break;
    case 0x02:  // set cursor position
        W8(Bda(0x50 + bh * 2u), uint8_t(Reg(UC_X86_REG_DL)));
        W8(Bda(0x51 + bh * 2u), uint8_t(Reg(UC_X86_REG_DH)));
        break;
    case 0x03:  // get cursor position and shape
        SetReg(UC_X86_REG_DL, R8(Bda(0x50 + bh * 2u)));
        SetReg(UC_X86_REG_DH, R8(Bda(0x51 + bh * 2u)));
        SetReg(UC_X86_REG_CX, R16(Bda(0x60)));
        break;
    case 0x06:    // scroll a window up
    case 0x07: {  // scroll a window down
        // AL lines (0: blank the window), BH the attribute of new lines,
        // CH/CL the top left and DH/DL the bottom right corner; the active page.
        int top = uint8_t(Reg(UC_X86_REG_CH)), left = uint8_t(Reg(UC_X86_REG_CL));
        int bottom = uint8_t(Reg(UC_X86_REG_DH)), right = uint8_t(Reg(UC_X86_REG_DL));
        int columns = R16(Bda(0x4A)), rows = R8(Bda(0x84)) + 1;
        bottom = std::min(bottom, rows - 1);
        right = std::min(right, columns - 1);
        uint8_t attr = uint8_t(Reg(UC_X86_REG_BH));
        int height = bottom - top + 1;
        int lines = (al == 0 || al > height) ? height : al;
        for (int n = 0; n < height; ++n) {
            int row = ah == 0x06 ? top + n : bottom - n;
            int from = ah == 0x06 ? row + lines : row - lines;
            bool blank = ah == 0x06 ? from > bottom : from < top;
            for (int c = left; c <= right; ++c) {
                uint16_t cell = blank ? uint16_t(attr << 8 | ' ') : R16(CellAddress(c, from));
                W16(CellAddress(c, row), cell);
            }
        }
        break;
    }
    case 0x08: {  // read character and attribute at the cursor
        int column = R8(Bda(0x50 + bh * 2u)), row = R8(Bda(0x51 + bh * 2u));
        uint32_t cell = Linear(ScreenSegment(),
                               bh * uint32_t(R16(Bda(0x4C))) +
                                   uint32_t(row * R16(Bda(0x4A)) + column) * 2);
        SetReg(UC_X86_REG_AX, R16(cell));
        break;
    }
    case 0x09: {  // write character and attribute at the cursor, CX times
        uint8_t page = R8(Bda(0x62));
        int column = R8(Bda(0x50 + page * 2u)), row = R8(Bda(0x51 + page * 2u));
        int cells = R16(Bda(0x4A)) * (R8(Bda(0x84)) + 1);
        uint16_t count = uint16_t(Reg(UC_X86_REG_CX));
        uint8_t attr = uint8_t(Reg(UC_X86_REG_BL));
        for (int i = row * R16(Bda(0x4A)) + column; count && i < cells; ++i, --count) {
            W8(CellAddress(0, 0) + i * 2u, al);
            W8(CellAddress(0, 0) + i * 2u + 1, attr);
        }
        break;
    }
    case 0x0E:  // teletype output
        Teletype(al);
        break;
    case 0x0F:  // get video mode
        SetReg(UC_X86_REG_AL, R8(Bda(0x49)));
        SetReg(UC_X86_REG_AH, R8(Bda(0x4A)));
        SetReg(UC_X86_REG_BH, R8(Bda(0x62)));
        break;
    default: {
        char line[64];
        std::snprintf(line, sizeof line, "INT 10h AH=%02Xh not handled", ah);
        log.push_back(line);
    }
    }
}

void Machine::Impl::ServiceKeyboard()
{
    uint8_t ah = uint8_t(Reg(UC_X86_REG_AH));
    switch (ah) {
    case 0x00:  // read key: nothing is ever typed into the buffer
    case 0x10:
        log.push_back("INT 16h read key with an empty buffer");
        SetReg(UC_X86_REG_AX, 0);
        return;
    case 0x01:  // check for key: none
    case 0x11:
        SetFrameFlag(0x0040, true);
        return;
    case 0x02:  // shift flags
    case 0x12:
        SetReg(UC_X86_REG_AL, R8(Bda(0x17)));
        if (ah == 0x12)
            SetReg(UC_X86_REG_AH, R8(Bda(0x18)) & 0x7F);
        break;
    default: {
        char line[64];
        std::snprintf(line, sizeof line, "INT 16h AH=%02Xh not handled", ah);
        log.push_back(line);
        return;
    }
    }
    if (opt.tickInsideKeyboardService) {
        // As if the BIOS had enabled interrupts and IRQ 0 arrived right here:
        // the frame on the stack (IP after the caller's int 16h, CS, FLAGS)
        // is the one the timer handler's IRET returns through.
        CountTick();
        ++ticksDelivered;
        ++nestedTicks;
        uint16_t flags = uint16_t(Reg(UC_X86_REG_EFLAGS));
        SetReg(UC_X86_REG_EFLAGS, flags & ~0x0300u);
        SetReg(UC_X86_REG_CS, R16(0x08 * 4 + 2));
        SetReg(UC_X86_REG_EIP, R16(0x08 * 4));
    }
}

}  // namespace bench
