// The platform layer: every port, far address and software interrupt that the
// programs touch goes through these few operations.  Far memory is reached
// through FS, loaded just for the access; nothing else in the programs uses FS
// or GS, and the interrupt frames hand FS back unchanged.
#pragma once

#include <stdint.h>

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

static inline uint8_t inb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "dN"(port));
    return v;
}

static inline void outb(uint8_t v, uint16_t port)
{
    asm volatile("outb %0, %1" : : "a"(v), "dN"(port));
}

static inline void set_fs(uint16_t seg)
{
    asm volatile("movw %0, %%fs" : : "rm"(seg));
}

static inline uint16_t ds()
{
    uint16_t seg;
    asm("movw %%ds, %0" : "=rm"(seg));
    return seg;
}

static inline uint16_t cs()
{
    uint16_t seg;
    asm("movw %%cs, %0" : "=rm"(seg));
    return seg;
}

static inline uint8_t rdfs8(uint16_t addr)
{
    uint8_t v;
    asm volatile("movb %%fs:%1, %0" : "=q"(v) : "m"(*(uint8_t*)(uintptr_t)addr));
    return v;
}

static inline uint16_t rdfs16(uint16_t addr)
{
    uint16_t v;
    asm volatile("movw %%fs:%1, %0" : "=r"(v) : "m"(*(uint16_t*)(uintptr_t)addr));
    return v;
}

static inline uint32_t rdfs32(uint16_t addr)
{
    uint32_t v;
    asm volatile("movl %%fs:%1, %0" : "=r"(v) : "m"(*(uint32_t*)(uintptr_t)addr));
    return v;
}

// The `n` bytes at FS:offset equal those at `near`; n is at least 1.  (ES
// is DS, and the direction flag is clear, in compiled code.)  The answer is
// the zero flag itself, so the caller branches on it directly.
static inline bool SameFarBytes(uint16_t offset, const void* near, uint16_t n)
{
    bool same;
    uint16_t di = (uint16_t)(uintptr_t)near;
    asm volatile("fs; repe; cmpsb"
                 : "=@ccz"(same), "+S"(offset), "+D"(di), "+c"(n) : : "memory");
    return same;
}

// The word at FS:(base + displacement) where the base is known only at run
// time: addressed through BX, a 16-bit address, not a 32-bit one.
static inline uint16_t rdfs16_indexed(uint16_t base, int8_t displacement)
{
    uint16_t v;
    asm volatile("movw %%fs:%c2(%w1), %0" : "=r"(v) : "b"(base), "i"(displacement));
    return v;
}

static inline void wrfs8(uint8_t v, uint16_t addr)
{
    asm volatile("movb %1, %%fs:%0" : "+m"(*(uint8_t*)(uintptr_t)addr) : "qi"(v));
}

static inline void wrfs16(uint16_t v, uint16_t addr)
{
    asm volatile("movw %1, %%fs:%0" : "+m"(*(uint16_t*)(uintptr_t)addr) : "ri"(v));
}

static inline void wrfs32(uint32_t v, uint16_t addr)
{
    asm volatile("movl %1, %%fs:%0" : "+m"(*(uint32_t*)(uintptr_t)addr) : "ri"(v));
}

static inline uint8_t ReadFar8(uint16_t seg, uint16_t off)
{
    set_fs(seg);
    return rdfs8(off);
}

static inline uint16_t ReadFar16(uint16_t seg, uint16_t off)
{
    set_fs(seg);
    return rdfs16(off);
}

static inline uint32_t ReadFar32(uint16_t seg, uint16_t off)
{
    set_fs(seg);
    return rdfs32(off);
}

static inline void WriteFar8(uint16_t seg, uint16_t off, uint8_t v)
{
    set_fs(seg);
    wrfs8(v, off);
}

static inline void WriteFar16(uint16_t seg, uint16_t off, uint16_t v)
{
    set_fs(seg);
    wrfs16(v, off);
}

// A near code address in this program, as a far pointer for SetVector.
static inline FarPointer CodeAddress(void (*handler)())
{
    return FarPointer{(uint16_t)(uintptr_t)handler, cs()};
}

// Register block for the DOS and BIOS doorways (doorway.S).  The layout is
// shared with the assembly: that of POPA and PUSHA, the flags in the slot
// of SP, then DS and ES.  16-bit registers only: no service that the
// programs call reads more.
struct Registers {
    uint16_t di;                                          // 0
    uint16_t si;                                          // 2
    uint16_t bp;                                          // 4
    uint16_t flags;                                       // 6
    union { uint16_t bx; struct { uint8_t bl, bh; }; };   // 8
    union { uint16_t dx; struct { uint8_t dl, dh; }; };   // 10
    union { uint16_t cx; struct { uint8_t cl, ch; }; };   // 12
    union { uint16_t ax; struct { uint8_t al, ah; }; };   // 14
    uint16_t ds;                                          // 16
    uint16_t es;                                          // 18
};

enum : uint16_t { CarryFlag = 0x0001 };

// Presets a block: DS and ES are ours; everything else zero.
static inline void InitRegisters(Registers& r)
{
    r = Registers{};
    r.ds = r.es = ds();
}

extern "C" void DosCall(Registers* r);    // INT 21h
extern "C" void VideoCall(Registers* r);  // INT 10h

// INT 21h with AX to DX as given, DS and ES ours, the rest zero; `r`
// holds the results afterwards.  Keeps start-up's call sites short.
void Dos(Registers& r, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// The one register block of the programs' start-up calls (dos.cpp): one
// static block costs less code and stack than a block in each caller.
extern "C" Registers Regs;
// Presets Regs as InitRegisters does, with AX to DX as given (doorway.S).
extern "C" void PresetRegs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
// The same with AX only: one value, in a register.
extern "C" void PresetAx(uint16_t ax);
// INT 21h through Regs as they stand.
extern "C" void DosRegs();
// INT 21h through Regs, preset so (CX and DX zero); the results are in
// Regs afterwards.  One or two values only: both go in registers, which
// keeps the many call sites short.
extern "C" void DosAx(uint16_t ax);
extern "C" void DosAxBx(uint16_t ax, uint16_t bx);
static inline Registers& Dos(uint16_t ax)
{
    DosAx(ax);
    return Regs;
}
static inline Registers& Dos(uint16_t ax, uint16_t bx)
{
    DosAxBx(ax, bx);
    return Regs;
}

// INT 16h function 02h straight from the timer tick: the doorway would cost
// several times the call itself.  The BIOS may enable interrupts in here,
// and it does not promise BX, CX and DX back, so they count as clobbered.
static inline uint8_t BiosShiftFlags()
{
    uint16_t ax = 0x0200, bx = 0, cx = 0, dx = 0;
    asm volatile("int $0x16" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
    return (uint8_t)ax;
}

// Enables interrupts and waits for the next one (foreground tools only).
static inline void WaitForInterrupt()
{
    asm volatile("sti; hlt" : : : "memory");
}
