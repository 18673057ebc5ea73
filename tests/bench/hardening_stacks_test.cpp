// Room on the stacks for neighbours that are hungry for stack: other
// programs' tick handlers that run while a program starts (on its start-up
// stack), in the moment between hooking the timer and going resident, and
// nested inside the program's own tick work (on its tick stack).  Each
// uses 2 KiB of whatever stack it finds and fills it, so that anything it
// reaches shows.
#include "bench_helpers.h"
#include "neighbours.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using End = bench::RunResult::End;

namespace {

const uint32_t InstalledAt = kit::CountAt(36000);   // 10:00:00

struct Program {
    const char* name;
    const char* tail;
    // Drives the resident copy once and says what is wrong, if anything.
    std::function<std::string(bench::Machine&)> works;
};

// Where two images first differ, or an empty text.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return "byte " + std::to_string(i) + " of " + std::to_string(b.size());
    return "";
}

std::string Cells(const bench::Machine& m, int first, int count)
{
    return m.ScreenRow(1).substr(first - 1, count);
}

std::string Expect(const std::string& what, const std::string& shown, const std::string& wanted)
{
    return shown == wanted ? "" : what + " shows " + shown + ", not " + wanted;
}

const std::vector<Program>& Programs()
{
    static const std::vector<Program> programs = {
        {"WALLDIAL", "", [](bench::Machine& m) {
             m.TickAt(kit::CountAt(45296));
             return Expect("the clock", Cells(m, 73, 8), "12:34:56");
         }},
        {"HUSHBOX", "", [](bench::Machine& m) {
             m.SetPort61(0x33);
             m.Tick();
             return m.Port61() == 0x30 ? std::string() : "the speaker is still on";
         }},
        {"GLOW", " c n s", [](bench::Machine& m) {
             m.SetShiftFlags(0x70);
             m.Tick();
             return Expect("the lock letters", Cells(m, 78, 3), "SNC");
         }},
        {"NAGBELLS", "/d 1", [](bench::Machine& m) {
             m.TickAt(kit::CountAt(36005));   // five seconds later
             return Expect("the elapsed time", Cells(m, 73, 8), "00:00:05");
         }},
        {"SANDGLAS", "1", [](bench::Machine& m) {
             m.TickAt(kit::CountAt(36005));
             return Expect("the count-down", Cells(m, 57, 8), "00:00:55");
         }},
        {"STAYUP", "", [](bench::Machine& m) {
             m.SetShiftFlags(0x0C);
             bench::Delivery d = m.Key(0x53);
             return d.biosKeyboardEntered ? "Ctrl-Alt-Del reached the BIOS" : "";
         }},
    };
    return programs;
}

struct Start {
    bench::RunResult result;
    std::string screen;    // rows 2 to 25: what start-up wrote
    std::string startUp;   // the start-up part, as start-up left it
};

Start StartOn(bench::Machine& m, const Program& p)
{
    m.SetTickCount(InstalledAt);
    Start s;
    s.result = m.Run(kit::ProgramPath(p.name), p.tail);
    for (int row = 2; row <= 25; ++row)
        s.screen += m.ScreenRow(row);
    if (s.result.end == End::Resident) {
        kit::Placement at = kit::Place(p.name, s.result.psp);
        uint16_t from = at.Symbol("__stack_bottom"), to = at.Symbol("__transient_end");
        s.startUp = m.ReadBytes(kit::Linear(at.data, from), to - from);
    }
    return s;
}

// Goes resident exactly as on a quiet machine, is found by a second start,
// and does its work.
void ExpectSameStartAndWorking(bench::Machine& m, const Program& p, const Start& quiet, const Start& s)
{
    ASSERT_EQ(quiet.result.end, End::Resident) << quiet.result.fault;
    ASSERT_EQ(s.result.end, End::Resident) << s.result.fault << "\n" << s.result.out;
    EXPECT_EQ(s.result.exitCode, 0);
    EXPECT_EQ(s.result.out, quiet.result.out);
    EXPECT_EQ(s.screen, quiet.screen);
    EXPECT_EQ(FirstDifference(s.startUp, quiet.startUp), "") << "something wrote into the start-up part";
    EXPECT_EQ(s.result.keptParagraphs, s.result.blockParagraphs);
    EXPECT_EQ(p.works(m), "");
    bench::RunResult again = m.Run(kit::ProgramPath(p.name), p.tail);
    EXPECT_EQ(again.end, End::Exited) << "a second start was not refused";
}

