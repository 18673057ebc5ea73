// Helpers for tests that run the built programs in the emulated PC.
#pragma once

#include "programs.h"

#include <bench/machine.h>

#include <algorithm>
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

// GLOW's resident image: code, the identification slot and the variables,
// all that its handler needs.  Only the shift flags it read and where it
// left the interrupted stack change from tick to tick; they read as zeros.
inline std::string GlowResidentImage(const bench::Machine& m, const Placement& at)
{
    uint32_t from = Linear(at.code, 0), to = Linear(at.data, at.Symbol("__stack_bottom"));
    std::string bytes = m.ReadBytes(from, to - from);
    for (auto [name, size] : {std::pair<const char*, int>{"ShiftFlags", 1}, {"InterruptedStack", 6}})
        bytes.replace(at.DataAddress(name) - from, size, size, '\0');
    return bytes;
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

// Each of the six with a command line that installs it.
struct Program {
    const char* name;
    const char* tail;
};

inline const Program Programs[] = {{"HUSHBOX", ""},   {"STAYUP", ""},     {"WALLDIAL", ""},
                                   {"GLOW", "c n s"}, {"NAGBELLS", "5"}, {"SANDGLAS", "5"}};

// The stack that start-up had: the program's own, from its top down to the
// end of the resident variables; the start-up part lies above it.
inline uint32_t StartUpStackRoom(const Placement& p)
{
    return (uint32_t)p.Symbol("__stack_top") - p.Symbol("__stack_bottom");
}

// What a resident program keeps, counted from its PSP: everything through
// the end of its stack, and none of the start-up part above it.
inline uint16_t ParagraphsThroughStack(const Placement& p)
{
    return (uint16_t)(p.data - p.psp + (p.Symbol("__stack_top") + 15) / 16);
}

// The block the header asks for, counted from the PSP: the image and the
// extra allocation, both counted in the file's header.
inline uint16_t LoadParagraphs(const std::string& program)
{
    std::string file = ReadBinary(ProgramPath(program));
    auto word = [&](size_t at) { return (uint16_t)((uint8_t)file[at] | (uint8_t)file[at + 1] << 8); };
    uint32_t imageBytes = word(4) * 512u - (word(2) ? 512u - word(2) : 0) - word(8) * 16u;
    return (uint16_t)(16 + (imageBytes + 15) / 16 + word(0x0A));
}

// The paragraphs of the environment the bench gives a program.
inline uint16_t EnvironmentParagraphs(const std::string& program)
{
    bench::Machine m;
    return m.Run(ProgramPath(program), "").environmentParagraphs;
}

// Takes every free block of conventional memory for a stand-in owner (DOS's
// own, 0008h) but one gap: room for an environment of
// `environmentParagraphs` with its header, then exactly `paragraphs`.  DOS
// gives the first free block that fits, so a program started next, whose
// environment has that size, gets a block of exactly `paragraphs`, with
// taken memory on both sides.
inline void LeaveOneGap(bench::Machine& m, uint16_t environmentParagraphs, uint16_t paragraphs)
{
    uint32_t gap = environmentParagraphs + 1u + paragraphs;
    bool left = false;
    for (const bench::ArenaEntry& b : m.Arena()) {
        if (b.owner != 0)
            continue;
        uint32_t at = Linear(b.segment, 0);
        if (!left && b.size >= gap) {
            left = true;
            if (b.size > gap) {
                uint32_t rest = Linear((uint16_t)(b.segment + 1 + gap), 0);
                m.WriteBytes(rest, std::string(16, '\0'));
                m.Write8(rest, (uint8_t)b.kind);
                m.Write16(rest + 1, 0x0008);
                m.Write16(rest + 3, (uint16_t)(b.size - gap - 1));
                m.Write8(at, 'M');
                m.Write16(at + 3, (uint16_t)gap);
            }
            continue;
        }
        m.Write16(at + 1, 0x0008);
    }
}

// Other programs' interrupt handlers that run while a program starts find
// at least this much of its stack below its own deepest use.
constexpr uint32_t StartUpHeadroom = 2048;

// Fills the program's stack area below its top with HLT bytes: whatever
// the resident part still needed from there is gone.
inline void WipeStackArea(bench::Machine& m, const Placement& p)
{
    uint16_t bottom = p.Symbol("__stack_bottom");
    uint16_t top = p.Symbol("__stack_top");
    m.WriteBytes(Linear(p.data, bottom), std::string(top - bottom, '\xF4'));
}

}  // namespace kit

