// GLOW in the emulated PC: the chosen lock letters in row 1, columns 78 to
// 80, on every tick; its usage, refusals and write failures.
#include "bench/machine.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>

using bench::Machine;
using End = bench::RunResult::End;

namespace {

const std::string Preamble = kit::StdoutPreamble("GLOW display");
const std::string Installed = Preamble + "The glow display has now been installed in memory.\r\n";
const std::string Usage = Preamble +
                          "Usage: GLOW c n s\r\n"
                          "            \xB3 \xB3 \xC0\xC4 display Scroll lock status\r\n"
                          "            \xB3 \xC0\xC4 display Numlock status\r\n"
                          "            \xC0\xC4 display Capslock status\r\n";
const std::string Refusal =
    "\aGLOW display has already been installed.\r\n" + kit::RemovalHint + "\r\n";

enum : uint8_t { Scroll = 0x10, Num = 0x20, Caps = 0x40 };

// Columns 78 to 80 as character and attribute pairs, e.g. "s02 N4A c02".
std::string Cells(const Machine& m)
{
    std::string s;
    for (int column = 78; column <= 80; ++column) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%c%02X", column > 78 ? " " : "", m.ScreenChar(column, 1),
                      m.ScreenAttr(column, 1));
        s += cell;
    }
    return s;
}

// What the foreground program left there: GLOW must not touch the cells of
// letters that were not chosen.
void FillCorner(Machine& m)
{
    m.WriteBytes(0xB8000 + 154, "x\x17x\x17x\x17");
}

struct LockCase {
    const char* tail;
    uint8_t flags;
    const char* cells;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02Xh", c.flags);
    *os << "tail [";
    for (const char* p = c.tail; *p; ++p)
        *os << (*p == '\t' ? "\\t" : std::string(1, *p));
    *os << "] flags " << flags;
}

class GlowLetters : public ::testing::TestWithParam<LockCase> {};

TEST_P(GlowLetters, ShowsTheChosenLocks)
{
    const LockCase& c = GetParam();
    Machine m;
    bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), c.tail);
    ASSERT_EQ(r.end, End::Resident) << r.fault;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Installed);
    FillCorner(m);
    m.SetShiftFlags(c.flags);
    m.Tick();
    EXPECT_EQ(Cells(m), c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, GlowLetters,
    ::testing::Values(
        LockCase{" c n s", 0, "s02 n02 c02"},
        LockCase{" c n s", Scroll | Num | Caps, "S4A N4A C4A"},
        LockCase{" s n c", Caps, "s02 n02 C4A"},
        LockCase{" c c n s", Num, "s02 N4A c02"},
        LockCase{" c", Caps, "x17 x17 C4A"},
        LockCase{" c", 0, "x17 x17 c02"},
        LockCase{" x c", Scroll | Num, "x17 x17 c02"},
        LockCase{" n", Num, "x17 N4A x17"},
        LockCase{"\tn\t", 0, "x17 n02 x17"},
        LockCase{" s", Scroll, "S4A x17 x17"},
        LockCase{" s /c n", Scroll, "S4A n02 x17"},
        // Only bits 4 to 6 count: Ctrl, Alt, Shift and Insert change nothing.
        LockCase{" c n s", 0x8F, "s02 n02 c02"},
        LockCase{" c n s", 0x8F | Scroll, "S4A n02 c02"}));

TEST(Glow, ShowsALockChangeAtTheNextTick)
{
    Machine m;
    ASSERT_EQ(m.Run(kit::ProgramPath("GLOW"), " c n s").end, End::Resident);
    m.SetShiftFlags(Caps);
    m.Tick();
    EXPECT_EQ(Cells(m), "s02 n02 C4A");
    m.SetShiftFlags(0);
    EXPECT_EQ(Cells(m), "s02 n02 C4A") << "nothing changes between ticks";
    m.Tick();
    EXPECT_EQ(Cells(m), "s02 n02 c02");
    m.SetShiftFlags(Num | Scroll);
    FillCorner(m);   // the foreground wrote over them meanwhile
    m.Tick();
    EXPECT_EQ(Cells(m), "S4A N4A c02");
}

// No word that is exactly c, n or s: the usage after the banner, the contact
// line and the empty line; nothing stays and INT 1Ch is untouched.
TEST(Glow, UsageWhenNoLetterIsChosen)
{
    for (const char* tail : {"", "   \t ", " C", " cns", " -c", " /c", " N S", " x y z"}) {
        SCOPED_TRACE(std::string("tail \"") + tail + "\"");
        Machine m;
        bench::FarPtr before = m.Vector(0x1C);
        bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), tail);
        EXPECT_EQ(r.end, End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Usage);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(m.Vector(0x1C).segment, before.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, before.offset);
    }
}

// A second start is refused before its parameters are looked at; the
// first copy keeps its own choice.
TEST(Glow, SecondStartIsRefusedWhateverItsParameters)
{
    Machine m;
    ASSERT_EQ(m.Run(kit::ProgramPath("GLOW"), " n").end, End::Resident);
    bench::FarPtr hooked = m.Vector(0x1C);
    for (const char* tail : {"", " c n s", " x"}) {
        SCOPED_TRACE(std::string("tail \"") + tail + "\"");
        bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), tail);
        EXPECT_EQ(r.end, End::Exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Refusal);
        EXPECT_EQ(m.Vector(0x1C).segment, hooked.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, hooked.offset);
    }
    FillCorner(m);
    m.SetShiftFlags(Num);
    m.Tick();
    EXPECT_EQ(Cells(m), "x17 N4A x17");
}