// A tick every few instructions of start-up, wherever interrupts are
// enabled, each through a 2 KiB neighbour on the starting program's stack.
TEST(HardeningStacks, StartUpTakenByTicksEveryFewInstructionsThroughAHungryNeighbour)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine calm;
        Start quiet = StartOn(calm, p);
        for (uint32_t every : {7u, 13u}) {
            SCOPED_TRACE("a tick every " + std::to_string(every) + " instructions");
            bench::MachineOptions o;
            o.tickEvery = every;
            o.instructionBudget = 40000000;
            bench::Machine m(o);
            kit::InstallHungryTickHandler(m);
            Start s = StartOn(m, p);
            EXPECT_GT(s.result.ticksDuringRun, 100u);
            ExpectSameStartAndWorking(m, p, quiet, s);
            // The neighbour's own use counts in the deepest point here; the
            // program's own is that of the quiet start.
            kit::Placement at = kit::Place(p.name, s.result.psp);
            uint32_t room = kit::StartUpStackRoom(at, s.result);
            EXPECT_GE(room, quiet.result.deepestStackUse + kit::HungryBytes);
            EXPECT_GE(room, quiet.result.deepestStackUse + kit::StartUpHeadroom);
        }
    }
}

// A tick at every DOS and BIOS call of start-up, through the same
// neighbour: also at the call that goes resident, when the timer vector
// already points at the program and the tick runs its work.
TEST(HardeningStacks, ATickBetweenHookingTheTimerAndGoingResidentDoesNoHarm)
{
    // Room lent above the block; a block from elsewhere; nothing.
    for (int room : {0, 1, 2}) {
        bool lent = room < 2;
        for (const Program& p : Programs()) {
            const char* how[] = {"", ", a block from elsewhere", ", nothing lent"};
            SCOPED_TRACE(std::string(p.name) + how[room]);
            bench::Machine calm;
            if (room)
                kit::RefuseBlockGrowth(calm, !lent);
            Start quiet = StartOn(calm, p);
            bench::Machine m;
            if (room)
                kit::RefuseBlockGrowth(m, !lent);
            if (lent)
                kit::InstallHungryTickHandler(m);
            else
                kit::InstallSavingTickHandler(m, 0);   // see the next test
            kit::TickAtEveryCall(m);
            Start s = StartOn(m, p);
            ExpectSameStartAndWorking(m, p, quiet, s);
            if (!lent) {
                EXPECT_EQ(s.result.largestBlockParagraphs, s.result.blockParagraphs);
            }
        }
    }
}

// A DOS that takes interrupts inside its calls on the caller's stack,
// whatever the caller's flags: a tick through the 2 KiB neighbour at every
// call, start-up's first ones included.  Those must already run on the room
// DOS is about to lend or on the block it is about to give, not on the
// header's stack just above the start-up code.
TEST(HardeningStacks, ADosThatTakesInterruptsInsideItsCallsFindsRoomAtTheFirstCall)
{
    for (bool elsewhere : {false, true}) {
        for (const Program& p : Programs()) {
            SCOPED_TRACE(std::string(p.name) + (elsewhere ? ", a block from elsewhere" : ""));
            bench::Machine calm;
            if (elsewhere)
                kit::RefuseBlockGrowth(calm);
            Start quiet = StartOn(calm, p);
            bench::Machine m;
            if (elsewhere)
                kit::RefuseBlockGrowth(m);
            kit::InstallHungryTickHandler(m);
            kit::TickAtEveryCall(m, true);
            Start s = StartOn(m, p);
            ExpectSameStartAndWorking(m, p, quiet, s);
        }
    }
}

