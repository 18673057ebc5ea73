// Other programs' handlers, as machine code in the emulated PC's low
// memory: neighbours that a resident program must live with.  Each lies
// in a place of its own below the shell's PSP.
#pragma once

#include "bench_helpers.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

// Another program's tick handler that saves every register on the
// interrupted stack before it calls the handler it found: 46 bytes with
// its frame.  Slot n at 0070h + 2n:0000, the saved vector at offset 18h.
inline void InstallSavingTickHandler(bench::Machine& m, int slot)
{
    const uint8_t code[] = {
        0x66, 0x60,                     // pushal
        0x1E, 0x06, 0x0F, 0xA0, 0x0F, 0xA8,   // push ds, es, fs, gs
        0x9C,                           // pushf
        0x2E, 0xFF, 0x1E, 0x18, 0x00,   // call far [cs:18h]
        0x0F, 0xA9, 0x0F, 0xA1, 0x07, 0x1F,   // pop gs, fs, es, ds
        0x66, 0x61,                     // popal
        0xCF,                           // iret
    };
    uint16_t segment = (uint16_t)(0x70 + 2 * slot);
    m.WriteBytes(Linear(segment, 0), std::string((const char*)code, sizeof code));
    bench::FarPtr old = m.Vector(0x1C);
    m.Write16(Linear(segment, 0x18), old.offset);
    m.Write16(Linear(segment, 0x1A), old.segment);
    m.SetVectorRaw(0x1C, {0x0000, segment});
}

// Interrupts are enabled while a program starts, and the timer goes on
// ticking through every tick handler already resident, on the starting
// program's stack.  These hooks on INT 21h and INT 10h take such a tick at
// each call, at exactly the stack position of the call (the frame the call
// pushed is set aside meanwhile), as IRQ 0 does when it arrives on the call
// instruction, if the caller had interrupts enabled; then the call goes on
// to the service.  Code at 0050:0000 and 0050:0050, saved words after each.
// `evenWithInterruptsOff`: the tick comes whatever the caller's flags, as
// with a DOS that enables interrupts inside its calls while it is still on
// the caller's stack (FreeDOS does so).
inline void TickAtEveryCall(bench::Machine& m, bool evenWithInterruptsOff = false)
{
    struct Hook {
        uint8_t vector;
        uint16_t at;
    };
    for (Hook h : {Hook{0x21, 0x00}, Hook{0x10, 0x50}}) {
        uint8_t frame = (uint8_t)(h.at + 0x40), timer = (uint8_t)(h.at + 0x48),
                service = (uint8_t)(h.at + 0x4C);
        const uint8_t code[] = {
            0x2E, 0x8F, 0x06, frame, 0x00,                  // pop word [cs:frame]      IP
            0x2E, 0x8F, 0x06, (uint8_t)(frame + 2), 0x00,   // pop word [cs:frame+2]    CS
            0x2E, 0x8F, 0x06, (uint8_t)(frame + 4), 0x00,   // pop word [cs:frame+4]    FLAGS
            0x2E, 0xF6, 0x06, (uint8_t)(frame + 5), 0x00, 0x02,   // test byte [cs:frame+5], 2   IF
            0x74, (uint8_t)(evenWithInterruptsOff ? 0 : 6),  // jz no_tick (jz +0: the tick comes anyway)
            0x9C,                                           // pushf
            0x2E, 0xFF, 0x1E, timer, 0x00,                  // call far [cs:timer]      IRQ 0
            0x2E, 0xFF, 0x36, (uint8_t)(frame + 4), 0x00,   // no_tick: push word [cs:frame+4]
            0x2E, 0xFF, 0x36, (uint8_t)(frame + 2), 0x00,   // push word [cs:frame+2]
            0x2E, 0xFF, 0x36, frame, 0x00,                  // push word [cs:frame]
            0x2E, 0xFF, 0x2E, service, 0x00,                // jmp far [cs:service]
        };
        static_assert(sizeof code <= 0x40, "the code runs into its saved words");
        uint32_t base = 0x500 + h.at;
        m.WriteBytes(base, std::string((const char*)code, sizeof code));
        bench::FarPtr irq0 = m.Vector(0x08), old = m.Vector(h.vector);
        m.Write16(base + 0x48, irq0.offset);
        m.Write16(base + 0x4A, irq0.segment);
        m.Write16(base + 0x4C, old.offset);
        m.Write16(base + 0x4E, old.segment);
        m.SetVectorRaw(h.vector, {h.at, 0x0050});
    }
}

