// I/O ports: interrupt controller, timer channel 2 and the speaker gate,
// the keyboard latch, and the private ports of the stand-in handlers.
#include "impl.h"

#include <cstdio>

namespace bench {

using namespace layout;

uint8_t Machine::Impl::PortIn(uint16_t port)
{
    uint8_t v;
    switch (port) {
    case 0x60:
        v = latch60;
        break;
    case 0x61:
        v = port61;
        break;
    default: {
        v = 0xFF;  // nothing answers: the bus floats high
        char line[48];
        std::snprintf(line, sizeof line, "IN from port %04Xh", port);
        log.push_back(line);
    }
    }
    ports.push_back({ticksDelivered, port, false, v});
    return v;
}

void Machine::Impl::PortOut(uint16_t port, uint8_t value)
{
    ports.push_back({ticksDelivered, port, true, value});
    switch (port) {
    case 0x20:
        if (value == 0x20)
            ++eois;
        break;
    case 0x43:
        // Channel 2, low byte then high byte: the next two writes to 42h
        // are the divisor.
        if ((value & 0xC0) == 0x80 && (value & 0x30) == 0x30)
            expectLowByte = true;
        break;
    case 0x42:
        if (expectLowByte) {
            lowByte = value;
            expectLowByte = false;
        } else {
            divisor = lowByte | uint32_t(value) << 8;
            if (divisor == 0)
                divisor = 0x10000;  // a zero divisor counts 65536
            divisorSet = true;
            expectLowByte = true;
            UpdateTone();
        }
        break;
    case 0x61:
        port61 = value;
        UpdateTone();
        break;
    case kScanReportPort:
        KeyboardReport(value);
        break;
    case kForeignReportPort:
        if (phase == Phase::Delivery)
            trace.push_back(value);
        break;
    default: {
        char line[48];
        std::snprintf(line, sizeof line, "OUT %02Xh to port %04Xh", value, port);
        log.push_back(line);
    }
    }
}

// The speaker sounds while the timer gate (bit 0) and the speaker data
// enable (bit 1) of port 61h are both set and channel 2 has a divisor.
void Machine::Impl::UpdateTone()
{
    uint32_t f = ((port61 & 3) == 3 && divisorSet) ? 1193181 / divisor : 0;
    if (f != frequency) {
        frequency = f;
        tones.push_back({ticksDelivered, f});
    }
}

// What the BIOS keyboard handler does with a scan code, as far as the shift
// flags go: 0040:0017 (Ctrl bit 2, Alt bit 3, the Shifts, the locks),
// 0040:0018 (left Ctrl bit 0, left Alt bit 1) and 0040:0096 (bit 1: the
// last byte was the E0h prefix; right Ctrl bit 2, right Alt bit 3).  As in
// a PC's BIOS, E0h only marks the byte after it: E0h 1Dh is the right Ctrl,
// E0h 2Ah and E0h AAh are the fake shifts some keyboards send around their
// grey keys, and the Ctrl and Alt bits of 0017h are set while either key
// of the pair is held.
void Machine::Impl::KeyboardReport(uint8_t scan)
{
    scanCodes.push_back(scan);
    const uint32_t flagsAt = Linear(kBiosData, 0x17), leftAt = Linear(kBiosData, 0x18),
                   extraAt = Linear(kBiosData, 0x96);
    uint8_t flags = R8(flagsAt), left = R8(leftAt), extra = R8(extraAt);
    const bool afterE0 = extra & 0x02;
    extra &= ~0x02;
    bool pairs = false;   // a Ctrl or Alt key moved
    auto hold = [&](uint8_t leftBit, uint8_t rightBit, bool down) {
        uint8_t& byte = afterE0 ? extra : left;
        uint8_t bit = afterE0 ? rightBit : leftBit;
        byte = down ? (byte | bit) : (byte & ~bit);
        pairs = true;
    };
    switch (scan) {
    case 0xE0: extra |= 0x02; break;
    case 0x1D: hold(0x01, 0x04, true); break;    // Ctrl
    case 0x9D: hold(0x01, 0x04, false); break;
    case 0x38: hold(0x02, 0x08, true); break;    // Alt
    case 0xB8: hold(0x02, 0x08, false); break;
    case 0x2A: if (!afterE0) flags |= 0x02; break;   // left Shift
    case 0xAA: if (!afterE0) flags &= ~0x02; break;
    case 0x36: if (!afterE0) flags |= 0x01; break;   // right Shift
    case 0xB6: if (!afterE0) flags &= ~0x01; break;
    case 0x3A: flags ^= 0x40; break;   // Caps Lock
    case 0x45: flags ^= 0x20; break;   // Num Lock
    case 0x46: flags ^= 0x10; break;   // Scroll Lock
    case 0x53:                          // Del: Ctrl-Alt-Del reboots
        if ((flags & 0x0C) == 0x0C)
            ++rebootRequests;
        break;
    default:
        break;
    }
    if (pairs)
        flags = (flags & ~0x0C) | ((left & 0x01) || (extra & 0x04) ? 0x04 : 0) |
                ((left & 0x02) || (extra & 0x08) ? 0x08 : 0);
    if (flags != R8(flagsAt))
        W8(flagsAt, flags);
    if (left != R8(leftAt))
        W8(leftAt, left);
    if (extra != R8(extraAt))
        W8(extraAt, extra);
}

}  // namespace bench