// Where DOS has no room anywhere, start-up runs on the top of its own
// stack area and leaves what the start-up part spares: less than 2 KiB, but
// room for the two register-saving neighbours above the rest of the suite.
TEST(HardeningStacks, WithNothingLentStartUpKeepsTheRoomOfItsStackArea)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine calm;
        kit::RefuseBlockGrowth(calm, true);
        Start quiet = StartOn(calm, p);
        bench::Machine m;
        kit::RefuseBlockGrowth(m, true);
        kit::InstallSavingTickHandler(m, 0);
        kit::InstallSavingTickHandler(m, 1);
        kit::TickAtEveryCall(m);
        Start s = StartOn(m, p);
        ExpectSameStartAndWorking(m, p, quiet, s);
        // The program's own deepest use is that of the quiet start.
        kit::Placement at = kit::Place(p.name, s.result.psp);
        uint32_t room = kit::StartUpStackRoom(at, s.result);
        ASSERT_GE(room, quiet.result.deepestStackUse);
        std::printf("%-9s nothing lent: %u bytes below start-up's deepest use\n", p.name,
                    room - quiet.result.deepestStackUse);
        EXPECT_GE(room - quiet.result.deepestStackUse, 2u * 46 + 64);
    }
}

// Where the block cannot grow, start-up runs in a copy of the data segment
// in a block from elsewhere, with as much room as would be lent: a tick
// every few instructions through the 2 KiB neighbour changes nothing.  The
// program keeps the same memory, byte for byte as with room lent, and gives
// the copy back.
TEST(HardeningStacks, WithNoRoomAboveTheBlockStartUpRunsInABlockFromElsewhere)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine calm;
        Start quiet = StartOn(calm, p);
        ASSERT_EQ(quiet.result.end, End::Resident) << quiet.result.fault;
        kit::Placement lentAt = kit::Place(p.name, quiet.result.psp);
        uint16_t bottom = lentAt.Symbol("__stack_bottom"), constantsEnd = lentAt.Symbol("__tbss_start");
        // The code, the IdString slot and the resident variables; and the
        // start-up code and constants, which nothing may write into.
        auto kept = [&](const bench::Machine& on, uint16_t psp) {
            kit::Placement at = kit::Place(p.name, psp);
            return on.ReadBytes(kit::Linear(at.code, 0), (at.data - at.code) * 16u + bottom);
        };
        auto startUpCode = [&](const bench::Machine& on, uint16_t psp) {
            kit::Placement at = kit::Place(p.name, psp);
            return on.ReadBytes(kit::Linear(at.data, bottom), constantsEnd - bottom);
        };
        // In the real data segment they stay as loaded: start-up's
        // variables among the constants change only in the copy.
        std::string loaded;
        {
            std::ifstream file(kit::ProgramPath(p.name), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            uint32_t at = 32 + (lentAt.data - lentAt.code) * 16u + bottom;
            ASSERT_GE(bytes.size(), at + (constantsEnd - bottom));
            loaded = bytes.substr(at, constantsEnd - bottom);
        }
        std::string keptLent = kept(calm, quiet.result.psp);
        {
            SCOPED_TRACE("no ticks");
            bench::Machine m;
            kit::RefuseBlockGrowth(m);
            Start s = StartOn(m, p);
            ASSERT_EQ(s.result.end, End::Resident) << s.result.fault << "\n" << s.result.out;
            EXPECT_EQ(s.result.psp, quiet.result.psp);
            EXPECT_EQ(FirstDifference(kept(m, s.result.psp), keptLent), "");
            EXPECT_EQ(FirstDifference(startUpCode(m, s.result.psp), loaded), "");
            EXPECT_EQ(s.result.keptParagraphs, quiet.result.keptParagraphs);
            ASSERT_EQ(s.result.allocations.size(), 1u);
            EXPECT_EQ(s.result.stackMovedTo, s.result.allocations[0].segment);
            EXPECT_EQ(s.result.deepestStackUse, quiet.result.deepestStackUse);
        }
        for (uint32_t every : {7u, 13u}) {
            SCOPED_TRACE("a tick every " + std::to_string(every) + " instructions");
            bench::MachineOptions o;
            o.tickEvery = every;
            o.instructionBudget = 40000000;
            bench::Machine m(o);
            kit::RefuseBlockGrowth(m);
            kit::InstallHungryTickHandler(m);
            Start s = StartOn(m, p);
            EXPECT_GT(s.result.ticksDuringRun, 100u);
            ASSERT_EQ(s.result.end, End::Resident) << s.result.fault << "\n" << s.result.out;
            EXPECT_EQ(s.result.exitCode, 0);
            EXPECT_EQ(s.result.out, quiet.result.out);
            EXPECT_EQ(s.screen, quiet.screen);
            EXPECT_EQ(s.result.keptParagraphs, quiet.result.keptParagraphs);
            EXPECT_EQ(s.result.keptParagraphs, s.result.blockParagraphs);
            EXPECT_EQ(s.result.largestBlockParagraphs, s.result.blockParagraphs) << "the block grew";
            EXPECT_EQ(FirstDifference(startUpCode(m, s.result.psp), loaded), "")
                << "something wrote into the start-up code";
            // The copy, with the room of the lent case above its stack, and
            // given back: the only block the program keeps is its own.
            ASSERT_EQ(s.result.allocations.size(), 1u);
            bench::RunResult::Allocation copy = s.result.allocations[0];
            EXPECT_EQ(s.result.stackMovedTo, copy.segment);
            kit::Placement at = kit::Place(p.name, s.result.psp);
            uint32_t room = copy.paragraphs * 16u - at.Symbol("__transient_end");
            EXPECT_GE(room, quiet.result.deepestStackUse + kit::HungryBytes);
            EXPECT_EQ(room, kit::StartUpStackRoom(lentAt, quiet.result));
            for (const bench::ArenaEntry& e : m.Arena())
                if (e.owner == s.result.psp)
                    EXPECT_EQ(e.segment + 1, s.result.psp) << "a block it still owns at " << e.segment;
            EXPECT_EQ(p.works(m), "");
            EXPECT_EQ(m.Run(kit::ProgramPath(p.name), p.tail).end, End::Exited) << "a second start was not refused";
        }
    }
}