// A careless tick handler of another program, installed first: it loads
// its own values into every register it may change (all but SS and SP),
// sets the direction and carry flags and returns.  Code at 0068:0000.
constexpr uint32_t CarelessValue = 0xBADC0DE5;
constexpr uint16_t CarelessSegment = 0x0BAD;

inline void InstallCarelessTickHandler(bench::Machine& m)
{
    std::string code;
    for (uint8_t sreg : {0xD8, 0xC0, 0xE0, 0xE8})   // mov ds/es/fs/gs, ax
        code += std::string("\xB8\xAD\x0B\x8E", 4) + (char)sreg;
    for (uint8_t op : {0xB8, 0xBB, 0xB9, 0xBA, 0xBE, 0xBF, 0xBD}) {   // mov e?x, value
        code += '\x66';
        code += (char)op;
        for (int i = 0; i < 4; ++i)
            code += (char)(CarelessValue >> (8 * i));
    }
    code += "\xFD\xF9\xCF";   // std; stc; iret
    m.WriteBytes(Linear(0x0068, 0), code);
    m.SetVectorRaw(0x1C, {0x0000, 0x0068});
}

// A tick handler of another program that uses 2,048 bytes of whatever
// stack it finds, its frame included, and fills them with HLT bytes, so
// that anything it reaches shows; then it jumps on to the handler it
// found.  The bench's foreground stack has only about 1 KiB, so there it
// only passes the tick on: the test is what it does on a program's stacks.
// Code at 0060:0000, the saved vector at 40h, the stack it spares at 44h.
constexpr uint32_t HungryBytes = 2048;

inline void InstallHungryTickHandler(bench::Machine& m)
{
    const uint16_t fill = HungryBytes - 6 - 8;   // less its frame and its four words
    const uint8_t code[] = {
        0x50, 0x51, 0x57, 0x06,                     // push ax, cx, di, es
        0x8C, 0xD0,                                 // mov ax, ss
        0x2E, 0x3B, 0x06, 0x44, 0x00,               // cmp ax, [cs:44h]
        0x74, 0x15,                                 // je pass
        0x8E, 0xC0,                                 // mov es, ax
        0x81, 0xEC, (uint8_t)fill, (uint8_t)(fill >> 8),          // sub sp, fill
        0x89, 0xE7,                                 // mov di, sp
        0xB9, (uint8_t)(fill / 2), (uint8_t)(fill / 2 >> 8),      // mov cx, fill / 2
        0xB8, 0xF4, 0xF4,                           // mov ax, F4F4h
        0xFC, 0xF3, 0xAB,                           // cld; rep stosw
        0x81, 0xC4, (uint8_t)fill, (uint8_t)(fill >> 8),          // add sp, fill
        0x07, 0x5F, 0x59, 0x58,                     // pass: pop es, di, cx, ax
        0x2E, 0xFF, 0x2E, 0x40, 0x00,               // jmp far [cs:40h]
    };
    static_assert(sizeof code <= 0x40, "the code runs into its saved words");
    m.WriteBytes(Linear(0x0060, 0), std::string((const char*)code, sizeof code));
    bench::FarPtr old = m.Vector(0x1C);
    m.Write16(Linear(0x0060, 0x40), old.offset);
    m.Write16(Linear(0x0060, 0x42), old.segment);
    m.Write16(Linear(0x0060, 0x44), (uint16_t)(m.Arena().front().segment + 1));
    m.SetVectorRaw(0x1C, {0x0000, 0x0060});
}

