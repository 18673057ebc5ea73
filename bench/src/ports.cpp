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
// flags at 0040:0017 go.
void Machine::Impl::KeyboardReport(uint8_t scan)
{
    scanCodes.push_back(scan);
    uint32_t at = Linear(kBiosData, 0x17);
    uint8_t flags = R8(at);
    switch (scan) {
    case 0x1D: flags |= 0x04; break;   // Ctrl
    case 0x9D: flags &= ~0x04; break;
    case 0x38: flags |= 0x08; break;   // Alt
    case 0xB8: flags &= ~0x08; break;
    case 0x2A: flags |= 0x02; break;   // left Shift
    case 0xAA: flags &= ~0x02; break;
    case 0x36: flags |= 0x01; break;   // right Shift
    case 0xB6: flags &= ~0x01; break;
    case 0x3A: flags ^= 0x40; break;   // Caps Lock
    case 0x45: flags ^= 0x20; break;   // Num Lock
    case 0x46: flags ^= 0x10; break;   // Scroll Lock
    case 0x53:                          // Del: Ctrl-Alt-Del reboots
        if ((flags & 0x0C) == 0x0C)
            ++rebootRequests;
        break;
    default:                            // E0h prefix and other keys
        break;
    }
    if (flags != R8(at))
        W8(at, flags);
}

}  // namespace bench