// An end before going resident gives the copy back too.
TEST(HardeningStacks, AnEndFromABlockFromElsewhereGivesTheBlockBack)
{
    struct Refusal {
        const char* name;
        const char* tail;
    };
    for (Refusal r : {Refusal{"GLOW", ""}, Refusal{"NAGBELLS", "0"}, Refusal{"SANDGLAS", "x"}}) {
        SCOPED_TRACE(r.name);
        bench::Machine m;
        kit::RefuseBlockGrowth(m);
        std::vector<bench::ArenaEntry> before = m.Arena();
        bench::RunResult e = m.Run(kit::ProgramPath(r.name), r.tail);
        ASSERT_EQ(e.end, End::Exited) << e.fault;
        ASSERT_EQ(e.allocations.size(), 1u);
        EXPECT_EQ(e.stackMovedTo, e.allocations[0].segment);
        uint16_t freedAt = 0;
        for (const bench::RunResult::DosCallRecord& c : e.dosCalls)
            if (c.ax >> 8 == 0x49 && c.es == e.allocations[0].segment)
                freedAt = c.es;
        EXPECT_EQ(freedAt, e.allocations[0].segment) << "the program did not free the copy itself";
        EXPECT_EQ(m.Arena().size(), before.size());
    }
}

// GLOW's work calls the BIOS, which may enable interrupts: a tick that
// comes in there runs the timer interrupt and every tick handler below on
// GLOW's own tick stack, which lies above its variables.
TEST(HardeningStacks, ATickNestedInGlowsKeyboardCallFindsRoomOnItsTickStack)
{
    bench::MachineOptions o;
    o.tickInsideKeyboardService = true;
    bench::Machine m(o);
    kit::InstallHungryTickHandler(m);
    m.SetTickCount(InstalledAt);
    bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), " c n s");
    ASSERT_EQ(r.end, End::Resident) << r.fault;
    kit::Placement at = kit::Place("GLOW", r.psp);
    bench::FarPtr tick = m.Vector(0x1C);
    auto image = [&] { return kit::GlowResidentImage(m, at); };
    std::string resident = image();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        m.SetShiftFlags(i % 2 ? 0x70 : 0x00);
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(Cells(m, 78, 3), i % 2 ? "SNC" : "snc");
        EXPECT_EQ(FirstDifference(image(), resident), "") << "the nested tick reached GLOW's memory";
        EXPECT_EQ(m.Vector(0x1C).segment, tick.segment);
        EXPECT_EQ(m.Vector(0x1C).offset, tick.offset);
    }
    EXPECT_EQ(m.NestedTicks(), 6);
}

}  // namespace