// A tick handler of another program that enables interrupts and calls the
// BIOS (INT 16h, the shift flags) before it passes the tick on: with
// MachineOptions::tickInsideKeyboardService another tick comes in there,
// on whatever stack the outer one found, and runs the whole chain again;
// a flag keeps that nested tick from calling the BIOS once more.  Code at
// 005C:0000, its flag at 28h, the saved vector at 2Ch.
inline void InstallInterruptEnablingTickHandler(bench::Machine& m)
{
    const uint8_t code[] = {
        0x2E, 0x80, 0x3E, 0x28, 0x00, 0x00,   // cmp byte [cs:28h], 0
        0x75, 0x14,                           // jne pass
        0x2E, 0xC6, 0x06, 0x28, 0x00, 0x01,   // mov byte [cs:28h], 1
        0xFB,                                 // sti
        0x50,                                 // push ax
        0xB4, 0x02,                           // mov ah, 2
        0xCD, 0x16,                           // int 16h
        0x58,                                 // pop ax
        0xFA,                                 // cli
        0x2E, 0xC6, 0x06, 0x28, 0x00, 0x00,   // mov byte [cs:28h], 0
        0x2E, 0xFF, 0x2E, 0x2C, 0x00,         // pass: jmp far [cs:2Ch]
    };
    static_assert(sizeof code <= 0x28, "the code runs into its flag");
    m.WriteBytes(Linear(0x005C, 0), std::string((const char*)code, sizeof code));
    m.Write8(Linear(0x005C, 0x28), 0);
    bench::FarPtr old = m.Vector(0x1C);
    m.Write16(Linear(0x005C, 0x2C), old.offset);
    m.Write16(Linear(0x005C, 0x2E), old.segment);
    m.SetVectorRaw(0x1C, {0x0000, 0x005C});
}

// A timer interrupt handler of another program that acknowledges the
// interrupt controller before it passes the tick on, as timer-driven
// programs do: from then on another IRQ 0 may come in while the rest of
// the chain runs.  Code at 0050:00C0, the saved vector at 0050:00D0.
inline void InstallEarlyAcknowledgingTimer(bench::Machine& m)
{
    const uint8_t code[] = {
        0x50,                           // push ax
        0xB0, 0x20,                     // mov al, 20h
        0xE6, 0x20,                     // out 20h, al      end of interrupt, now
        0x58,                           // pop ax
        0x2E, 0xFF, 0x2E, 0xD0, 0x00,   // jmp far [cs:D0h]
    };
    m.WriteBytes(0x5C0, std::string((const char*)code, sizeof code));
    bench::FarPtr old = m.Vector(0x08);
    m.Write16(0x5D0, old.offset);
    m.Write16(0x5D2, old.segment);
    m.SetVectorRaw(0x08, {0x00C0, 0x0050});
}

// A timer interrupt handler that runs the rest of the chain on a stack of
// its own, as a BIOS may run INT 1Ch, or as DOS's stacks for hardware
// interrupts do: it switches to the next of its stacks, 256 bytes apart
// from 0060:0200 down (one per nesting level, two levels), calls the
// handler it found as an interrupt would and switches back.  Code at
// 0050:0000, its words from 0050:00A0.
constexpr uint32_t OwnStacksBottom = 0x600, OwnStacksTop = 0x800;

