// SANDGLAS and NAGBELLS around midnight and after the clock is set back,
// tick by tick against a model of their rules.
//
// The model does not guess midnight from the clock: the test drives the
// tick count and knows when it went up through 180000h (the high word
// reaching 24, the first fall-back of SecondsOfDay), so it counts the
// time on a line that runs on across days: SecondsOfDay plus 86,400 for
// each such crossing.  The BIOS roll-over then takes back the seconds the
// high word's reaching 24 had counted, and a difference of -1 to -9
// seconds counts as none.  A clock set back is a smaller time on the same
// day, and its difference stays negative.
//
// The rules the model follows:
//  - SANDGLAS: time left = minutes x 60 - elapsed.  While it is 0 or more
//    the count is shown (black on blue); below 0 a beep tick: the tick
//    number goes up by one, the 400 Hz tone starts on every fifth and stops
//    three ticks later.  The tick after the 100th beep tick switches the
//    tone off and shows a red 00:00:00 once; nothing happens after that.
//    A tick that finds the time left at 0 or more again after beeping has
//    begun switches the tone off, once, and the beeps wait without touching
//    the speaker until the time has run out again.
//  - NAGBELLS: while elapsed > interval the burst steps on, one tone a
//    tick, 220 to 320 Hz, and its seventh tick is silent and starts the
//    next interval.  A burst step that finds elapsed no longer above the
//    interval switches the tone off, once, and the burst waits at its step
//    without touching the speaker.  With /d the elapsed time is shown;
//    while it is negative the cells keep their last text.
#include "bench_helpers.h"
#include "tick_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

using namespace kit;

namespace {

// One resident program and the time line the test drives it along.
struct Pc {
    bench::Machine m;
    int64_t days = 0;   // crossings of 180000h so far

    int64_t Now() const { return SecondsAt(m.TickCount()) + days * Day; }

    void Install(const std::string& program, const std::string& tail, uint32_t count)
    {
        m.SetTickCount(count);
        ASSERT_EQ(m.Run(ProgramPath(program), tail).end, bench::RunResult::End::Resident);
    }

    uint32_t lateTick = 0;   // when set, the next tick comes at this count

