// Interrupts that find the programs at any point: every handler on every
// path, entered with random register contents, hands the interrupted
// program back everything it had, takes the same few bytes of its stack on
// every delivery of the path and writes nothing but its own memory, the
// screen and the interrupted stack.  And a timer tick that arrives while a
// program is still starting, with the others resident, leaves the start-up
// undisturbed.
#include "bench_helpers.h"
#include "neighbours.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <map>

using End = bench::RunResult::End;

namespace {

// SecondsOfDay as the programs compute it, and the first tick count at
// which it reads `seconds`.
uint32_t CountAt(int32_t seconds)
{
    uint32_t inHour = (uint32_t)seconds % 3600;
    return (uint32_t)seconds / 3600 << 16 | (inHour * 65536 + 3599) / 3600;
}

// The keyboard interrupt of a BIOS that sees Ctrl-Break: INT 1Bh, then the
// end of interrupt.  At 007C:0000, clear of the other hooks below.
void InstallBreakKey(bench::Machine& m)
{
    const uint8_t code[] = {
        0xCD, 0x1B,               // int 1Bh
        0x50,                     // push ax
        0xB0, 0x20, 0xE6, 0x20,   // mov al, 20h; out 20h, al
        0x58,                     // pop ax
        0xCF,                     // iret
    };
    m.WriteBytes(0x7C0, std::string((const char*)code, sizeof code));
    m.SetVectorRaw(0x09, {0x0000, 0x007C});
}

// ---- what each path leaves behind ------------------------------------------------

struct Probe {
    const bench::Machine& m;
    const kit::Placement& at;
    const bench::Delivery& d;
    int32_t Var(const char* name) const { return (int32_t)m.Read32(at.DataAddress(name)); }
    uint8_t Byte(const char* name) const { return m.Read8(at.DataAddress(name)); }
};

using Check = std::string (*)(const Probe&);

std::string NoCheck(const Probe&)
{
    return "";
}

std::string Waiting(const Probe& p)
{
    return p.Var("BurstStep") == 0 && p.m.CurrentFrequency() == 0 ? "" : "not waiting in silence";
}

std::string Bursting(const Probe& p)
{
    int32_t step = p.Var("BurstStep");
    return step >= 1 && step <= 6 && p.m.CurrentFrequency() == (uint32_t)(200 + 20 * step)
               ? ""
               : "not at a step of the burst";
}

std::string Held(const Probe& p)
{
    int32_t step = p.Var("BurstStep");
    return step >= 1 && step <= 6 && p.m.CurrentFrequency() == 0 ? "" : "the burst is not held";
}

std::string Counting(const Probe& p)
{
    return p.Var("BeepTicks") == 0 && !p.Byte("CountDone") ? "" : "not counting";
}

std::string Beeping(const Probe& p)
{
    int32_t n = p.Var("BeepTicks");
    return n >= 1 && n <= 100 && !p.Byte("CountDone") ? "" : "not beeping";
}

std::string Done(const Probe& p)
{
    return p.Byte("CountDone") && p.m.CurrentFrequency() == 0 ? "" : "not done";
}

std::string SpeakerOff(const Probe& p)
{
    return (p.m.Port61() & 3) == 0 ? "" : "the speaker is on";
}

std::string Letters(const Probe& p, const char* expected)
{
    std::string shown;
    for (int column = 78; column <= 80; ++column)
        shown += (char)p.m.ScreenChar(column, 1);
    return shown == expected ? "" : "shows " + shown;
}

std::string LocksOn(const Probe& p)
{
    return Letters(p, "SNC");
}

std::string LocksOff(const Probe& p)
{
    return Letters(p, "snc");
}

std::string Swallowed(const Probe& p)
{
    return p.d.biosKeyboardEntered ? "passed on" : "";
}

std::string PassedOn(const Probe& p)
{
    return p.d.biosKeyboardEntered ? "" : "swallowed";
}

// ---- the paths ---------------------------------------------------------------

enum class Event { TickAt, Tick, Key, Break };

struct Step {
    std::string path;
    Event event;
    uint32_t value = 0;      // the tick count, or the scan code
    uint8_t shiftFlags = 0;
    Check check = NoCheck;
};

struct Scenario {
    const char* program;
    const char* tail;
    uint32_t installedAt;   // tick count
    std::vector<Step> steps;
};

// One interval of a minute and its burst, held back once by a clock set
// back in the middle, with Ctrl-Break now and then.
std::vector<Step> ReminderSteps(bool display)
{
    std::string with = display ? " /d" : "";
    std::string waiting = "NAGBELLS waiting" + with, burst = "NAGBELLS burst" + with,
                held = "NAGBELLS burst held" + with, seventh = "NAGBELLS seventh tick" + with,
                brk = "NAGBELLS Ctrl-Break" + with;
    return {
        {waiting, Event::TickAt, CountAt(1000), 0, Waiting},
        {waiting, Event::TickAt, CountAt(1030), 0, Waiting},
        {brk, Event::Break},
        {waiting, Event::Tick, 0, 0, Waiting},
        {waiting, Event::TickAt, CountAt(1061) - 1, 0, Waiting},
        {burst, Event::TickAt, CountAt(1061), 0, Bursting},
        {burst, Event::Tick, 0, 0, Bursting},
        {burst, Event::Tick, 0, 0, Bursting},
        {held, Event::TickAt, CountAt(1055), 0, Held},
        {brk, Event::Break},
        {held, Event::Tick, 0, 0, Held},
        {burst, Event::TickAt, CountAt(1061), 0, Bursting},
        {burst, Event::Tick, 0, 0, Bursting},
        {burst, Event::Tick, 0, 0, Bursting},
        {seventh, Event::Tick, 0, 0, Waiting},
        {waiting, Event::Tick, 0, 0, Waiting},
        {brk, Event::Break},
        {waiting, Event::Tick, 0, 0, Waiting},
    };
}

std::vector<Step> CountDownSteps()
{
    std::vector<Step> steps = {
        {"SANDGLAS counting", Event::TickAt, CountAt(36000), 0, Counting},
        {"SANDGLAS counting", Event::TickAt, CountAt(36030), 0, Counting},
        {"SANDGLAS Ctrl-Break", Event::Break},
        {"SANDGLAS counting", Event::Tick, 0, 0, Counting},
        {"SANDGLAS counting", Event::TickAt, CountAt(36060), 0, Counting},
        {"SANDGLAS beeping", Event::TickAt, CountAt(36061), 0, Beeping},
    };
    for (int i = 2; i <= 100; ++i)   // tone on at 5, 10, ..., off at 8, 13, ...
        steps.push_back({"SANDGLAS beeping", Event::Tick, 0, 0, Beeping});
    steps.push_back({"SANDGLAS Ctrl-Break", Event::Break});
    steps.push_back({"SANDGLAS finishing", Event::Tick, 0, 0, Done});
    for (int i = 0; i < 4; ++i)
        steps.push_back({"SANDGLAS done", Event::Tick, 0, 0, Done});
    steps.push_back({"SANDGLAS Ctrl-Break", Event::Break});
    return steps;
}

enum : uint8_t { Ctrl = 0x04, Alt = 0x08, Scroll = 0x10, Num = 0x20, Caps = 0x40 };

const std::vector<Scenario>& Scenarios()
{
    static const std::vector<Scenario> scenarios = {
        {"NAGBELLS", "1", CountAt(1000), ReminderSteps(false)},
        {"NAGBELLS", "/d 1", CountAt(1000), ReminderSteps(true)},
        {"SANDGLAS", "1", CountAt(36000), CountDownSteps()},
        {"HUSHBOX", "", 0,
         {{"HUSHBOX tick", Event::Tick, 0, 0, SpeakerOff},
          {"HUSHBOX Ctrl-Break", Event::Break},
          {"HUSHBOX tick", Event::TickAt, CountAt(50000), 0, SpeakerOff},
          {"HUSHBOX tick", Event::Tick, 0, 0, SpeakerOff},
          {"HUSHBOX Ctrl-Break", Event::Break},
          {"HUSHBOX tick", Event::Tick, 0, 0, SpeakerOff}}},
        {"GLOW", " c n s", 0,
         {{"GLOW locks on", Event::Tick, 0, Caps | Num | Scroll, LocksOn},
          {"GLOW locks off", Event::Tick, 0, 0, LocksOff},
          {"GLOW locks on", Event::Tick, 0, 0xFF, LocksOn},
          {"GLOW locks off", Event::Tick, 0, 0x8F, LocksOff},
          {"GLOW locks on", Event::Tick, 0, Caps | Num | Scroll | Ctrl, LocksOn},
          {"GLOW locks off", Event::Tick, 0, Alt, LocksOff}}},
        {"GLOW", " s", 0,
         {{"GLOW one letter", Event::Tick, 0, Scroll},
          {"GLOW one letter", Event::Tick, 0, 0},
          {"GLOW one letter", Event::Tick, 0, Scroll | Caps}}},
        {"WALLDIAL", "", 0,
         {{"WALLDIAL tick", Event::TickAt, CountAt(0)},
          {"WALLDIAL tick", Event::TickAt, CountAt(86399)},
          {"WALLDIAL tick", Event::Tick},
          {"WALLDIAL tick", Event::TickAt, 0x180000},
          {"WALLDIAL tick", Event::TickAt, CountAt(45296)}}},
        {"STAYUP", "", 0,
         {{"STAYUP swallowed", Event::Key, 0x53, Ctrl | Alt, Swallowed},
          {"STAYUP passed on", Event::Key, 0x1E, 0, PassedOn},
          {"STAYUP passed on", Event::Key, 0x53, Ctrl, PassedOn},
          {"STAYUP swallowed", Event::Key, 0x53, 0xFF, Swallowed},
          {"STAYUP passed on", Event::Key, 0xD3, Ctrl | Alt, PassedOn},
          {"STAYUP passed on", Event::Key, 0xE0, Ctrl | Alt, PassedOn},
          {"STAYUP swallowed", Event::Key, 0x53, Ctrl | Alt | Caps, Swallowed},
          {"STAYUP passed on", Event::Key, 0x00, 0x0C, PassedOn}}},
    };
    return scenarios;
}

// Every path of every program; with `careless`, a tick handler installed
// before the program loads its own values into every register and returns.
void EveryPath(bool careless)
{
    std::mt19937 rng(1010);
    std::map<std::string, std::vector<uint32_t>> stackBytes;   // by path, in delivery order
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(std::string(s.program) + " " + s.tail);
        bench::Machine m;
        m.SetTickCount(s.installedAt);
        if (careless)
            kit::InstallCarelessTickHandler(m);
        bench::RunResult r = m.Run(kit::ProgramPath(s.program), s.tail);
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        kit::Placement at = kit::Place(s.program, r.psp);
        // What start-up left in the stack area is gone: the handlers must
        // not need it.
        kit::WipeStackArea(m, at);
        if (std::string(s.program) != "STAYUP")
            InstallBreakKey(m);
        bool hushbox = std::string(s.program) == "HUSHBOX";
        bench::ArenaEntry dos = m.Arena().front();   // holds the interrupted program
        const std::vector<kit::Span> allowed = {
            {kit::Linear(r.psp, 0), kit::Linear(r.psp, 0) + r.keptParagraphs * 16u},
            {kit::Linear(dos.segment, 16), kit::Linear((uint16_t)(dos.segment + 1 + dos.size), 0)},
            kit::ColourScreenSpan,
            {0x417, 0x419},   // shift flags, kept by the BIOS keyboard handler
            {0x496, 0x497},   // its E0h mark and right-hand keys; STAYUP clears the mark
            {0x46C, 0x471},   // tick count and midnight flag, kept by the BIOS timer
        };
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ", " + step.path);
            m.SetShiftFlags(step.shiftFlags);
            // Speaker bits as found: any for HUSHBOX, which turns them off;
            // off for the others, whose paths are told by the tone.
            uint8_t port61 = (uint8_t)rng();
            m.SetPort61(hushbox ? port61 : port61 & 0xFC);
            m.SetForegroundRegisters(kit::RandomRegisters(rng));
            m.ClearWrites();
            bench::Delivery d = step.event == Event::TickAt ? m.TickAt(step.value)
                                : step.event == Event::Tick ? m.Tick()
                                : step.event == Event::Key  ? m.Key((uint8_t)step.value)
                                                            : m.Key(0x46);   // Ctrl-Break
            ASSERT_TRUE(d.completed) << d.problem;
            EXPECT_TRUE(d.registersPreserved) << d.differences;
            EXPECT_EQ(kit::StrayWrite(m, allowed), "");
            EXPECT_EQ(step.check(Probe{m, at, d}), "");
            stackBytes[step.path].push_back(d.programStackBytes);
        }
    }
    for (const auto& [path, bytes] : stackBytes) {
        SCOPED_TRACE(path);
        for (uint32_t b : bytes)
            EXPECT_EQ(b, bytes.front()) << "bytes of the interrupted stack differ between deliveries";
        // The program's interrupt frame, the saved registers and the chained
        // call's frame; the work itself runs on a stack of the program's own.
        EXPECT_LE(bytes.front(), 48u);
        std::printf("%-26s %2u bytes of the interrupted stack\n", path.c_str(), bytes.front());
    }
}

