// NAGBELLS in the emulated PC: what each command line writes after the
// banner and what it leaves behind, a second start, and the resident tick
// work: the six-tone burst after each interval, the elapsed-time display,
// midnight, and the interrupt frame.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace kit;
using End = bench::RunResult::End;

namespace {

const std::string UsageLine = "Usage NAGBELLS [MinutesBetweenBeeps] [/d]";
const std::string DisplayLine = std::string(30, ' ') + "Display \xC4\xD9";
const std::string Installed = "The resident timeup counter has now been installed in memory.";

constexpr uint32_t BiosDay = 0x1800B0;   // the BIOS starts its count afresh here
constexpr int32_t StartSecond = 1000;    // where most tests install

// Columns 73 to 80 of row 1, or a note of the first cell that is not light
// green on red.
std::string Display(const bench::Machine& m)
{
    std::string s;
    for (int column = 73; column <= 80; ++column) {
        if (m.ScreenAttr(column, 1) != 0x4A)
            return "attribute " + std::to_string(m.ScreenAttr(column, 1)) + " at column " +
                   std::to_string(column);
        s += (char)m.ScreenChar(column, 1);
    }
    return s;
}

bool WritesRowOne(const bench::Machine& m)
{
    for (const bench::WriteRange& w : m.Writes())
        if (w.begin < 0xB8000 + 160 && w.end > 0xB8000)
            return true;
    return false;
}

// Another program's video hook, as on a PC: on a teletype BEL (AX 0E07h) it
// notes the BIOS cursor of page 0, then jumps on to the BIOS.  The screen
// console moves the BIOS cursor after each piece of text, so the note is
// where the text stood when the BEL sounded.  Code at 0050:0000, the saved
// vector at 0050:0078, the count of bytes noted at 0050:0080, notes after.
const uint32_t BellHook = 0x500;

void WatchBells(bench::Machine& m)
{
    const uint8_t code[] = {
        0x1E, 0x50, 0x53,                     // push ds, ax, bx
        0x3D, 0x07, 0x0E,                     // cmp ax, 0E07h
        0x75, 0x1A,                           // jne done
        0xB8, 0x40, 0x00, 0x8E, 0xD8,         // mov ax, 40h; mov ds, ax
        0xA1, 0x50, 0x00,                     // mov ax, [50h]: column, row
        0xBB, 0x50, 0x00, 0x8E, 0xDB,         // mov bx, 50h; mov ds, bx
        0x8B, 0x1E, 0x80, 0x00,               // mov bx, [80h]
        0x89, 0x87, 0x82, 0x00,               // mov [bx+82h], ax
        0x83, 0x06, 0x80, 0x00, 0x02,         // add word [80h], 2
        0x5B, 0x58, 0x1F,                     // done: pop bx, ax, ds
        0x2E, 0xFF, 0x2E, 0x78, 0x00,         // jmp far [cs:78h]
    };
    m.WriteBytes(BellHook, std::string((const char*)code, sizeof code));
    bench::FarPtr bios = m.Vector(0x10);
    m.Write16(BellHook + 0x78, bios.offset);
    m.Write16(BellHook + 0x7A, bios.segment);
    m.Write16(BellHook + 0x80, 0);
    m.SetVectorRaw(0x10, {0x0000, 0x0050});
}

// The 1-based rows at which the BELs sounded, each with the cursor in
// column 1 (else the row is given as minus the row).
std::vector<int> BellRows(const bench::Machine& m)
{
    std::vector<int> rows;
    for (uint16_t at = 0; at < m.Read16(BellHook + 0x80); at += 2) {
        uint16_t cursor = m.Read16(BellHook + 0x82 + at);
        int row = (cursor >> 8) + 1;
        rows.push_back((cursor & 0xFF) == 0 ? row : -row);
    }
    return rows;
}

// One PC with NAGBELLS started in it.
struct Pc {
    bench::Machine m;
    Placement at;

    bench::RunResult Start(const std::string& tail, int32_t second = StartSecond)
    {
        m.SetTickCount(CountAt(second));
        bench::RunResult r = m.Run(ProgramPath("NAGBELLS"), tail);
        if (r.end == End::Resident)
            at = Place("NAGBELLS", r.psp);
        return r;
    }

