// WALLDIAL in the emulated PC: the time of day in row 1, columns 73 to 80,
// black on red, rewritten on every tick; its start-up messages and their
// failures.
#include "bench/machine.h"
#include "bench_helpers.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using bench::Machine;
using End = bench::RunResult::End;

namespace {

const std::string Installed =
    kit::StdoutPreamble("WALLDIAL") + "The resident clock has now been installed in memory.\r\n";

constexpr uint32_t Count(uint32_t high, uint32_t low) { return high << 16 | low; }
constexpr uint32_t BiosDay = 0x1800B0;   // the BIOS starts afresh at this count

std::string Clock(const Machine& m)
{
    std::string s;
    for (int column = 73; column <= 80; ++column)
        s += (char)m.ScreenChar(column, 1);
    return s;
}

// The clock text, or a note of the first cell that is not black on red.
std::string ClockInColour(const Machine& m)
{
    for (int column = 73; column <= 80; ++column)
        if (m.ScreenAttr(column, 1) != 0x40) {
            char note[40];
            std::snprintf(note, sizeof note, "attribute %02X at column %d", m.ScreenAttr(column, 1),
                          column);
            return note;
        }
    return Clock(m);
}

class Walldial : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench::RunResult r = m.Run(kit::ProgramPath("WALLDIAL"));
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        ASSERT_EQ(r.exitCode, 0);
        first = r;
    }
    Machine m;
    bench::RunResult first;
};

TEST_F(Walldial, InstallsWithBannerAndMessage)
{
    EXPECT_EQ(first.out, Installed);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.keptParagraphs, kit::ParagraphsThroughStack(kit::Place("WALLDIAL", first.psp)));
    EXPECT_EQ(first.blockParagraphs, kit::LoadParagraphs("WALLDIAL"));
    bench::FarPtr v = m.Vector(0x1C);
    EXPECT_EQ(v.segment, first.psp + 0x10) << "INT 1Ch points into the program's code";
}

// The work comes first; then the tick goes on to the handler that was there
// before, and comes back to finish.
TEST(WalldialChain, PassesEveryTickToThePreviousHandler)
{
    Machine m;
    m.InstallForeignTickHandler(3);
    bench::RunResult r = m.Run(kit::ProgramPath("WALLDIAL"));
    ASSERT_EQ(r.end, End::Resident);
    uint32_t code = r.psp + 0x10u;
    for (int i = 0; i < 3; ++i) {
        m.Tick();
        EXPECT_EQ(m.TickTrace(), (std::vector<uint32_t>{code, 3, code}));
    }
}

TEST_F(Walldial, NoonShowsExactCells)
{
    m.TickAt(Count(12, 0));
    const uint8_t expected[16] = {0x31, 0x40, 0x32, 0x40, 0x3A, 0x40, 0x30, 0x40,
                                  0x30, 0x40, 0x3A, 0x40, 0x30, 0x40, 0x30, 0x40};
    EXPECT_EQ(m.ReadBytes(0xB8000 + 144, 16), std::string((const char*)expected, 16));
}