// ---- checks shared by the hardening tests ------------------------------------

#include <algorithm>

namespace kit {

// A half-open range of linear addresses.
struct Span {
    uint32_t begin, end;
};

// The block a program got, from its arena header to its end, and the
// header of its environment block: DOS rewrites both headers when the
// program ends or goes resident.
inline std::vector<Span> ProgramSpans(const bench::Machine& m, uint16_t psp, uint16_t paragraphs)
{
    uint16_t environment = m.Read16(Linear(psp, 0x2C));
    return {{Linear((uint16_t)(psp - 1), 0), Linear(psp, 0) + paragraphs * 16u},
            {Linear((uint16_t)(environment - 1), 0), Linear(environment, 0)}};
}

// The same for a run: its block as large as it grew, and where it grew,
// the header of the free rest that DOS wrote after it; its environment as
// the loader gave it, and where the program freed it, the header of the
// free block that took it in.
inline std::vector<Span> ProgramSpans(const bench::Machine& m, const bench::RunResult& r)
{
    std::vector<Span> spans = {
        {Linear((uint16_t)(r.psp - 1), 0), Linear(r.psp, 0) + r.largestBlockParagraphs * 16u},
        {Linear((uint16_t)(r.environment - 1), 0), Linear(r.environment, 0)}};
    if (r.largestBlockParagraphs > r.blockParagraphs)
        spans[0].end += 16;
    for (const bench::ArenaEntry& b : m.Arena())
        if (b.owner == 0 && b.segment < r.environment && r.environment <= b.segment + b.size)
            spans.push_back({Linear(b.segment, 0), Linear(b.segment, 16)});
    return spans;
}

inline Span VectorSpan(uint8_t n)
{
    return {n * 4u, n * 4u + 4};
}

// Page 0 of the colour and of the monochrome text screen, and the BIOS
// cursor positions of all eight pages.
inline const Span ColourScreenSpan = {0xB8000, 0xB8000 + 4000};
inline const Span MonoScreenSpan = {0xB0000, 0xB0000 + 4000};
inline const Span CursorSpan = {0x450, 0x460};

// The first recorded write that lies outside every allowed span, as
// "begin-end", or an empty text when there is none.
inline std::string StrayWrite(const bench::Machine& m, std::vector<Span> allowed)
{
    std::sort(allowed.begin(), allowed.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (const bench::WriteRange& w : m.Writes()) {
        uint32_t at = w.begin;
        for (const Span& s : allowed)
            if (s.begin <= at && at < s.end)
                at = s.end;
        if (at < w.end) {
            char text[40];
            std::snprintf(text, sizeof text, "%05X-%05X", at, w.end);
            return text;
        }
    }
    return "";
}

inline bool SameBlocks(const std::vector<bench::ArenaEntry>& a, const std::vector<bench::ArenaEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].segment != b[i].segment || a[i].kind != b[i].kind || a[i].owner != b[i].owner ||
            a[i].size != b[i].size)
            return false;
    return true;
}

inline std::string DescribeBlocks(const std::vector<bench::ArenaEntry>& blocks)
{
    std::string s;
    for (const bench::ArenaEntry& b : blocks) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%04X %c owner %04X size %04X", s.empty() ? "" : "; ",
                      b.segment, b.kind, b.owner, b.size);
        s += text;
    }
    return s;
}

// A tail as C source would spell it, for messages.
inline std::string Printable(const std::string& bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            s += (char)c;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        }
    }
    return s;
}

// SecondsOfDay as the programs compute it from a BIOS tick count: one unit
// of the high word is an hour, the low word spread evenly over it.
inline int32_t SecondsAt(uint32_t count)
{
    return (int32_t)((count >> 16) % 24 * 3600 + (count & 0xFFFF) * 3600 / 65536);
}

// The first tick count (before the high word reaches 24) at which
// SecondsOfDay reads `seconds`.
inline uint32_t CountAt(int32_t seconds)
{
    uint32_t inHour = (uint32_t)seconds % 3600;
    return (uint32_t)seconds / 3600 << 16 | (inHour * 65536 + 3599) / 3600;
}

// HH:MM:SS, as the clock cells show it.
inline std::string Hms(int32_t seconds)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", (int)(seconds / 3600), (int)(seconds / 60 % 60),
                  (int)(seconds % 60));
    return s;
}

}  // namespace kit