    // Installs and makes sure the resident part needs nothing of the stack
    // area, where start-up code and data lay.
    void Install(const std::string& tail, int32_t second = StartSecond)
    {
        bench::RunResult r = Start(tail, second);
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        WipeStackArea(m, at);
        m.ClearWrites();
    }

    // Ticks on until the speaker changes; the count at which it did, or 0.
    uint32_t TickUntilTone(uint32_t limit)
    {
        size_t tones = m.Tones().size();
        for (uint32_t n = 0; n < limit; ++n) {
            m.Tick();
            if (m.Tones().size() != tones)
                return m.TickCount();
        }
        return 0;
    }
};

// ---- start-up ------------------------------------------------------------

struct StartCase {
    std::string tail;
    std::vector<std::string> after;   // rows after the banner, to the cursor's
    int cursorColumn;                 // 1-based
    int bellAfter;                    // the BEL's row, counted in `after` from 1; 0: none
    int32_t interval;                 // seconds; 0 when refused
    bool display;
};

std::vector<std::string> Usage(std::vector<std::string> more = {})
{
    std::vector<std::string> rows = {"", UsageLine, DisplayLine};
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

const std::vector<std::string> Accepted = {Contact, "", Installed, ""};

const StartCase StartCases[] = {
    {"", Usage({""}), 1, 0, 0, false},
    {"/d", Usage({""}), 1, 0, 0, false},
    {"10 /X", Usage({"Invalid switch /X", ""}), 1, 5, 0, false},
    {"x /q", Usage({"Invalid switch /q", ""}), 1, 5, 0, false},   // the switch comes first
    {"1x", Usage({"", "Error in parameter 1x", std::string(20, ' ') + "^"}), 22, 5, 0, false},
    {"2147483648", Usage({"", "Error in parameter 2147483648", std::string(28, ' ') + "^"}), 30, 5,
     0, false},
    {"0", Usage({"", "Parameter 0 out of range [1-1339]", ""}), 1, 5, 0, false},
    {"-5", Usage({"", "Parameter -5 out of range [1-1339]", ""}), 1, 5, 0, false},
    {"1340", Usage({"", "Parameter 1340 out of range [1-1339]", ""}), 1, 5, 0, false},
    {"/D 10", Accepted, 1, 0, 600, true},
    {"10 20", Accepted, 1, 0, 600, false},
    {"$A", Accepted, 1, 0, 600, false},
    {"+5", Accepted, 1, 0, 300, false},
    {"1", Accepted, 1, 0, 60, false},
    {"23 /d", Accepted, 1, 0, 1380, true},
    {"1339", Accepted, 1, 0, 80340, false},
};

TEST(Nagbells, EachCommandLineWritesItsMessagesAndKeepsOnlyWhatItShould)
{
    for (const StartCase& c : StartCases) {
        SCOPED_TRACE("NAGBELLS " + c.tail);
        Pc pc;
        bench::Machine& m = pc.m;
        WatchBells(m);
        bench::FarPtr before1B = m.Vector(0x1B), before1C = m.Vector(0x1C);
        auto arena = m.Arena();

        bench::RunResult r = pc.Start(c.tail);
        EXPECT_EQ(r.exitCode, 0);
        // The banner, the rows of the case and nothing below them.
        std::vector<std::string> expected = {BannerLine("NAGBELLS"), Affiliation};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        int last = (int)expected.size();
        expected.push_back("");
        EXPECT_EQ(Rows(m, 1, last + 1), expected);
        EXPECT_EQ(m.CursorRow() + 1, last);
        EXPECT_EQ(m.CursorColumn() + 1, c.cursorColumn);
        EXPECT_EQ(m.Bells().size(), c.bellAfter ? 1u : 0u);
        EXPECT_EQ(BellRows(m), c.bellAfter ? std::vector<int>{2 + c.bellAfter} : std::vector<int>{});

        if (c.interval == 0) {
            EXPECT_EQ(r.end, End::Exited) << r.fault;
            EXPECT_EQ(m.Vector(0x1B), before1B);
            EXPECT_EQ(m.Vector(0x1C), before1C);
            EXPECT_TRUE(SameBlocks(m.Arena(), arena));
            continue;
        }
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        EXPECT_EQ(r.keptParagraphs, ParagraphsThroughStack(pc.at));
        EXPECT_EQ(m.Vector(0x1B), pc.at.Handler("BreakStub"));
        EXPECT_EQ(m.Vector(0x1C), pc.at.Handler("TickHandler"));
        EXPECT_EQ(ReadFarPointer(m, pc.at.DataAddress("OldInt1C")), before1C);

        // The interval as the resident copy times it: silent on the last
        // tick at which that many seconds have passed, 220 Hz on the next.
        m.ClearWrites();
        m.TickAt(CountAt(StartSecond));
        EXPECT_EQ(WritesRowOne(m), c.display);
        if (c.display) {
            EXPECT_EQ(Display(m), "00:00:00");
        }
        m.TickAt(CountAt(StartSecond + c.interval + 1) - 1);
        EXPECT_EQ(m.CurrentFrequency(), 0u);
        m.Tick();
        EXPECT_EQ(m.CurrentFrequency(), 220u);
    }
}

TEST(Nagbells, WithACopyResidentEveryCommandLineGetsOnlyTheAlreadyInstalledLines)
{
    Pc pc;
    bench::Machine& m = pc.m;
    pc.Install("5");
    WatchBells(m);
    for (const StartCase& c : StartCases) {
        SCOPED_TRACE("NAGBELLS " + c.tail);
        m.SetVideoMode(3);
        auto vectors = std::make_pair(m.Vector(0x1B), m.Vector(0x1C));
        auto arena = m.Arena();
        size_t bells = m.Bells().size();
        bench::RunResult r = pc.Start(c.tail);
        EXPECT_EQ(r.end, End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(Rows(m, 1, 4), (std::vector<std::string>{
                                     "", "NAGBELLS has already been installed.", RemovalHint, ""}));
        EXPECT_EQ(m.CursorRow(), 3);
        EXPECT_EQ(m.CursorColumn(), 0);
        EXPECT_EQ(m.Bells().size(), bells);
        EXPECT_EQ(m.Vector(0x1B), vectors.first);
        EXPECT_EQ(m.Vector(0x1C), vectors.second);
        EXPECT_TRUE(SameBlocks(m.Arena(), arena));
    }
    EXPECT_TRUE(BellRows(m).empty());
}

// ---- the burst -----------------------------------------------------------

TEST(Nagbells, SixRisingTonesOnSixTicksOnceTheIntervalHasPassed)
{
    Pc pc;
    bench::Machine& m = pc.m;
    pc.Install("1");
    // Every tick from installation until two bursts have sounded; the speaker
    // timeline is compared as a whole.
    std::vector<uint32_t> counts;   // the count of each tick, by tick number
    uint64_t first = m.TicksDelivered() + 1;
    while (counts.size() < 2400) {
        m.Tick();
        counts.push_back(m.TickCount());
    }
    auto tickAtSecond = [&](int32_t second) {
        for (size_t i = 0; i < counts.size(); ++i)
            if (SecondsAt(counts[i]) == second)
                return first + i;
        return (uint64_t)0;
    };
    uint64_t burst1 = tickAtSecond(StartSecond + 61);
    int32_t restart = SecondsAt(counts[burst1 + 6 - first]);   // the seventh tick's time
    uint64_t burst2 = tickAtSecond(restart + 61);
    ASSERT_GT(burst2, burst1);
    ASSERT_LT(burst2 + 6, first + counts.size());

    std::vector<std::pair<uint64_t, uint32_t>> expected, heard;
    for (uint64_t burst : {burst1, burst2}) {
        for (uint32_t step = 1; step <= 6; ++step)
            expected.push_back({burst + step - 1, 200 + 20 * step});
        expected.push_back({burst + 6, 0});
    }
    // The pitch that each tick leaves sounding.  A tone that starts from
    // silence switches the speaker on before the new divisor is loaded, so
    // the bench may note the previous pitch for an instant of the same tick.
    for (const bench::ToneChange& t : m.Tones()) {
        if (!heard.empty() && heard.back().first == t.tick)
            heard.back().second = t.frequency;
        else
            heard.push_back({t.tick, t.frequency});
    }
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(WritesRowOne(m));   // no /d: the screen is never written
}

TEST(Nagbells, DisplayCountsTheIntervalUpAndHoldsItDuringTheBurst)
{
    Pc pc;
    bench::Machine& m = pc.m;
    pc.Install("/d 1");
    std::vector<std::string> seen;   // each text as it first appears
    int burstTicks = 0;
    for (int n = 0; n < 1500 && burstTicks < 8; ++n) {
        m.Tick();
        std::string shown = Display(m);
        if (seen.empty() || seen.back() != shown)
            seen.push_back(shown);
        if (m.CurrentFrequency() != 0 || burstTicks > 0) {
            ++burstTicks;
            // The seventh, silent, tick still shows the interval that ran out.
            EXPECT_EQ(shown, burstTicks <= 7 ? "00:01:01" : "00:00:00") << "burst tick " << burstTicks;
        }
    }
    ASSERT_EQ(burstTicks, 8);
    std::vector<std::string> expected;
    for (int32_t s = 0; s <= 61; ++s)
        expected.push_back(Hms(s));
    expected.push_back("00:00:00");
    EXPECT_EQ(seen, expected);
}

// ---- midnight --------------------------------------------------------------

struct MidnightCase {
    int32_t start;
    int32_t minutes;
    uint32_t from;                   // the tick count to tick on from
    int32_t burstSecond;             // SecondsOfDay of the first tone
    bool nextDay;                    // after the BIOS's own start afresh
    std::vector<std::pair<uint32_t, std::string>> shown;   // count, display
};

const MidnightCase MidnightCases[] = {
    {82000, 30, CountAt(83790), 83801, false, {{CountAt(83801), "00:30:01"}}},
    // The interval ends after midnight: the elapsed time counts on across
    // both fall-backs of SecondsOfDay (the high word reaching 24, then the
    // BIOS starting afresh), so it reads 1,400 twice over.
    {85000, 30, CountAt(86399), 401, true,
     {{CountAt(86399), "00:23:19"}, {0x180000, "00:23:20"}, {BiosDay - 1, "00:23:29"},
      {0, "00:23:20"}, {CountAt(401), "00:30:01"}}},
};

TEST(Nagbells, TheBurstComesWhenTheIntervalHasPassedAlsoAcrossMidnight)
{
    for (const MidnightCase& c : MidnightCases) {
        SCOPED_TRACE("start " + std::to_string(c.start));
        Pc pc;
        bench::Machine& m = pc.m;
        pc.Install("/d " + std::to_string(c.minutes), c.start);
        m.SetTickCount(c.from - 1);
        std::vector<std::pair<uint32_t, std::string>> shown;
        uint32_t burst = 0;
        for (int n = 0; n < 10000 && !burst; ++n) {
            m.Tick();
            for (const auto& s : c.shown)
                if (s.first == m.TickCount())
                    shown.push_back({m.TickCount(), Display(m)});
            if (m.CurrentFrequency() != 0)
                burst = m.TickCount();
        }
        ASSERT_NE(burst, 0u);
        EXPECT_EQ(SecondsAt(burst), c.burstSecond);
        EXPECT_EQ(SecondsAt(burst - 1), c.burstSecond - 1);   // the first tick at that second
        if (c.nextDay) {
            EXPECT_LT(burst, 0x10000u);
        }
        EXPECT_EQ(m.CurrentFrequency(), 220u);
        EXPECT_EQ(shown, c.shown);
    }
}

// A burst that the BIOS's start afresh cuts short waits in silence at its
// step until the interval has passed again, then goes on from there.
TEST(Nagbells, ABurstCutShortByTheFallBackGoesOnLater)
{
    Pc pc;
    bench::Machine& m = pc.m;
    pc.Install("1", 86348);   // due on the last second before the BIOS starts afresh
    m.TickAt(BiosDay - 4);    // SecondsOfDay 9 with the high word at 24: 61 seconds
    m.Tick();
    m.Tick();
    m.Tick();
    ASSERT_EQ(m.CurrentFrequency(), 280u);
    m.Tick();                 // count 0: SecondsOfDay 0, only 52 seconds
    EXPECT_EQ(m.TickCount(), 0u);
    EXPECT_EQ(m.CurrentFrequency(), 0u);
    uint32_t resumed = pc.TickUntilTone(400);
    EXPECT_EQ(SecondsAt(resumed), 9);
    EXPECT_EQ(SecondsAt(resumed - 1), 8);
    EXPECT_EQ(m.CurrentFrequency(), 300u);
    m.Tick();
    EXPECT_EQ(m.CurrentFrequency(), 320u);
    m.Tick();
    EXPECT_EQ(m.CurrentFrequency(), 0u);
    EXPECT_EQ(pc.TickUntilTone(18 * 60), 0u);   // a new interval of a minute began
}

// An interval that starts in the few seconds between the high word's
// reaching 24 and the BIOS's start afresh: that second fall-back gives back
// seconds already counted, it is no day gone, so no burst comes early.
TEST(Nagbells, AnIntervalStartedJustBeforeTheBiosStartsAfreshRunsItsLength)
{
    // Installed at SecondsOfDay 8 with the high word at 24.
    Pc late;
    late.m.SetTickCount(0x1800A0);
    ASSERT_EQ(late.m.Run(ProgramPath("NAGBELLS"), "/d 1").end, End::Resident);
    late.m.TickAt(0x1800AF);
    EXPECT_EQ(Display(late.m), "00:00:01");
    late.m.TickAt(0);          // SecondsOfDay back to 0
    EXPECT_EQ(late.m.CurrentFrequency(), 0u);
    EXPECT_EQ(Display(late.m), "00:00:00");
    uint32_t burst = late.TickUntilTone(20 * 80);
    EXPECT_EQ(SecondsAt(burst), 69);   // 61 seconds after the start's own 8
    EXPECT_EQ(late.m.CurrentFrequency(), 220u);
}

// ---- the interrupt frame -----------------------------------------------------

TEST(Nagbells, EveryTickPathKeepsTheInterruptedRegistersAndCountsItsCost)
{
    std::mt19937 rng(1992);
    struct Path {
        const char* name;
        uint64_t instructions = 0, program = 0;
        uint32_t stack = 0;
    } paths[] = {{"waiting"}, {"waiting /d"}, {"burst"}, {"burst /d"},
                 {"seventh tick"}, {"seventh tick /d"}, {"burst held /d"}, {"burst still held /d"}};
    auto deliver = [&](bench::Machine& m, Path& p, bool at, uint32_t count) {
        m.SetForegroundRegisters(RandomRegisters(rng));
        bench::Delivery d = at ? m.TickAt(count) : m.Tick();
        EXPECT_TRUE(d.registersPreserved) << p.name << ": " << d.differences << d.problem;
        p.instructions = std::max(p.instructions, d.instructions);
        p.program = std::max(p.program, d.programInstructions);
        p.stack = std::max(p.stack, d.programStackBytes);
    };
    for (int display = 0; display < 2; ++display) {
        Pc pc;
        bench::Machine& m = pc.m;
        pc.Install(display ? "/d 1" : "1");
        Path& waiting = paths[display];
        deliver(m, waiting, true, CountAt(StartSecond));
        deliver(m, waiting, true, CountAt(StartSecond + 59) - 1);
        deliver(m, waiting, true, CountAt(StartSecond + 61) - 1);
        for (int step = 1; step <= 6; ++step)
            deliver(m, paths[2 + display], step == 1, CountAt(StartSecond + 61));
        EXPECT_EQ(m.CurrentFrequency(), 320u);
        deliver(m, paths[4 + display], false, 0);
        EXPECT_EQ(m.CurrentFrequency(), 0u);
        deliver(m, waiting, false, 0);
    }
    {
        // A burst that the BIOS's start afresh holds back, as in the test above.
        Pc pc;
        bench::Machine& m = pc.m;
        pc.Install("/d 1", 86348);
        deliver(m, paths[3], true, BiosDay - 1);
        EXPECT_EQ(m.CurrentFrequency(), 220u);
        deliver(m, paths[6], false, 0);   // count 0: held back, the tone switched off
        EXPECT_EQ(m.CurrentFrequency(), 0u);
        m.ClearPorts();
        deliver(m, paths[7], false, 0);   // held on: the speaker left alone
        deliver(m, paths[7], false, 0);
        EXPECT_EQ(m.CurrentFrequency(), 0u);
        for (const bench::PortAccess& p : m.Ports())
            EXPECT_NE(p.port, 0x61) << "a held burst touches the speaker";
    }
    for (const Path& p : paths) {
        std::printf("NAGBELLS tick, %-16s %3llu instructions in the program (%llu in all), "
                    "%u bytes of the interrupted stack\n",
                    p.name, (unsigned long long)p.program, (unsigned long long)p.instructions,
                    p.stack);
        ::testing::Test::RecordProperty(std::string("instructions ") + p.name, (int)p.program);
        // Only the register frame lies on the interrupted stack: the work runs
        // on a stack of the program's own.
        EXPECT_LE(p.stack, 48u) << p.name;
    }
}

}  // namespace