    // One tick, at the next count or at `count`; false if the tick failed.
    bool Tick(bool at = false, uint32_t count = 0)
    {
        if (!at && lateTick)
            at = true, count = lateTick, lateTick = 0;
        uint32_t before = m.TickCount();
        m.ClearPorts();
        bench::Delivery d = at ? m.TickAt(count) : m.Tick();
        if (before < HighWord24 && m.TickCount() >= HighWord24)
            ++days;
        return d.completed;
    }
};

// What a case saw, for the checks that do not need the model.
struct Seen {
    int longestTone = 0;        // ticks in a row at one pitch
    int phaseTicks = 0;         // beep phase or burst: its first tick to its last
    int heldTicks = 0;          // of those, the ticks it waited
    int ends = 0;               // the red 00:00:00, or the burst's silent seventh tick
    int portTicksWhileHeld = 0; // held ticks after the first that touched the speaker
    int mismatches = 0;         // ticks that did not do what the rules say
};

// The tick count of a clock set back by `seconds` from the current one.
uint32_t SetBackFrom(const bench::Machine& m, int32_t seconds)
{
    return CountAt(SecondsAt(m.TickCount()) - seconds);
}

template <typename Model>
using When = std::function<bool(const Model&)>;

// Ticks SANDGLAS on until it is done (or `maxTicks`), each tick against the
// model.  With `when`, the clock is set back by `setBack` seconds, once, on
// the first tick for which it is true of the model's state before the tick.
Seen CountDown(Pc& run, CountDownModel& model, int maxTicks, When<CountDownModel> when = {},
               int32_t setBack = 0)
{
    Seen seen;
    int toneRun = 0, phaseStart = -1;
    for (int n = 0; n < maxTicks && !model.done && seen.mismatches < 3; ++n) {
        bool jump = when && when(model);
        if (jump)
            when = {};
        bool wasHeld = model.held;
        if (!run.Tick(jump, jump ? SetBackFrom(run.m, setBack) : 0)) {
            ADD_FAILURE() << "tick " << n << " did not complete";
            break;
        }
        model.Tick(run.Now());
        std::string fault;
        if (Cells(run.m, 57) != model.text || CellsAttribute(run.m, 57) != model.attribute)
            fault = "shows " + Cells(run.m, 57) + " attribute " + std::to_string(CellsAttribute(run.m, 57)) +
                    ", the rules " + model.text + " " + std::to_string(model.attribute);
        else
            fault = SpeakerDiffers(run.m, model.speaker);
        if (!fault.empty()) {
            ++seen.mismatches;
            ADD_FAILURE() << "tick " << n << " at count " << run.m.TickCount() << ": " << fault;
        }
        toneRun = run.m.CurrentFrequency() ? toneRun + 1 : 0;
        seen.longestTone = std::max(seen.longestTone, toneRun);
        if (model.beeping && phaseStart < 0)
            phaseStart = n;
        if (phaseStart >= 0 && !model.beeping && !model.finishing)
            ++seen.heldTicks;
        if (model.held && wasHeld && SpeakerPorts(run.m).Any())
            ++seen.portTicksWhileHeld;
        if (model.finishing) {
            ++seen.ends;
            seen.phaseTicks = n - phaseStart + 1;
        }
    }
    return seen;
}

// The same for NAGBELLS /d, until `after` ticks after the first burst ends.
Seen Reminder(Pc& run, ReminderModel& model, int maxTicks, int after, When<ReminderModel> when = {},
              int32_t setBack = 0)
{
    Seen seen;
    int toneRun = 0, phaseStart = -1, left = -1;
    uint32_t lastHertz = 0;
    for (int n = 0; n < maxTicks && left != 0 && seen.mismatches < 3; ++n) {
        bool jump = when && when(model);
        if (jump)
            when = {};
        bool wasHeld = model.held;
        int stepBefore = model.step;
        if (!run.Tick(jump, jump ? SetBackFrom(run.m, setBack) : 0)) {
            ADD_FAILURE() << "tick " << n << " did not complete";
            break;
        }
        model.Tick(run.Now());
        std::string fault;
        if (Cells(run.m, 73) != model.text || CellsAttribute(run.m, 73) != 0x4A)
            fault = "shows " + Cells(run.m, 73) + " attribute " + std::to_string(CellsAttribute(run.m, 73)) +
                    ", the rules " + model.text;
        else
            fault = SpeakerDiffers(run.m, model.speaker);
        if (!fault.empty()) {
            ++seen.mismatches;
            ADD_FAILURE() << "tick " << n << " at count " << run.m.TickCount() << ": " << fault;
        }
        uint32_t hertz = run.m.CurrentFrequency();
        toneRun = !hertz ? 0 : hertz == lastHertz ? toneRun + 1 : 1;
        lastHertz = hertz;
        seen.longestTone = std::max(seen.longestTone, toneRun);
        if (stepBefore == 0 && model.step == 1)
            phaseStart = n;
        if (phaseStart >= 0 && left < 0 && model.held)
            ++seen.heldTicks;
        if (model.held && wasHeld && SpeakerPorts(run.m).Any())
            ++seen.portTicksWhileHeld;
        if (stepBefore == 6 && model.step == 0) {
            ++seen.ends;
            seen.phaseTicks = n - phaseStart + 1;
            left = after + 1;
        }
        if (left > 0)
            --left;
    }
    return seen;
}

// ---- around midnight ---------------------------------------------------------

// Start times that put the end of a 1-minute count-down, or a 1-minute
// burst, in the last seconds before 180000h, into the 9.7 seconds between
// it and the BIOS roll-over, and after the roll-over; and starts inside
// those 9.7 seconds and just after them.
std::vector<uint32_t> MidnightStarts()
{
    std::vector<uint32_t> counts;
    for (int32_t second = 86325; second <= 86352; ++second)   // ends around both
        counts.push_back(CountAt(second));
    for (int32_t second = 86395; second < Day; ++second)       // starts just before 180000h
        counts.push_back(CountAt(second));
    for (uint32_t count : {HighWord24, HighWord24 + 0x40, HighWord24 + 0x80, BiosDay - 1})
        counts.push_back(count);                               // inside the 9.7 s
    for (uint32_t count : {0u, 5u})                            // after the roll-over
        counts.push_back(count);
    return counts;
}

std::string Describe(uint32_t count)
{
    char s[64];
    std::snprintf(s, sizeof s, "start at count %06X (SecondsOfDay %d)", count, SecondsAt(count));
    return s;
}

TEST(MidnightFallBacks, ACountDownOfAMinuteBeepsItsTwentyBeepsOnceWithNoToneLeftOn)
{
    for (uint32_t start : MidnightStarts()) {
        SCOPED_TRACE(Describe(start));
        Pc run;
        run.Install("SANDGLAS", "1", start);
        CountDownModel model(60, run.Now());
                Seen seen = CountDown(run, model, 1500);
        EXPECT_TRUE(model.done);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_LE(seen.longestTone, 3) << "ticks of one beep";
        EXPECT_EQ(seen.phaseTicks - seen.heldTicks, 101)
            << "beep phase " << seen.phaseTicks << " ticks, " << seen.heldTicks << " of them held";
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(seen.portTicksWhileHeld, 0);
    }
}

TEST(MidnightFallBacks, AReminderOfAMinuteSoundsItsBurstOnceWithNoToneLeftOn)
{
    struct Case {
        uint32_t start;
        uint32_t firstTick;   // where ticking begins; 0: at the start
    };
    std::vector<Case> cases;
    for (uint32_t start : MidnightStarts())
        cases.push_back({start, 0});
    // Ticks from 1 minute on always reach the burst's second on its first
    // tick; one that comes late (another handler held the chain back) lets
    // the roll-over cut the burst short.
    cases.push_back({CountAt(86348), BiosDay - 4});
    cases.push_back({CountAt(86348), BiosDay - 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.start) + (c.firstTick ? ", ticks from " + std::to_string(c.firstTick) : ""));
        Pc run;
        run.Install("NAGBELLS", "/d 1", c.start);
        ReminderModel model(60, run.Now());
        run.lateTick = c.firstTick;
        Seen seen = Reminder(run, model, 1500, 40);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(seen.longestTone, 1) << "ticks at one pitch";
        EXPECT_EQ(seen.phaseTicks - seen.heldTicks, 7)
            << "burst " << seen.phaseTicks << " ticks, " << seen.heldTicks << " of them held";
        EXPECT_EQ(seen.portTicksWhileHeld, 0);
    }
}