inline void InstallStackSwitchingTimer(bench::Machine& m)
{
    const uint8_t code[] = {
        0x2E, 0x89, 0x26, 0xA0, 0x00,               // mov [cs:A0h], sp
        0x2E, 0x8C, 0x16, 0xA2, 0x00,               // mov [cs:A2h], ss
        0x2E, 0x8E, 0x16, 0xA4, 0x00,               // mov ss, [cs:A4h]
        0x2E, 0x8B, 0x26, 0xA6, 0x00,               // mov sp, [cs:A6h]
        0x2E, 0xFF, 0x36, 0xA2, 0x00,               // push word [cs:A2h]
        0x2E, 0xFF, 0x36, 0xA0, 0x00,               // push word [cs:A0h]
        0x2E, 0x81, 0x2E, 0xA6, 0x00, 0x00, 0x01,   // sub word [cs:A6h], 100h   the next level's
        0x9C,                                       // pushf
        0x2E, 0xFF, 0x1E, 0xA8, 0x00,               // call far [cs:A8h]
        0xFA,                                       // cli
        0x2E, 0x81, 0x06, 0xA6, 0x00, 0x00, 0x01,   // add word [cs:A6h], 100h
        0x2E, 0x8F, 0x06, 0xA0, 0x00,               // pop word [cs:A0h]
        0x2E, 0x8F, 0x06, 0xA2, 0x00,               // pop word [cs:A2h]
        0x2E, 0x8E, 0x16, 0xA2, 0x00,               // mov ss, [cs:A2h]
        0x2E, 0x8B, 0x26, 0xA0, 0x00,               // mov sp, [cs:A0h]
        0xCF,                                       // iret
    };
    static_assert(sizeof code <= 0xA0, "the code runs into its words");
    m.WriteBytes(0x500, std::string((const char*)code, sizeof code));
    m.WriteBytes(OwnStacksBottom, std::string(OwnStacksTop - OwnStacksBottom, '\0'));
    bench::FarPtr old = m.Vector(0x08);
    m.Write16(0x5A4, OwnStacksBottom >> 4);
    m.Write16(0x5A6, OwnStacksTop - OwnStacksBottom);
    m.Write16(0x5A8, old.offset);
    m.Write16(0x5AA, old.segment);
    m.SetVectorRaw(0x08, {0x0000, 0x0050});
}

// Another program's video hook that notes INT 10h calls with AX, BX, CX and
// DX, then goes on to the BIOS: every call, or those of one function only.
// Room for 46 notes.  Code at 0060:0000, the saved vector at 0060:007C, the
// count of bytes noted at 0060:0080, the notes after it, up to DOS's data
// at 0080:0000: over the saving tick handlers' slots, so not together with
// them.
struct VideoCall {
    uint16_t ax, bx, cx, dx;
};

constexpr uint32_t VideoHook = 0x600;

inline void WatchVideoCalls(bench::Machine& m, std::optional<uint8_t> onlyFunction = std::nullopt)
{
    std::string code;
    if (onlyFunction)   // cmp ah, function; jne bios
        code += std::string{'\x80', '\xFC', (char)*onlyFunction, '\x75', '\x2E'};
    const uint8_t note[] = {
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
    static_assert(sizeof note == 0x2E + 5, "the jumps land on the pop and on the far jump");
    code += std::string((const char*)note, sizeof note);
    m.WriteBytes(VideoHook, code);
    bench::FarPtr bios = m.Vector(0x10);
    m.Write16(VideoHook + 0x7C, bios.offset);
    m.Write16(VideoHook + 0x7E, bios.segment);
    m.Write16(VideoHook + 0x80, 0);
    m.SetVectorRaw(0x10, {0x0000, 0x0060});
}

inline std::vector<VideoCall> NotedVideoCalls(const bench::Machine& m)
{
    std::vector<VideoCall> calls;
    for (uint16_t at = 0; at < m.Read16(VideoHook + 0x80); at += 8)
        calls.push_back({m.Read16(VideoHook + 0x82 + at), m.Read16(VideoHook + 0x88 + at),
                         m.Read16(VideoHook + 0x84 + at), m.Read16(VideoHook + 0x86 + at)});
    return calls;
}

}  // namespace kit
