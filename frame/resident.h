// What every program keeps resident: its identity, its PSP, the vectors it
// took over, and the way it goes resident.
#pragma once

#include "pc.h"
#include "text.h"

// The identification text: length byte, characters, zeros to the end of the
// 256-byte slot at offset 0 of the data segment.  A later start finds a
// resident copy by this text at the same place in the copy's memory.  The
// program gives the length and the characters; the link lays out the slot
// (frame/dos.ld.S) and names it IdString.
#define DEFINE_ID_STRING(text)                                              \
    __attribute__((section(".idstring"), used))                             \
    static const struct { uint8_t length; char chars[sizeof(text)]; }      \
        IdStringText = {sizeof(text) - 1, text}

extern "C" const Text IdString;
extern "C" uint16_t PspSegment;   // recorded by the start-up code
extern "C" FarPointer OldInt1B;
extern "C" FarPointer OldInt1C;
extern "C" FarPointer OldInt09;

extern "C" void TickHandler();    // INT 1Ch: the program's per-tick work
extern "C" void BreakStub();      // INT 1Bh: does nothing

// Saves the vector into `saved` immediately before pointing it at `handler`.
void HookVector(uint8_t vector, FarPointer& saved, void (*handler)());

// The paragraphs a resident program keeps, counted from the PSP: through
// the end of its stack; the start-up part above it goes back to DOS
// (frame/dos.ld.S).
extern "C" char __resident_paras[];
inline uint16_t ParagraphsThroughStack() { return (uint16_t)(uintptr_t)__resident_paras; }

// Frees the program's copy of the environment: nothing reads it once the
// program is resident.
void FreeEnvironment();

// Frees the environment, keeps the program through the end of its stack
// and ends with `code`.
[[noreturn]] void GoResident(uint8_t code);

// The last hook and going resident in one step.  Start-up's frames lie in
// memory that the handlers use as their stack once a tick can arrive, so
// nothing may return into them after the timer vector is hooked.
[[noreturn]] void HookVectorAndGoResident(uint8_t vector, FarPointer& saved,
                                          void (*handler)(), uint8_t code);

// entry.S: sets the vector (AX for function 25h in the low half of `dosAx`)
// to CS:handler and keeps `paragraphs` (AX for function 31h in the high
// half), on a stack of its own.
extern "C" [[noreturn]] void SetVectorAndStayResident(uint32_t dosAx, uint16_t handler,
                                                      uint16_t paragraphs);