// ---- a clock set back ----------------------------------------------------------

const int32_t SetBacks[] = {5, 10, 130, 3600, 36000};
constexpr int32_t TenOClock = 36000;

// A 10-minute count-down started at 10:00:00 and set back at 10:02:00 shows
// the plain difference: 10 minutes less the (negative) time since the start.
TEST(ClockSetBack, WhileCountingTheCountDownShowsTheLongerTimeAndEndsWhenItHasRunOut)
{
    const char* shown[] = {"00:08:05", "00:08:10", "00:10:10", "01:08:00", "10:08:00"};
    for (size_t i = 0; i < std::size(SetBacks); ++i) {
        int32_t back = SetBacks[i];
        SCOPED_TRACE("set back " + std::to_string(back) + " s");
        Pc run;
        run.Install("SANDGLAS", "10", CountAt(TenOClock));
        CountDownModel model(600, run.Now());
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 120)));
        model.Tick(run.Now());
        ASSERT_EQ(Cells(run.m, 57), "00:08:00");
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 120 - back)));
        model.Tick(run.Now());
        EXPECT_EQ(Cells(run.m, 57), shown[i]);
        EXPECT_EQ(Cells(run.m, 57), model.text);
        EXPECT_EQ(CellsAttribute(run.m, 57), 0x10);
        // No alarm on the way: a tick in each minute still to run, then
        // the last second of the count, tick by tick from there.
        for (int32_t at = TenOClock + 120 - back + 60; at < TenOClock + 600; at += 60) {
            ASSERT_TRUE(run.Tick(true, CountAt(at)));
            model.Tick(run.Now());
            EXPECT_EQ(Cells(run.m, 57), model.text);
            EXPECT_TRUE(run.m.Tones().empty()) << "early alarm at " << Hms(at);
        }
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 600)));
        model.Tick(run.Now());
        EXPECT_EQ(Cells(run.m, 57), "00:00:00");
        Seen seen = CountDown(run, model, 30 + 101);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_TRUE(model.done);
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(run.m.Tones().size(), 40u);
    }
}

// A 1-minute count-down from 10:00:00, set back on its sixth beep tick,
// with the first beep sounding: the count comes back, the tone goes off once
// and the speaker is left alone until the beeps go on from their seventh
// tick.  Set-backs of an hour or more are not ticked through: the clock is
// moved on to a second before the count-down runs out again.
TEST(ClockSetBack, WhileBeepingTheBeepsWaitInSilenceAndGoOnWhereTheyStopped)
{
    for (int32_t back : SetBacks) {
        SCOPED_TRACE("set back " + std::to_string(back) + " s");
        Pc run;
        run.Install("SANDGLAS", "1", CountAt(TenOClock));
        CountDownModel model(60, run.Now());
        auto sixthBeepTick = [](const CountDownModel& c) { return c.beepTicks == 5; };
        int limit = back > 130 ? 1092 + 6 + 200 : 1092 + 101 + 19 * back + 40;
        Seen seen = CountDown(run, model, limit, sixthBeepTick, back);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_EQ(seen.portTicksWhileHeld, 0);
        EXPECT_EQ(model.beepTicks, back > 130 ? 5 : 100);
        if (back > 130) {
            // Shown on the tick of the set-back: a minute less 61 seconds
            // and the clock's change.
            ASSERT_TRUE(model.held);
            EXPECT_EQ(run.m.CurrentFrequency(), 0u);
            ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 59)));
            model.Tick(run.Now());
            EXPECT_EQ(Cells(run.m, 57), "00:00:01");
            EXPECT_TRUE(SpeakerPorts(run.m).Any() == false);
            seen = CountDown(run, model, 40 + 101);
            EXPECT_EQ(seen.mismatches, 0);
            EXPECT_EQ(seen.portTicksWhileHeld, 0);
        }
        EXPECT_TRUE(model.done);
        EXPECT_LE(seen.longestTone, 3);
        EXPECT_EQ(run.m.Tones().size(), 40u);
    }
}