TEST(HardeningInterrupts, EveryHandlerOnEveryPathKeepsTheRegistersAndAFixedSmallPieceOfStack)
{
    EveryPath(false);
}

// The previous handler is foreign code: whatever it leaves in the
// registers, the interrupted program gets its own values back.
TEST(HardeningInterrupts, EveryPathHandsBackTheRegistersThatACarelessPreviousHandlerChanged)
{
    EveryPath(true);
}


// ---- a tick while a program is starting ------------------------------------------

struct Starter {
    const char* program;
    const char* tail;
};

const Starter Suite[] = {{"WALLDIAL", ""}, {"HUSHBOX", ""},     {"NAGBELLS", "5"},
                         {"SANDGLAS", "5"}, {"GLOW", " c n s"}, {"STAYUP", ""}};

struct StartOutcome {
    bench::RunResult result;
    std::string screen;    // all but the cells the resident programs write
    std::string startUp;   // the start-up part above the interrupt work's stack
};

// Starts `target` last, after the rest of the suite and `saving` tick
// handlers of other programs, with or without ticks during its calls.
StartOutcome StartLast(const std::string& target, int saving, bool ticks)
{
    bench::Machine m;
    m.SetTickCount(CountAt(36000));
    const char* tail = "";
    for (const Starter& s : Suite) {
        if (s.program == target) {
            tail = s.tail;
            continue;
        }
        bench::RunResult r = m.Run(kit::ProgramPath(s.program), s.tail);
        EXPECT_EQ(r.end, End::Resident) << s.program << ": " << r.fault;
    }
    for (int slot = 0; slot < saving; ++slot)
        kit::InstallSavingTickHandler(m, slot);
    if (ticks)
        kit::TickAtEveryCall(m);
    StartOutcome o;
    o.result = m.Run(kit::ProgramPath(target), tail);
    for (int row = 1; row <= 25; ++row)
        o.screen += row == 1 ? m.ScreenRow(1).substr(0, 56) : m.ScreenRow(row);
    kit::Placement at = kit::Place(target, o.result.psp);
    uint16_t from = at.Symbol("__stack_top"), to = at.Symbol("__startup_end");
    o.startUp = m.ReadBytes(kit::Linear(at.data, from), to - from);
    return o;
}