// Around midnight the clock falls back to 00:00:00 twice: when the high word
// reaches 24, and when the BIOS starts its count afresh some ten seconds later.
TEST_F(Walldial, MidnightFallsBackTwice)
{
    m.TickAt(Count(23, 65535));
    EXPECT_EQ(ClockInColour(m), "23:59:59");
    m.TickAt(Count(24, 0));
    EXPECT_EQ(ClockInColour(m), "00:00:00");
    std::vector<std::string> shown;
    while (m.TickCount() != 0 && m.TickCount() < BiosDay) {
        m.Tick();
        if (shown.empty() || shown.back() != Clock(m))
            shown.push_back(Clock(m));
    }
    EXPECT_EQ(m.TickCount(), 0u) << "the BIOS rolled the day over";
    const std::vector<std::string> expected = {"00:00:00", "00:00:01", "00:00:02", "00:00:03",
                                               "00:00:04", "00:00:05", "00:00:06", "00:00:07",
                                               "00:00:08", "00:00:09", "00:00:00"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(ClockInColour(m), "00:00:00");
}

// The count for a true time of day: 1,573,040 ticks make a day.  One unit
// of the high word counts as an hour, so late in the day the clock is nine
// seconds ahead.
TEST_F(Walldial, RunsAheadOfTheTrueTime)
{
    auto trueCount = [](uint32_t seconds) { return (uint32_t)((uint64_t)seconds * BiosDay / 86400); };
    m.TickAt(trueCount(12 * 3600));
    EXPECT_EQ(Clock(m), "12:00:04");
    m.TickAt(trueCount(86390));
    EXPECT_EQ(Clock(m), "23:59:59");
}

// Whatever the foreground program writes there, the next tick puts the
// clock back, and the cells either side are never touched.
TEST_F(Walldial, RewritesItsCellsOnEveryTick)
{
    m.WriteBytes(0xB8000 + 142, std::string(20, '\x5A'));   // columns 72 to 81
    m.TickAt(Count(5, 0));
    EXPECT_EQ(ClockInColour(m), "05:00:00");
    EXPECT_EQ(m.ReadBytes(0xB8000 + 142, 2), "\x5A\x5A");
    EXPECT_EQ(m.ReadBytes(0xB8000 + 160, 2), "\x5A\x5A");
    m.WriteBytes(0xB8000 + 144, std::string(16, '\0'));
    m.Tick();
    EXPECT_EQ(ClockInColour(m), "05:00:00");
}

TEST_F(Walldial, SecondStartWritesOnlyTheRefusal)
{
    bench::FarPtr before = m.Vector(0x1C);
    auto arena = m.Arena().size();
    bench::RunResult r = m.Run(kit::ProgramPath("WALLDIAL"), " 10 /d");
    EXPECT_EQ(r.end, End::Exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\aWALLDIAL has already been installed.\r\n" + kit::RemovalHint + "\r\n");
    EXPECT_EQ(m.Vector(0x1C).segment, before.segment);
    EXPECT_EQ(m.Vector(0x1C).offset, before.offset);
    EXPECT_EQ(m.Arena().size(), arena);
    m.TickAt(Count(1, 0));
    EXPECT_EQ(ClockInColour(m), "01:00:00");
}

TEST(WalldialParameters, ChangeNothing)
{
    for (const char* tail : {" 12", " /d", " c n s", " 99:99 /x"}) {
        SCOPED_TRACE(tail);
        Machine m;
        bench::RunResult r = m.Run(kit::ProgramPath("WALLDIAL"), tail);
        EXPECT_EQ(r.end, End::Resident);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Installed);
        m.TickAt(Count(12, 0));
        EXPECT_EQ(ClockInColour(m), "12:00:00");
    }
}

// A failed write ends the program with the DOS error, or 101 for a short
// write, before INT 1Ch is touched.  Each write fails in turn, with the
// kinds of failure taking turns, until a run gets through them all.
TEST(WalldialWriteFault, EndsWithTheErrorBeforeHooking)
{
    int nth = 1;
    for (;; ++nth) {
        ASSERT_LT(nth, 200);
        SCOPED_TRACE("write " + std::to_string(nth));
        Machine m;
        bench::FarPtr before = m.Vector(0x1C);
        int code = nth % 3 == 0 ? 101 : nth % 3 == 1 ? 5 : 6;
        if (code == 101)
            m.ShortWrite(nth);
        else
            m.FailWrite(nth, (uint16_t)code);
        bench::RunResult r = m.Run(kit::ProgramPath("WALLDIAL"));
        if (r.end == End::Resident)
            break;
        EXPECT_EQ(r.end, End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, code);
        EXPECT_EQ(r.err, "I/O error " + std::to_string(code) + " writing standard output\r\n");
        EXPECT_EQ(Installed.rfind(r.out, 0), 0u) << "only what came before the failure";
        EXPECT_LT(r.out.size(), Installed.size());
        EXPECT_EQ(m.Vector(0x1C).segment, before.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, before.offset);
    }
    EXPECT_GT(nth, 6) << "the messages take several writes";
}

// Every register the interrupted program had is handed back, and the cost
// of a tick is printed for the record.
TEST_F(Walldial, TickPreservesEveryRegister)
{
    std::mt19937 random(1992);
    for (int i = 0; i < 20; ++i) {
        bench::Registers regs;
        regs.eax = random(), regs.ebx = random(), regs.ecx = random(), regs.edx = random();
        regs.esi = random(), regs.edi = random(), regs.ebp = random();
        regs.ds = (uint16_t)random(), regs.es = (uint16_t)random();
        regs.fs = (uint16_t)random(), regs.gs = (uint16_t)random();
        regs.flags = (uint16_t)(0x0202 | (random() & 0x0CD5));
        m.SetForegroundRegisters(regs);
        bench::Delivery d = m.TickAt(Count(random() % 24, random() & 0xFFFF));
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
    }
    bench::Delivery d = m.TickAt(Count(23, 65535));
    std::printf("WALLDIAL tick: %llu instructions (%llu in the program), %u bytes of the "
                "interrupted stack\n",
                (unsigned long long)d.instructions, (unsigned long long)d.programInstructions,
                d.stackBytes);
    RecordProperty("instructions", (int)d.instructions);
    RecordProperty("stackBytes", (int)d.stackBytes);
}

}  // namespace
