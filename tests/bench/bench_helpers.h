// Helpers for tests that run the built programs in the emulated PC.
#pragma once

#include "programs.h"

#include <bench/machine.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline bool operator==(const FarPtr& a, const FarPtr& b)
{
    return a.offset == b.offset && a.segment == b.segment;
}

inline std::ostream& operator<<(std::ostream& out, const FarPtr& p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return out << text;
}

}  // namespace bench

namespace kit {

inline uint32_t Linear(uint16_t segment, uint16_t offset)
{
    return (uint32_t)segment * 16 + offset;
}

// Where a program that went resident (or is running) lies in memory.
struct Placement {
    std::string program;
    uint16_t psp = 0;
    uint16_t code = 0;   // CS
    uint16_t data = 0;   // DS = SS

    uint16_t Symbol(const std::string& name) const
    {
        kit::Symbol s = FindSymbol(program, name);
        if (!s.found)
            throw std::runtime_error(program + " has no symbol " + name);
        return (uint16_t)s.value;
    }
    uint32_t CodeAddress(const std::string& name) const { return Linear(code, Symbol(name)); }
    uint32_t DataAddress(const std::string& name) const { return Linear(data, Symbol(name)); }
    bench::FarPtr Handler(const std::string& name) const { return {Symbol(name), code}; }
};

inline Placement Place(const std::string& program, uint16_t psp)
{
    Placement p;
    p.program = program;
    p.psp = psp;
    p.code = (uint16_t)(psp + 0x10);
    p.data = (uint16_t)(p.code + CodeParagraphs(program));
    return p;
}

inline bench::FarPtr ReadFarPointer(const bench::Machine& m, uint32_t linear)
{
    return {m.Read16(linear), m.Read16(linear + 2)};
}

// The text rows of the screen as a user reads them, trailing blanks cut.
inline std::string Row(const bench::Machine& m, int row)
{
    std::string s = m.ScreenRow(row);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0))
        s.pop_back();
    return s;
}

inline std::vector<std::string> Rows(const bench::Machine& m, int first, int last)
{
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r)
        rows.push_back(Row(m, r));
    return rows;
}

// Register contents an interrupted program might have: anything, with
// interrupts enabled (or no hardware interrupt would come) and no trap.
inline bench::Registers RandomRegisters(std::mt19937& rng)
{
    std::uniform_int_distribution<uint32_t> any;
    bench::Registers r;
    r.eax = any(rng);
    r.ebx = any(rng);
    r.ecx = any(rng);
    r.edx = any(rng);
    r.esi = any(rng);
    r.edi = any(rng);
    r.ebp = any(rng);
    r.ds = (uint16_t)any(rng);
    r.es = (uint16_t)any(rng);
    r.fs = (uint16_t)any(rng);
    r.gs = (uint16_t)any(rng);
    r.flags = (uint16_t)((any(rng) & 0x0CD5) | 0x0202);
    return r;
}

// Fills the program's stack area below its top with HLT bytes: whatever
// the resident part still needed from there is gone.
inline void WipeStackArea(bench::Machine& m, const Placement& p)
{
    uint16_t bottom = p.Symbol("__stack_bottom");
    uint16_t top = p.Symbol("__stack_top");
    m.WriteBytes(Linear(p.data, bottom), std::string(top - bottom, '\xF4'));
}

}  // namespace kit