// Where two images of the start-up part first differ, counted from the top
// of the stack, where it begins.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return "byte " + std::to_string(i) + " of " + std::to_string(b.size());
    return "";
}

// The start goes exactly as without the ticks: the same messages, and its
// start-up code, constants and variables untouched by the ticks' frames.
void ExpectUndisturbedStart(const std::string& target, int saving)
{
    SCOPED_TRACE(target + " started last, " + std::to_string(saving) + " saving handlers");
    StartOutcome quiet = StartLast(target, saving, false);
    StartOutcome ticked = StartLast(target, saving, true);
    ASSERT_EQ(quiet.result.end, End::Resident) << quiet.result.fault;
    EXPECT_EQ(ticked.result.end, End::Resident) << ticked.result.fault;
    EXPECT_EQ(ticked.result.exitCode, 0);
    EXPECT_EQ(ticked.result.out, quiet.result.out);
    EXPECT_EQ(ticked.screen, quiet.screen);
    EXPECT_EQ(FirstDifference(ticked.startUp, quiet.startUp), "") << "the ticks wrote into the start-up part";
}

// A tick that runs through the other programs' handlers on the starting
// program's stack must find room below its deepest use and leave the
// start-up part above the stack alone.  When start-up's code lay in the
// bottom of the stack, a tick through the four other tick programs
// (108 bytes) once overwrote GLOW's doorway code.
TEST(HardeningInterrupts, TicksDuringStartUpWithTheOthersResidentLeaveItUndisturbed)
{
    for (const char* target : {"NAGBELLS", "SANDGLAS", "HUSHBOX", "GLOW", "WALLDIAL", "STAYUP"})
        ExpectUndisturbedStart(target, 0);
}

// Two more tick handlers that save every register: 200 bytes of the
// starting program's stack in all.  NAGBELLS and SANDGLAS once had only 128
// and 162 bytes to spare.
TEST(HardeningInterrupts, TicksThroughTwoSavingHandlersMoreLeaveTheStartUndisturbed)
{
    for (const char* target : {"NAGBELLS", "SANDGLAS", "HUSHBOX", "GLOW", "WALLDIAL", "STAYUP"})
        ExpectUndisturbedStart(target, 2);
}

}  // namespace