// Each write fails in turn, with the kinds of failure taking turns, both on
// the way to going resident and on the way to the usage.
TEST(GlowWriteFault, EndsWithTheErrorBeforeHooking)
{
    struct Path {
        const char* tail;
        const std::string& out;
        End end;
    };
    for (const Path& path : {Path{" c", Installed, End::Resident}, Path{"", Usage, End::Exited}}) {
        int nth = 1;
        for (;; ++nth) {
            ASSERT_LT(nth, 200);
            SCOPED_TRACE(std::string("tail \"") + path.tail + "\", write " + std::to_string(nth));
            Machine m;
            bench::FarPtr before = m.Vector(0x1C);
            int code = nth % 3 == 0 ? 101 : nth % 3 == 1 ? 6 : 5;
            if (code == 101)
                m.ShortWrite(nth);
            else
                m.FailWrite(nth, (uint16_t)code);
            bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), path.tail);
            if (r.exitCode == 0 && r.end == path.end) {
                EXPECT_EQ(r.out, path.out);
                break;
            }
            EXPECT_EQ(r.end, End::Exited) << r.fault;
            EXPECT_EQ(r.exitCode, code);
            EXPECT_EQ(r.err, "I/O error " + std::to_string(code) + " writing standard output\r\n");
            EXPECT_EQ(path.out.rfind(r.out, 0), 0u) << "only what came before the failure";
            EXPECT_LT(r.out.size(), path.out.size());
            EXPECT_EQ(m.Vector(0x1C).segment, before.segment);
            EXPECT_EQ(m.Vector(0x1C).offset, before.offset);
        }
        EXPECT_GT(nth, 6) << "the messages take several writes";
    }
}

bench::Registers RandomRegisters(std::mt19937& random)
{
    bench::Registers regs;
    regs.eax = random(), regs.ebx = random(), regs.ecx = random(), regs.edx = random();
    regs.esi = random(), regs.edi = random(), regs.ebp = random();
    regs.ds = (uint16_t)random(), regs.es = (uint16_t)random();
    regs.fs = (uint16_t)random(), regs.gs = (uint16_t)random();
    regs.flags = (uint16_t)(0x0202 | (random() & 0x0CD5));
    return regs;
}

// Every register of the interrupted program comes back; the cost of each
// path through the tick is printed for the record.
TEST(Glow, TickPreservesEveryRegister)
{
    struct Path {
        const char* tail;
        uint8_t flags;
        const char* name;
    };
    std::mt19937 random(1992);
    for (const Path& p : {Path{" c n s", Scroll | Num | Caps, "three letters, locks on"},
                          Path{" c n s", 0, "three letters, locks off"},
                          Path{" c", Caps, "one letter"}}) {
        SCOPED_TRACE(p.name);
        Machine m;
        ASSERT_EQ(m.Run(kit::ProgramPath("GLOW"), p.tail).end, End::Resident);
        m.SetShiftFlags(p.flags);
        bench::Delivery d;
        for (int i = 0; i < 10; ++i) {
            m.SetForegroundRegisters(RandomRegisters(random));
            d = m.Tick();
            ASSERT_TRUE(d.completed) << d.problem;
            EXPECT_TRUE(d.registersPreserved) << d.differences;
        }
        std::printf("GLOW tick, %s: %llu instructions (%llu in the program), %u bytes of the "
                    "interrupted stack\n",
                    p.name, (unsigned long long)d.instructions,
                    (unsigned long long)d.programInstructions, d.stackBytes);
    }
}

// A BIOS may enable interrupts inside INT 16h.  A tick that comes in there
// finds the work busy: it only passes the tick on, and the outer tick goes
// on undisturbed.
TEST(Glow, TickInsideTheKeyboardServiceOnlyChains)
{
    bench::MachineOptions options;
    options.tickInsideKeyboardService = true;
    Machine m(options);
    m.InstallForeignTickHandler(7);
    ASSERT_EQ(m.Run(kit::ProgramPath("GLOW"), " s n c").end, End::Resident);
    std::mt19937 random(7);
    for (uint8_t flags : {uint8_t(Caps | Scroll), uint8_t(Num), uint8_t(0)}) {
        SCOPED_TRACE((int)flags);
        FillCorner(m);
        m.SetShiftFlags(flags);
        m.SetForegroundRegisters(RandomRegisters(random));
        int nestedBefore = m.NestedTicks();
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(m.NestedTicks(), nestedBefore + 1);
        // The foreign handler saw both ticks: the nested one and the outer.
        int foreign = 0;
        for (uint32_t entry : m.TickTrace())
            foreign += entry == 7;
        EXPECT_EQ(foreign, 2);
        std::string expected = std::string(flags & Scroll ? "S4A" : "s02") +
                               (flags & Num ? " N4A" : " n02") + (flags & Caps ? " C4A" : " c02");
        EXPECT_EQ(Cells(m), expected);
        if (flags == 0)
            std::printf("GLOW tick with a nested tick: %llu instructions, %u bytes of the "
                        "interrupted stack\n",
                        (unsigned long long)d.instructions, d.stackBytes);
    }
}

}  // namespace
