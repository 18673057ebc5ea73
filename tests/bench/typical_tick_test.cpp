// The clock cells of WALLDIAL, NAGBELLS /d and SANDGLAS on every tick,
// against a model that computes each tick's cells afresh from the tick
// count: over a whole day, one BIOS tick at a time, and with the clock set
// to arbitrary counts between ticks.  Most ticks fall in the second the
// program showed last, and the programs take a shorter way on those; the
// cells must not tell the two ways apart.
//
// Before each tick the test fills the eight cells with a pattern no
// program writes, so a tick that should write them and does not is seen,
// and so is one that writes where the rules leave the cells alone (a
// SANDGLAS beep tick, and everything after its red end).  While NAGBELLS's
// elapsed time is negative the cells keep their last text, written again
// or left alone: both count.
//
// The model takes the time of NAGBELLS and SANDGLAS from the clock alone
// (ElapsedOnClock): a step back of up to 9 seconds is no time, a larger one
// is midnight where the count can have got that far on the next day, and a
// clock set back otherwise.  Where "that far" ends the programs allow a few
// seconds for their burst or beep phase; the clock is never set into those
// seconds.
#include "bench_helpers.h"
#include "tick_models.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

using namespace kit;

namespace {

// What the test leaves in the cells before each tick: no program writes
// these characters in this colour.
constexpr char Blot = '\xB1';
constexpr uint8_t BlotAttribute = 0x77;

std::string Describe(uint32_t count)
{
    char s[48];
    std::snprintf(s, sizeof s, "count %06Xh (SecondsOfDay %d)", count, SecondsAt(count));
    return s;
}

std::string Name(const std::string& program, const std::string& tail)
{
    return tail.empty() ? program : program + " " + tail;
}

std::string Attribute(int a)
{
    char s[8];
    std::snprintf(s, sizeof s, a < 0 ? "mixed" : "%02Xh", a);
    return s;
}

// One resident program in the bench, and the model of its ticks.
class Watched {
public:
    Watched(const std::string& program, const std::string& tail, uint32_t count)
        : program_(program), first_(program == "SANDGLAS" ? 57 : 73)
    {
        m.SetTickCount(count);
        bench::RunResult r = m.Run(ProgramPath(program), tail);
        installed = r.end == bench::RunResult::End::Resident;
        at = kit::Place(program, r.psp);
        int64_t now = SecondsAt(count);
        if (program == "NAGBELLS") {
            reminder.emplace(60 * std::stoll(tail.substr(tail.find(' ') + 1)), now);
            reminder->elapsedRule = ElapsedOnClock;
        } else if (program == "SANDGLAS") {
            countDown.emplace(60 * std::stoll(tail), now);
            countDown->elapsed = ElapsedOnClock;
        }
    }

    bench::Machine m;
    bool installed = false;
    kit::Placement at;

    // What the ticks so far were, by the model: to see that a case reaches
    // what it is meant to.
    struct Tally {
        long ticks = 0;
        long inShownSecond = 0;   // the same second, and hour, as the tick before
        long sounding = 0;        // a burst step or beep tick
        long held = 0;            // a burst or beeps waiting for the clock
        long textKept = 0;        // NAGBELLS with a negative elapsed time
        long cellsLeft = 0;       // SANDGLAS writing nothing
        void Add(const Tally& t)
        {
            ticks += t.ticks, inShownSecond += t.inShownSecond, sounding += t.sounding;
            held += t.held, textKept += t.textKept, cellsLeft += t.cellsLeft;
        }
    } tally;

    static std::string Summary(const Tally& tally)
    {
        char s[160];
        std::snprintf(s, sizeof s,
                      "%ld ticks: %ld in the second shown, %ld sounding, %ld held, %ld keeping the "
                      "text, %ld leaving the cells",
                      tally.ticks, tally.inShownSecond, tally.sounding, tally.held, tally.textKept,
                      tally.cellsLeft);
        return s;
    }

    bool Done() const { return countDown && countDown->done; }

    // The start and length, in seconds, of the count-down or interval.
    std::optional<int64_t> Start() const
    {
        if (reminder)
            return reminder->start;
        if (countDown)
            return countDown->start;
        return std::nullopt;
    }
    int64_t Length() const { return reminder ? reminder->interval : countDown ? countDown->length : 0; }