// NAGBELLS 10 /d started at 10:00:00 and set back at 10:02:00: the elapsed
// time is the plain difference; while it is negative the cells keep their
// text.  The burst comes when ten minutes have passed since the start on
// the clock as it now reads.
TEST(ClockSetBack, WhileWaitingTheReminderShowsThePlainDifferenceAndSoundsOnTime)
{
    const char* shown[] = {"00:01:55", "00:01:50", "00:02:00", "00:02:00", "00:02:00"};
    for (size_t i = 0; i < std::size(SetBacks); ++i) {
        int32_t back = SetBacks[i];
        SCOPED_TRACE("set back " + std::to_string(back) + " s");
        Pc run;
        run.Install("NAGBELLS", "/d 10", CountAt(TenOClock));
        ReminderModel model(600, run.Now());
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 120)));
        model.Tick(run.Now());
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 120 - back)));
        model.Tick(run.Now());
        EXPECT_EQ(Cells(run.m, 73), shown[i]);
        EXPECT_EQ(Cells(run.m, 73), model.text);
        EXPECT_EQ(run.m.CurrentFrequency(), 0u);
        for (int32_t at = TenOClock + 120 - back + 60; at < TenOClock + 600; at += 60) {
            ASSERT_TRUE(run.Tick(true, CountAt(at)));
            model.Tick(run.Now());
            EXPECT_EQ(Cells(run.m, 73), model.text);
            EXPECT_TRUE(run.m.Tones().empty()) << "early alarm at " << Hms(at);
        }
        ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 600)));
        model.Tick(run.Now());
        Seen seen = Reminder(run, model, 60, 20);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(seen.phaseTicks, 7);
    }
}

// NAGBELLS 1 /d from 10:00:00, set back on the fourth tick of its burst:
// the burst waits at its third step, the tone switched off once, and goes
// on with 280 Hz when a minute has passed again on the clock.
TEST(ClockSetBack, WhileBurstingTheBurstWaitsInSilenceAndGoesOnWhereItStopped)
{
    for (int32_t back : SetBacks) {
        SCOPED_TRACE("set back " + std::to_string(back) + " s");
        Pc run;
        run.Install("NAGBELLS", "/d 1", CountAt(TenOClock));
        ReminderModel model(60, run.Now());
        auto fourthBurstTick = [](const ReminderModel& r) { return r.step == 3; };
        int limit = back > 130 ? 1130 + 3 + 200 : 1130 + 7 + 19 * back + 40;
        Seen seen = Reminder(run, model, limit, 20, fourthBurstTick, back);
        EXPECT_EQ(seen.mismatches, 0);
        EXPECT_EQ(seen.portTicksWhileHeld, 0);
        EXPECT_EQ(seen.longestTone, 1);
        if (back > 130) {
            ASSERT_TRUE(model.held);
            EXPECT_EQ(model.step, 3);
            EXPECT_EQ(Cells(run.m, 73), "00:01:01");   // negative: the last text stays
            ASSERT_TRUE(run.Tick(true, CountAt(TenOClock + 60)));
            model.Tick(run.Now());
            EXPECT_EQ(Cells(run.m, 73), "00:01:00");
            EXPECT_FALSE(SpeakerPorts(run.m).Any());
            seen = Reminder(run, model, 60, 20);
            EXPECT_EQ(seen.mismatches, 0);
            EXPECT_EQ(seen.portTicksWhileHeld, 0);
        }
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(model.step, 0);
        // Six pitches in all, each once, rising.
        std::vector<uint32_t> pitches;
        for (const bench::ToneChange& t : run.m.Tones())
            if (t.frequency && (pitches.empty() || pitches.back() != t.frequency))
                pitches.push_back(t.frequency);
        EXPECT_EQ(pitches, (std::vector<uint32_t>{220, 240, 260, 280, 300, 320}));
    }
}

}  // namespace
