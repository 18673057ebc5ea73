// SANDGLAS in the emulated PC: its command lines and what they leave on the
// screen and in memory, a 1-minute count-down tick by tick with its beeps,
// and the count-down across midnight.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using bench::Machine;
using bench::RunResult;
using kit::CountAt;
using kit::Hms;
using kit::SecondsAt;

namespace {

const std::string Installed = "The resident timeup counter has now been installed in memory.";
const std::string Usage = "Usage SANDGLAS [MinutesToRunDown]";

std::string Exe()
{
    return kit::ProgramPath("SANDGLAS");
}

// Row 1, columns 57 to 64.
std::string CountShown(const Machine& m)
{
    std::string s;
    for (int column = 57; column <= 64; ++column)
        s += (char)m.ScreenChar(column, 1);
    return s;
}

// The attribute of all eight cells, or -1 when they differ.
int CountAttribute(const Machine& m)
{
    int a = m.ScreenAttr(57, 1);
    for (int column = 58; column <= 64; ++column)
        if (m.ScreenAttr(column, 1) != a)
            return -1;
    return a;
}

// What a run wrote on the screen: the rows from the cursor's row at the
// start to its row at the end, trailing blanks cut.
struct Console {
    RunResult result;
    std::vector<std::string> rows;
    int cursorColumn = 0;
    size_t bells = 0;
};

Console RunAndRead(Machine& m, const std::string& tail)
{
    Console c;
    int first = m.CursorRow();
    size_t bellsBefore = m.Bells().size();
    c.result = m.Run(Exe(), tail);
    for (int row = first; row <= m.CursorRow(); ++row) {
        std::string text = m.ScreenRow(row + 1);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        c.rows.push_back(text);
    }
    c.cursorColumn = m.CursorColumn();
    c.bells = m.Bells().size() - bellsBefore;
    return c;
}

std::vector<std::string> Banner()
{
    return {kit::BannerLine("SANDGLAS"), kit::Affiliation, kit::Contact, ""};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Random contents for every register a tick could disturb.
bench::Registers RandomRegisters(std::mt19937& random)
{
    bench::Registers r;
    r.eax = random(), r.ebx = random(), r.ecx = random(), r.edx = random();
    r.esi = random(), r.edi = random(), r.ebp = random();
    r.ds = (uint16_t)random(), r.es = (uint16_t)random();
    r.fs = (uint16_t)random(), r.gs = (uint16_t)random();
    r.flags = (uint16_t)(0x0202 | (random() & 0x08D5));   // IF set, arithmetic flags random
    return r;
}

// ---- command lines ---------------------------------------------------------

TEST(SandglasBench, RefusedCommandLinesShowTheirMessageAndLeaveEverythingAsItWas)
{
    struct Case {
        std::string tail;
        std::vector<std::string> rows;   // the last one is where the cursor stays
        int cursorColumn;
        size_t bells;
    };
    const std::vector<Case> cases = {
        {"", Join(Banner(), {Usage, ""}), 0, 0},
        {"   \t ", Join(Banner(), {Usage, ""}), 0, 0},
        // The BEL takes no column: the caret stands under the x, and the
        // line is not ended.
        {" 12x", {"Error in parameter 12x", std::string(21, ' ') + "^"}, 22, 1},
        {" 0", {"Parameter 0 out of range", ""}, 0, 1},
        {" 1340", {"Parameter 1340 out of range", ""}, 0, 1},
        {" -5", {"Parameter -5 out of range", ""}, 0, 1},
        {" $53C 1", {"Parameter $53C out of range", ""}, 0, 1},
        {" x", {"Error in parameter x", std::string(19, ' ') + "^"}, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SANDGLAS" + c.tail);
        Machine m;
        auto arena = m.Arena();
        auto int1B = m.Vector(0x1B), int1C = m.Vector(0x1C);
        Console out = RunAndRead(m, c.tail);
        EXPECT_EQ(out.result.end, RunResult::End::Exited);
        EXPECT_EQ(out.result.exitCode, 0);
        EXPECT_EQ(out.rows, c.rows);
        EXPECT_EQ(out.cursorColumn, c.cursorColumn);
        EXPECT_EQ(out.bells, c.bells);
        EXPECT_EQ(out.result.out, "");   // the screen console leaves DOS output alone
        // Nothing kept, and the console's own INT 1Bh handler given back.
        EXPECT_EQ(out.result.keptParagraphs, 0);
        EXPECT_EQ(m.Vector(0x1B).segment, int1B.segment);
        EXPECT_EQ(m.Vector(0x1B).offset, int1B.offset);
        EXPECT_EQ(m.Vector(0x1C).segment, int1C.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, int1C.offset);
        auto after = m.Arena();
        ASSERT_EQ(after.size(), arena.size());
        for (size_t i = 0; i < arena.size(); ++i)
            EXPECT_TRUE(after[i].segment == arena[i].segment && after[i].kind == arena[i].kind &&
                        after[i].owner == arena[i].owner && after[i].size == arena[i].size)
                << "arena block " << i;
    }
}

TEST(SandglasBench, AcceptedNumbersInstallAndShowTheFullTimeOnTheFirstTick)
{
    struct Case {
        std::string tail;
        std::string firstShown;
    };
    const std::vector<Case> cases = {
        {" 1", "00:01:00"},
        {" 10", "00:10:00"},
        {" 1339", "22:19:00"},
        {" $A", "00:10:00"},
        {" 5 7", "00:05:00"},   // only the first parameter counts
        {" +5", "00:05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SANDGLAS" + c.tail);
        Machine m;
        m.SetTickCount(CountAt(10 * 3600));
        Console out = RunAndRead(m, c.tail);
        ASSERT_EQ(out.result.end, RunResult::End::Resident);
        EXPECT_EQ(out.result.exitCode, 0);
        EXPECT_EQ(out.rows, Join(Banner(), {Installed, ""}));
        EXPECT_EQ(out.bells, 0u);
        // PSP, code, data and the 3,096-byte stack stay; the start-up part goes.
        EXPECT_EQ(out.result.keptParagraphs, kit::ParagraphsThroughStack(kit::Place("SANDGLAS", out.result.psp)));
        EXPECT_EQ(out.result.blockParagraphs, kit::LoadParagraphs("SANDGLAS"));

        uint16_t cs = out.result.psp + 0x10;
        kit::Symbol tick = kit::FindSymbol("SANDGLAS", "TickHandler");
        kit::Symbol stub = kit::FindSymbol("SANDGLAS", "BreakStub");
        ASSERT_TRUE(tick.found && stub.found);
        EXPECT_EQ(m.Vector(0x1C).segment, cs);
        EXPECT_EQ(m.Vector(0x1C).offset, tick.value);
        EXPECT_EQ(m.Vector(0x1B).segment, cs);
        EXPECT_EQ(m.Vector(0x1B).offset, stub.value);

        // Nothing is shown before the first tick.
        EXPECT_NE(CountShown(m), c.firstShown);
        m.Tick();
        EXPECT_EQ(CountShown(m), c.firstShown);
        EXPECT_EQ(CountAttribute(m), 0x10);   // black on blue
    }
}

TEST(SandglasBench, ASecondStartIsRefusedOnlyWhenItBringsAnAcceptableNumber)
{
    struct Case {
        std::string tail;
        std::vector<std::string> rows;
        size_t bells;
    };
    const std::vector<Case> cases = {
        {" 5", {"SANDGLAS has already been installed.", kit::RemovalHint, ""}, 1},
        {"", Join(Banner(), {Usage, ""}), 0},
        {" 0", {"Parameter 0 out of range", ""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SANDGLAS" + c.tail);
        Machine m;
        RunResult first = m.Run(Exe(), "3");
        ASSERT_EQ(first.end, RunResult::End::Resident);
        auto arena = m.Arena();
        auto int1B = m.Vector(0x1B), int1C = m.Vector(0x1C);
        Console out = RunAndRead(m, c.tail);
        EXPECT_EQ(out.result.end, RunResult::End::Exited);
        EXPECT_EQ(out.result.exitCode, 0);
        EXPECT_EQ(out.rows, c.rows);
        EXPECT_EQ(out.bells, c.bells);
        EXPECT_EQ(m.Vector(0x1B).offset, int1B.offset);
        EXPECT_EQ(m.Vector(0x1B).segment, int1B.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, int1C.offset);
        EXPECT_EQ(m.Vector(0x1C).segment, int1C.segment);
        EXPECT_EQ(m.Arena().size(), arena.size());
        // The resident copy counts on.
        m.Tick();
        EXPECT_EQ(CountShown(m), "00:03:00");
    }
}

// ---- the count-down --------------------------------------------------------

struct PhaseCost {
    uint64_t least = ~0ull, most = 0;
    uint32_t stackBytes = 0;
    void Add(const bench::Delivery& d)
    {
        least = std::min(least, d.programInstructions);
        most = std::max(most, d.programInstructions);
        stackBytes = std::max(stackBytes, d.stackBytes);
    }
};

void Report(const char* phase, const PhaseCost& c)
{
    std::printf("SANDGLAS %-9s %llu to %llu instructions a tick, %u bytes of interrupted stack\n",
                phase, (unsigned long long)c.least, (unsigned long long)c.most, c.stackBytes);
    ::testing::Test::RecordProperty(std::string(phase) + "Instructions", (int)c.most);
}

// A minute from 10:00:00 on, every tick with random registers in the
// interrupted program.
TEST(SandglasBench, OneMinuteCountsDownBeepsTwentyTimesAndEndsInRed)
{
    Machine m;
    std::mt19937 random(1992);
    const uint32_t start = CountAt(10 * 3600);
    m.SetTickCount(start);
    ASSERT_EQ(m.Run(Exe(), "1").end, RunResult::End::Resident);
    m.ClearPorts();

    auto tick = [&]() {
        m.SetForegroundRegisters(RandomRegisters(random));
        bench::Delivery d = m.Tick();
        EXPECT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << "tick " << m.TickCount() << ": " << d.differences;
        return d;
    };

    // Counting: each tick shows the time left, second by second.
    PhaseCost counting;
    int shownZero = 0;
    for (;;) {
        int left = 60 - (SecondsAt(m.TickCount() + 1) - SecondsAt(start));
        if (left < 0)
            break;
        counting.Add(tick());
        ASSERT_EQ(CountShown(m), Hms(left)) << "tick count " << m.TickCount();
        ASSERT_EQ(CountAttribute(m), 0x10);
        if (left == 0)
            ++shownZero;
        if (m.TickCount() == start + 1) {
            EXPECT_EQ(CountShown(m), "00:01:00");
        }
    }
    EXPECT_GE(shownZero, 18);   // 00:00:00 for its whole second
    EXPECT_LE(shownZero, 19);
    EXPECT_TRUE(m.Tones().empty());

    // Beeping: ticks 1 to 100 below zero; the screen keeps the black 00:00:00.
    PhaseCost beeping;
    const uint64_t firstBeepTick = m.TicksDelivered() + 1;
    for (int beepTick = 1; beepTick <= 100; ++beepTick) {
        beeping.Add(tick());
        ASSERT_EQ(CountShown(m), "00:00:00");
        ASSERT_EQ(CountAttribute(m), 0x10);
    }
    // Finish on the tick after: speaker off, 00:00:00 light red on blue.
    PhaseCost finishing;
    finishing.Add(tick());
    EXPECT_EQ(CountShown(m), "00:00:00");
    EXPECT_EQ(CountAttribute(m), 0x1C);
    EXPECT_EQ(m.CurrentFrequency(), 0u);

    // On at beep ticks 5, 10, ... 100, off at 8, 13, ... 98 and at the
    // finish: 19 beeps of 3 ticks and a 20th of 1.
    std::vector<std::pair<uint64_t, uint32_t>> expected, heard;
    for (int on = 5; on <= 100; on += 5) {
        expected.push_back({firstBeepTick + on - 1, 400});
        expected.push_back({firstBeepTick + (on == 100 ? 101 : on + 3) - 1, 0});
    }
    for (const bench::ToneChange& t : m.Tones())
        heard.push_back({t.tick, t.frequency});
    EXPECT_EQ(heard, expected);

    // Done: nothing is written again, even over cells that were changed.
    for (int column = 57; column <= 64; ++column)
        m.Write16(0xB8000 + (column - 1) * 2, 0x0741);
    m.ClearWrites();
    PhaseCost done;
    for (int i = 0; i < 40; ++i)
        done.Add(tick());
    m.TickAt(CountAt(10 * 3600 + 55));   // and even a later, earlier or midnight time
    m.TickAt(CountAt(9 * 3600));
    m.TickAt(0);
    EXPECT_EQ(CountShown(m), "AAAAAAAA");
    EXPECT_EQ(CountAttribute(m), 0x07);
    for (const bench::WriteRange& w : m.Writes())
        EXPECT_TRUE(w.end <= 0xB8000 + 112 || w.begin >= 0xB8000 + 128)
            << std::hex << w.begin << "-" << w.end;
    EXPECT_EQ(m.Tones().size(), expected.size());

    Report("counting", counting);
    Report("beeping", beeping);
    Report("finishing", finishing);
    Report("done", done);
}

// A beep phase that a clock set back by 10 seconds takes back into the
// count: the first such tick switches the tone off, the others leave the
// speaker alone, and the beeps then go on where they stopped.
TEST(SandglasBench, BeepsTakenBackIntoTheCountWaitInSilence)
{
    Machine m;
    std::mt19937 random(1992);
    const int32_t start = 10 * 3600;
    m.SetTickCount(CountAt(start));
    ASSERT_EQ(m.Run(Exe(), "1").end, RunResult::End::Resident);
    auto tick = [&](bool at, uint32_t count) {
        m.SetForegroundRegisters(RandomRegisters(random));
        bench::Delivery d = at ? m.TickAt(count) : m.Tick();
        EXPECT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        return d;
    };
    tick(true, CountAt(start + 61));            // beep tick 1
    for (int i = 2; i <= 6; ++i)
        tick(false, 0);                         // the first beep sounds from tick 5
    ASSERT_EQ(m.CurrentFrequency(), 400u);
    m.ClearPorts();
    PhaseCost heldFirst, held;
    heldFirst.Add(tick(true, CountAt(start + 52)));
    EXPECT_EQ(CountShown(m), "00:00:08");
    EXPECT_EQ(CountAttribute(m), 0x10);
    EXPECT_EQ(m.CurrentFrequency(), 0u);
    auto speakerAccesses = [&]() {
        return std::count_if(m.Ports().begin(), m.Ports().end(), [](const bench::PortAccess& p) {
            return p.port == 0x61 || p.port == 0x42 || p.port == 0x43;
        });
    };
    EXPECT_EQ(speakerAccesses(), 2);   // one tone-off: read and write port 61h
    while (SecondsAt(m.TickCount() + 1) < start + 61)
        held.Add(tick(false, 0));
    EXPECT_EQ(speakerAccesses(), 2) << "the speaker touched while the beeps wait";
    EXPECT_EQ(CountShown(m), "00:00:00");
    // On from beep tick 7: silent, then off at 8 (already off), on at 10.
    tick(false, 0);
    tick(false, 0);
    tick(false, 0);
    EXPECT_EQ(m.CurrentFrequency(), 0u);
    tick(false, 0);
    EXPECT_EQ(m.CurrentFrequency(), 400u);
    Report("held", heldFirst);
    Report("held on", held);
}

// Time that runs on across midnight still counts: started at 23:53:20 for
// 10 minutes, the count-down passes midnight and ends when ten minutes have
// gone, up to the ten seconds that the clock gives back at the BIOS
// roll-over.
TEST(SandglasBench, ACountDownRunsOnAcrossMidnight)
{
    Machine m;
    m.SetTickCount(CountAt(86000));   // 23:53:20
    ASSERT_EQ(m.Run(Exe(), "10").end, RunResult::End::Resident);
    struct Step {
        uint32_t count;
        std::string shown;
    };
    const std::vector<Step> steps = {
        {CountAt(86000), "00:10:00"},
        {0x17FFFF, "00:03:21"},   // 23:59:59
        {0x180000, "00:03:20"},   // the high word at 24: 00:00:00
        {0x1800AF, "00:03:11"},   // 00:00:09, the last tick before the roll-over
        {0, "00:03:20"},          // counted afresh from 0 by the BIOS
        {CountAt(200), "00:00:00"},
    };
    for (const Step& s : steps) {
        m.TickAt(s.count);
        EXPECT_EQ(CountShown(m), s.shown) << "tick count " << std::hex << s.count;
        EXPECT_EQ(CountAttribute(m), 0x10);
    }
    // One second more and the beeps begin: the finish 101 ticks later.
    m.TickAt(CountAt(201));
    for (int i = 0; i < 99; ++i)
        m.Tick();
    EXPECT_EQ(CountAttribute(m), 0x10);
    m.Tick();
    EXPECT_EQ(CountAttribute(m), 0x1C);
    EXPECT_EQ(m.Tones().size(), 40u);
}

// Started in the few seconds between the high word's reaching 24 and the
// BIOS roll-over, the roll-over's fall-back is no day gone: the count goes
// on from its full time and ends ten minutes later.
TEST(SandglasBench, ACountDownStartedJustBeforeTheRollOverRunsItsTime)
{
    Machine m;
    m.SetTickCount(0x1800A0);                 // SecondsOfDay 8
    ASSERT_EQ(m.Run(Exe(), "10").end, RunResult::End::Resident);
    m.Tick();
    EXPECT_EQ(CountShown(m), "00:10:00");
    m.TickAt(0);                              // the roll-over: SecondsOfDay 0
    EXPECT_EQ(CountShown(m), "00:10:00");
    EXPECT_EQ(CountAttribute(m), 0x10);
    // Counted from the start's own SecondsOfDay, 8: the roll-over gave
    // those seconds back.
    m.TickAt(CountAt(600));
    EXPECT_EQ(CountShown(m), "00:00:08");
    m.TickAt(CountAt(608));
    EXPECT_EQ(CountShown(m), "00:00:00");
    EXPECT_EQ(m.Tones().size(), 0u);
}

// A clock set back by more than those few seconds is no midnight: the time
// still to run grows by as much, and counts down from there.
TEST(SandglasBench, AClockSetBackLengthensTheCountDown)
{
    Machine m;
    m.SetTickCount(CountAt(10 * 3600));
    ASSERT_EQ(m.Run(Exe(), "10").end, RunResult::End::Resident);
    m.Tick();
    EXPECT_EQ(CountShown(m), "00:10:00");
    m.TickAt(CountAt(10 * 3600 - 60));
    EXPECT_EQ(CountShown(m), "00:11:00");
    for (int i = 0; i < 100; ++i)
        m.Tick();
    EXPECT_EQ(CountShown(m), "00:10:55");
    EXPECT_EQ(CountAttribute(m), 0x10);
    EXPECT_TRUE(m.Tones().empty());
}

}  // namespace