    // Whether the clock may be set to `count`: not into the few seconds
    // after the end of the count or interval on the next day, where the
    // model cannot tell midnight from a clock set back.
    bool Allowed(uint32_t count) const
    {
        if (!Start())
            return true;
        int64_t back = SecondsAt(count) - *Start();
        return !(back < -9 && back + Day > Length() + 9 && back + Day <= Length() + 40);
    }

    // One tick, at the next BIOS count or at `count`; "" when the cells and
    // the speaker are as the rules say, else what differs.
    std::string Tick(std::optional<uint32_t> count = {})
    {
        uint32_t before = m.TickCount();
        m.WriteBytes(0xB8000 + (first_ - 1) * 2, Blots());
        m.ClearPorts();
        bench::Delivery d = count ? m.TickAt(*count) : m.Tick();
        if (!d.completed)
            return "the tick did not complete: " + d.problem;
        int64_t now = SecondsAt(m.TickCount());

        enum { Written, Left, Either } write = Written;
        std::string text;
        int attribute = 0;
        Speaker quiet;
        const Speaker* speaker = &quiet;
        if (reminder) {
            reminder->Tick(now);
            text = reminder->text, attribute = 0x4A, speaker = &reminder->speaker;
            if (reminder->negative)
                write = Either;
        } else if (countDown) {
            countDown->Tick(now);
            text = countDown->text, attribute = countDown->attribute, speaker = &countDown->speaker;
            if (!countDown->shown)
                write = Left;
        } else {
            text = Hms((int32_t)now), attribute = 0x40;
        }

        ++tally.ticks;
        uint32_t after = m.TickCount();
        tally.inShownSecond += SecondsAt(after) == SecondsAt(before) && after >> 16 == before >> 16;
        if (reminder) {
            tally.sounding += reminder->speaker.hertz != 0;
            tally.held += reminder->held;
            tally.textKept += reminder->negative;
        } else if (countDown) {
            tally.sounding += countDown->beeping;
            tally.held += countDown->held && !countDown->done;
            tally.cellsLeft += !countDown->shown;
        }

        std::string shown = Cells(m, first_);
        int shownAttribute = CellsAttribute(m, first_);
        bool asRules = shown == text && shownAttribute == attribute;
        bool blotted = shown == std::string(8, Blot) && shownAttribute == BlotAttribute;
        bool right = write == Written ? asRules : write == Left ? blotted : asRules || blotted;
        std::string fault;
        if (!right) {
            fault = "shows \"" + Printable(shown) + "\" attribute " + Attribute(shownAttribute) +
                    ", the rules " +
                    (write == Left ? "leave the cells alone"
                                   : "\"" + text + "\" attribute " + Attribute(attribute));
        } else {
            fault = SpeakerDiffers(m, *speaker);
        }
        // The state that the rules name, as the program keeps it.
        if (fault.empty() && reminder) {
            int32_t kept = (int32_t)m.Read32(at.DataAddress("ElapsedSeconds"));
            if (kept != reminder->elapsedSeconds)
                fault = "ElapsedSeconds " + std::to_string(kept) + ", the rules " +
                        std::to_string(reminder->elapsedSeconds);
        } else if (fault.empty() && countDown) {
            int32_t kept = (int32_t)m.Read32(at.DataAddress("RemainingSeconds"));
            int colour = m.Read8(at.DataAddress("CountColour"));
            if (kept != countDown->remaining || colour != countDown->colour)
                fault = "RemainingSeconds " + std::to_string(kept) + " and CountColour " +
                        std::to_string(colour) + ", the rules " + std::to_string(countDown->remaining) +
                        " and " + std::to_string(countDown->colour);
        }
        if (!fault.empty())
            fault = program_ + " at " + Describe(m.TickCount()) + ", the tick before at " +
                    Describe(before) + ": " + fault;
        return fault;
    }

private:
    static std::string Blots()
    {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += Blot, s += (char)BlotAttribute;
        return s;
    }

    std::string program_;
    int first_;
    std::optional<ReminderModel> reminder;
    std::optional<CountDownModel> countDown;
};

// Ticks `ticks` times: the first at `from` when given (the clock set
// there), the others at the next BIOS count.  Counts the faults, and
// reports the first few.
void TickOn(Watched& run, uint32_t ticks, int& faults, std::optional<uint32_t> from = {})
{
    for (uint32_t n = 0; n < ticks && faults < 3; ++n) {
        std::string fault = run.Tick(n == 0 ? from : std::nullopt);
        if (!fault.empty()) {
            ++faults;
            ADD_FAILURE() << fault;
        }
    }
}

// ---- a day, tick by tick --------------------------------------------------

struct DayCase {
    const char* name;
    const char* program;
    const char* tail;
    uint32_t start;   // tick count at installation
    bool ends;        // a count-down that has ended by the end of the day
};

void PrintTo(const DayCase& c, std::ostream* out)
{
    *out << Name(c.program, c.tail) << " from " << Describe(c.start);
}

class TypicalTickOverADay : public ::testing::TestWithParam<DayCase> {};

constexpr uint32_t Hour = 0x10000;
constexpr uint32_t LastHour = HighWord24 - Hour;   // 23:00:00
constexpr int Samples = 240;

// A day at the bench's pace of about 40 s a program is too long for the
// suite, so the test ticks through stretches of it, every tick of each:
//  - the first hour after installation;
//  - then 240 seconds spread over the day, the clock set forward to two
//    ticks before each and 40 ticks from there: the boundary into it, the
//    whole second, the boundary out of it and the next whole second;
//  - the last hour before 180000h, the 176 ticks with the high word at 24,
//    the BIOS roll-over and the first 25 minutes of the next day.
// A sample's first tick is a clock set forward, which the model takes as
// such; the ticks after it are plain BIOS ticks again.
TEST_P(TypicalTickOverADay, EveryTickWritesTheCellsTheFullComputationGives)
{
    const DayCase& c = GetParam();
    SCOPED_TRACE(Name(c.program, c.tail) + " from " + Describe(c.start));
    Watched run(c.program, c.tail, c.start);
    ASSERT_TRUE(run.installed);
    int faults = 0;
    TickOn(run, Hour, faults);

    std::mt19937 rng(13);
    int32_t from = SecondsAt(run.m.TickCount()) + 2, to = SecondsAt(LastHour) - 2;
    int32_t step = (to - from) / Samples;
    for (int i = 0; i < Samples && faults == 0; ++i) {
        int32_t second = from + i * step + (int32_t)(rng() % step);
        uint32_t count = CountAt(second) - 2;
        ASSERT_TRUE(run.Allowed(count)) << Describe(count);
        TickOn(run, 40, faults, count);
    }

    if (faults)
        return;
    ASSERT_LT(run.m.TickCount(), LastHour);
    TickOn(run, BiosDay - LastHour + CountAt(25 * 60), faults, LastHour);
    EXPECT_EQ(run.m.TickCount(), CountAt(25 * 60) - 1);
    EXPECT_EQ(run.Done(), c.ends);
    std::printf("%s: %s\n", Name(c.program, c.tail).c_str(), Watched::Summary(run.tally).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TypicalTickOverADay,
    ::testing::Values(
        DayCase{"Walldial", "WALLDIAL", "", 0, false},
        // A burst every minute or so, some of them near midnight.
        DayCase{"NagbellsEveryMinute", "NAGBELLS", "/d 1", 0, false},
        // Counting through both fall-backs; its end comes at 00:19:01.
        DayCase{"SandglasLongest", "SANDGLAS", "1339", CountAt(7200), true},
        // Ended in the first hour: the cells left alone for the rest of the day.
        DayCase{"SandglasFiveMinutes", "SANDGLAS", "5", 0, true}),
    [](const ::testing::TestParamInfo<DayCase>& info) { return std::string(info.param.name); });

// ---- the clock set between ticks ----------------------------------------------

// The counts that SecondsOfDay reads as the same second as `count`: the
// second's range on the tick count.
struct Range {
    uint32_t first, last;
};

Range SecondOf(uint32_t count)
{
    Range r{count, count};
    while (r.first > 0 && SecondsAt(r.first - 1) == SecondsAt(count))
        --r.first;
    while (r.last + 1 < BiosDay && SecondsAt(r.last + 1) == SecondsAt(count))
        ++r.last;
    return r;
}

// Where the next tick comes: the next BIOS count, or a count the clock is
// set to.  The counts a program's shortcut could mistake for the second
// it shows come often: inside that second, on either side of its ends, the
// same place in another hour, and the counts around both fall-backs.
std::optional<uint32_t> NextTick(std::mt19937& rng, const Watched& run, int& plainLeft)
{
    uint32_t now = run.m.TickCount();
    if (plainLeft > 0) {
        --plainLeft;
        return std::nullopt;
    }
    std::uniform_int_distribution<uint32_t> anyCount(0, BiosDay - 1);
    Range shown = SecondOf(now);
    uint32_t count;
    switch (rng() % 9) {
    case 0:
        count = anyCount(rng);
        break;
    case 1:   // in the second shown, before or after the last tick
        count = shown.first + rng() % (shown.last - shown.first + 1);
        break;
    case 2:   // its first or its last tick
        count = rng() % 2 ? shown.first : shown.last;
        break;
    case 3:   // the last tick of the second before, the first of the next
        count = rng() % 2 ? (shown.first + BiosDay - 1) % BiosDay : (shown.last + 1) % BiosDay;
        break;
    case 4: { // either side of the boundary of any second
        Range r = SecondOf(anyCount(rng));
        count = rng() % 2 ? r.first : (r.first + BiosDay - 1) % BiosDay;
        break;
    }
    case 5: { // the same low word in another hour
        uint32_t high = rng() % 25;
        count = high << 16 | (now & 0xFFFF);
        if (count >= BiosDay)
            count = now & 0xFFFF;
        break;
    }
    case 6: {
        const uint32_t around[] = {0x17FFFF, HighWord24, BiosDay - 1, 0};
        count = around[rng() % 4];
        break;
    }
    case 7: { // near the start of the count-down or interval
        int64_t second = SecondsAt(now) + (int64_t)(rng() % 200) - 100;
        if (run.Start())
            second = *run.Start() + (int64_t)(rng() % (run.Length() + 200)) - 100;
        count = CountAt((int32_t)((second % Day + Day) % Day)) + rng() % 18;
        break;
    }
    default:  // a run of plain ticks from here
        plainLeft = (int)(rng() % 40);
        return std::nullopt;
    }
    return count;
}

struct JumpCase {
    const char* name;
    const char* program;
    const char* tail;
    uint32_t seed;
};

void PrintTo(const JumpCase& c, std::ostream* out)
{
    *out << Name(c.program, c.tail) << ", seed " << c.seed;
}

class TypicalTickWithTheClockSet : public ::testing::TestWithParam<JumpCase> {};

constexpr int Steps = 20000;
constexpr int StepsPerInstallation = 2000;

// 20,000 steps, each a plain tick or the clock set to one of the counts
// above (never into the seconds where the model cannot tell midnight from
// a clock set back; a plain tick that would come there becomes a jump
// elsewhere).  Every 2,000 steps, and whenever a count-down has ended, the
// program is installed afresh on a new machine at a random count: a burst
// or beep phase held by a clock set back can wait for the rest of a run.
TEST_P(TypicalTickWithTheClockSet, EveryTickWritesTheCellsTheFullComputationGives)
{
    const JumpCase& c = GetParam();
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<uint32_t> anyCount(0, BiosDay - 1);
    std::unique_ptr<Watched> run;
    Watched::Tally total;
    int faults = 0, plainLeft = 0, installations = 0, jumps = 0;
    std::string installed;
    for (int n = 0; n < Steps && faults < 3; ++n) {
        std::optional<uint32_t> at;
        if (!run || run->Done() || n % StepsPerInstallation == 0) {
            if (run)
                total.Add(run->tally);
            uint32_t start = anyCount(rng);
            installed = "installed at " + Describe(start);
            run = std::make_unique<Watched>(c.program, c.tail, start);
            ASSERT_TRUE(run->installed) << installed;
            ++installations;
        } else {
            at = NextTick(rng, *run, plainLeft);
            uint32_t next = at ? *at : (run->m.TickCount() + 1) % BiosDay;
            while (!run->Allowed(next))
                at = next = anyCount(rng), plainLeft = 0;
            jumps += at.has_value();
        }
        std::string fault = run->Tick(at);
        if (!fault.empty()) {
            ++faults;
            ADD_FAILURE() << "step " << n << " (" << (at ? "clock set" : "plain tick") << ", "
                          << installed << "): " << fault;
        }
    }
    if (run)
        total.Add(run->tally);
    std::printf("%s: %d installations, %d times the clock set, %s\n", Name(c.program, c.tail).c_str(),
                installations, jumps, Watched::Summary(total).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TypicalTickWithTheClockSet,
    ::testing::Values(JumpCase{"Walldial", "WALLDIAL", "", 1},
                      JumpCase{"NagbellsEveryMinute", "NAGBELLS", "/d 1", 2},
                      JumpCase{"NagbellsHourly", "NAGBELLS", "/d 60", 3},
                      JumpCase{"SandglasLongest", "SANDGLAS", "1339", 4},
                      JumpCase{"SandglasOneMinute", "SANDGLAS", "1", 5}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

}  // namespace
