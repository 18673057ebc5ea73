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
    std::string screen;      // rows 2 to 25: what start-up wrote
    std::string startUp;     // the start-up part, as start-up left it, past DOS's header
    std::string code;        // code and IdString slot
    std::string resident;    // and the resident variables
    bench::FarPtr vectors[3];   // 09h, 1Bh, 1Ch
};

// Where the program starts: memory as the bench has it, or a gap of exactly
// the block its header asks for with all other memory taken.
enum class Memory { Plain, ExactGap };

Start StartOn(bench::Machine& m, const Program& p, Memory memory = Memory::Plain)
{
    m.SetTickCount(InstalledAt);
    if (memory == Memory::ExactGap)
        kit::LeaveOneGap(m, kit::EnvironmentParagraphs(p.name), kit::LoadParagraphs(p.name));
    Start s;
    s.result = m.Run(kit::ProgramPath(p.name), p.tail);
    for (int row = 2; row <= 25; ++row)
        s.screen += m.ScreenRow(row);
    if (s.result.end == End::Resident) {
        kit::Placement at = kit::Place(p.name, s.result.psp);
        // Going resident, DOS writes the header of the free rest at the
        // end of the stack.
        uint16_t from = (uint16_t)((kit::ParagraphsThroughStack(at) - (at.data - at.psp)) * 16 + 16);
        uint16_t to = at.Symbol("__startup_end");
        s.startUp = m.ReadBytes(kit::Linear(at.data, from), to - from);
        s.code = m.ReadBytes(kit::Linear(at.code, 0), (at.data - at.code) * 16u + 256);
        s.resident = m.ReadBytes(kit::Linear(at.code, 0),
                                 (at.data - at.code) * 16u + at.Symbol("__stack_bottom"));
    }
    s.vectors[0] = m.Vector(0x09);
    s.vectors[1] = m.Vector(0x1B);
    s.vectors[2] = m.Vector(0x1C);
    return s;
}

// Goes resident exactly as on a quiet machine, keeping exactly its resident
// paragraphs, is found by a second start (where memory is left for one),
// and does its work.  The resident variables are compared where `same` ran
// the same ticks (or none).
void ExpectSameStartAndWorking(bench::Machine& m, const Program& p, const Start& quiet, const Start& s,
                               Memory memory = Memory::Plain, const Start* same = nullptr)
{
    ASSERT_EQ(quiet.result.end, End::Resident) << quiet.result.fault;
    ASSERT_EQ(s.result.end, End::Resident) << s.result.fault << "\n" << s.result.out;
    EXPECT_EQ(s.result.exitCode, 0);
    EXPECT_EQ(s.result.out, quiet.result.out);
    EXPECT_EQ(s.screen, quiet.screen);
    EXPECT_EQ(FirstDifference(s.startUp, quiet.startUp), "") << "something wrote into the start-up part";
    EXPECT_EQ(s.result.psp, quiet.result.psp);
    EXPECT_EQ(FirstDifference(s.code, quiet.code), "") << "the code or the IdString slot differs";
    if (same)
        EXPECT_EQ(FirstDifference(s.resident, same->resident), "") << "the resident image differs";
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(s.vectors[v].segment, quiet.vectors[v].segment) << "vector " << v;
        EXPECT_EQ(s.vectors[v].offset, quiet.vectors[v].offset) << "vector " << v;
    }
    EXPECT_EQ(s.result.blockParagraphs, kit::LoadParagraphs(p.name));
    EXPECT_EQ(s.result.keptParagraphs, kit::ParagraphsThroughStack(kit::Place(p.name, s.result.psp)));
    EXPECT_EQ(p.works(m), "");
    bench::RunResult again = m.Run(kit::ProgramPath(p.name), p.tail);
    if (memory == Memory::Plain)
        EXPECT_EQ(again.end, End::Exited) << "a second start was not refused";
    else
        EXPECT_NE(again.fault.find("not enough memory"), std::string::npos) << again.fault;
}

const char* Describe(Memory memory)
{
    return memory == Memory::Plain ? "" : ", in a gap of exactly its load size";
}

// A tick every few instructions of start-up, wherever interrupts are
// enabled, each through a 2 KiB neighbour on the starting program's stack;
// also with the program in a gap of exactly its size and no free memory
// anywhere else.
TEST(HardeningStacks, StartUpTakenByTicksEveryFewInstructionsThroughAHungryNeighbour)
{
    for (const Program& p : Programs()) {
        bench::Machine calm;
        kit::InstallHungryTickHandler(calm);
        Start quiet = StartOn(calm, p);
        for (uint32_t every : {7u, 13u}) {
            Start plain;
            for (Memory memory : {Memory::Plain, Memory::ExactGap}) {
                SCOPED_TRACE(std::string(p.name) + Describe(memory) + ", a tick every " +
                             std::to_string(every) + " instructions");
                bench::MachineOptions o;
                o.tickEvery = every;
                o.instructionBudget = 40000000;
                bench::Machine m(o);
                kit::InstallHungryTickHandler(m);
                Start s = StartOn(m, p, memory);
                EXPECT_GT(s.result.ticksDuringRun, 100u);
                if (memory == Memory::Plain)
                    plain = s;
                ExpectSameStartAndWorking(m, p, quiet, s, memory, &plain);
                // The neighbour's own use counts in the deepest point here; the
                // program's own is that of the quiet start.
                kit::Placement at = kit::Place(p.name, s.result.psp);
                uint32_t room = kit::StartUpStackRoom(at);
                EXPECT_GE(room, quiet.result.deepestStackUse + kit::HungryBytes);
                EXPECT_GE(room, quiet.result.deepestStackUse + kit::StartUpHeadroom);
                EXPECT_LE(s.result.deepestStackUse, room) << "the stack reached the resident variables";
            }
        }
    }
}

// A tick at every DOS and BIOS call of start-up, through the same
// neighbour: also at the call that goes resident, when the timer vector
// already points at the program and the tick runs its work.
TEST(HardeningStacks, ATickBetweenHookingTheTimerAndGoingResidentDoesNoHarm)
{
    for (const Program& p : Programs()) {
        bench::Machine calm;
        kit::InstallHungryTickHandler(calm);
        Start quiet = StartOn(calm, p);
        Start plain;
        for (Memory memory : {Memory::Plain, Memory::ExactGap}) {
            SCOPED_TRACE(std::string(p.name) + Describe(memory));
            bench::Machine m;
            kit::InstallHungryTickHandler(m);
            kit::TickAtEveryCall(m);
            Start s = StartOn(m, p, memory);
            if (memory == Memory::Plain)
                plain = s;
            ExpectSameStartAndWorking(m, p, quiet, s, memory, &plain);
        }
    }
}

// A DOS that takes interrupts inside its calls on the caller's stack,
// whatever the caller's flags: a tick through the 2 KiB neighbour at every
// call, from the first one on.
TEST(HardeningStacks, ADosThatTakesInterruptsInsideItsCallsFindsRoomAtTheFirstCall)
{
    for (const Program& p : Programs()) {
        bench::Machine calm;
        kit::InstallHungryTickHandler(calm);
        Start quiet = StartOn(calm, p);
        Start plain;
        for (Memory memory : {Memory::Plain, Memory::ExactGap}) {
            SCOPED_TRACE(std::string(p.name) + Describe(memory));
            bench::Machine m;
            kit::InstallHungryTickHandler(m);
            kit::TickAtEveryCall(m, true);
            Start s = StartOn(m, p, memory);
            if (memory == Memory::Plain)
                plain = s;
            ExpectSameStartAndWorking(m, p, quiet, s, memory, &plain);
        }
    }
}

// A timer that runs the tick chain on stacks of its own, as a BIOS or DOS's
// stacks for hardware interrupts may: a tick every few instructions, in a
// gap of exactly the program's size.
TEST(HardeningStacks, ATimerOnItsOwnStacksTicksThroughStartUpInAnExactGap)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine calm;
        kit::InstallStackSwitchingTimer(calm);
        Start quiet = StartOn(calm, p);
        bench::MachineOptions o;
        o.tickEvery = 11;
        o.instructionBudget = 40000000;
        bench::Machine m(o);
        kit::InstallStackSwitchingTimer(m);
        Start s = StartOn(m, p, Memory::ExactGap);
        EXPECT_GT(s.result.ticksDuringRun, 100u);
        ExpectSameStartAndWorking(m, p, quiet, s, Memory::ExactGap);
    }
}

// A neighbour that enables interrupts inside its tick handler: another
// tick comes in there and runs the whole chain, the 2 KiB neighbour
// included, again on the same stack.  A tick every few instructions, and
// one at every call, the one that goes resident included; in plain memory
// and in an exact gap.
TEST(HardeningStacks, TicksNestedInANeighbourThatEnablesInterruptsLeaveStartUpUndisturbed)
{
    for (const Program& p : Programs()) {
        auto neighbours = [](bench::Machine& m) {
            kit::InstallInterruptEnablingTickHandler(m);
            kit::InstallHungryTickHandler(m);
        };
        bench::Machine calm;
        neighbours(calm);
        Start quiet = StartOn(calm, p);
        for (bool everyCall : {false, true}) {
            for (Memory memory : {Memory::Plain, Memory::ExactGap}) {
                SCOPED_TRACE(std::string(p.name) + Describe(memory) +
                             (everyCall ? ", a tick at every call" : ", a tick every 7 instructions"));
                bench::MachineOptions o;
                o.tickInsideKeyboardService = true;
                o.tickEvery = everyCall ? 0 : 7;
                o.instructionBudget = 40000000;
                bench::Machine m(o);
                neighbours(m);
                if (everyCall)
                    kit::TickAtEveryCall(m);
                Start s = StartOn(m, p, memory);
                EXPECT_GT(m.NestedTicks(), everyCall ? 5 : 100);
                // The nested ticks count on the BIOS clock, so the times
                // the programs show and keep differ from the quiet start's.
                ASSERT_EQ(s.result.end, End::Resident) << s.result.fault << "\n" << s.result.out;
                EXPECT_EQ(s.result.out, quiet.result.out);
                EXPECT_EQ(s.screen, quiet.screen);
                EXPECT_EQ(FirstDifference(s.startUp, quiet.startUp), "") << "something wrote into the start-up part";
                EXPECT_EQ(FirstDifference(s.code, quiet.code), "") << "the code or the IdString slot differs";
                for (int v = 0; v < 3; ++v)
                    EXPECT_EQ(s.vectors[v].offset, quiet.vectors[v].offset) << "vector " << v;
                EXPECT_EQ(s.result.keptParagraphs, kit::ParagraphsThroughStack(kit::Place(p.name, s.result.psp)));
                bench::Delivery d = m.Tick();
                EXPECT_TRUE(d.completed) << d.problem;
                EXPECT_TRUE(d.registersPreserved) << d.differences;
            }
        }
    }
}

// In a gap of exactly its size, the resident program keeps its paragraphs
// through the end of its stack, and the rest of the gap is one free block.
TEST(HardeningStacks, InAnExactGapTheRestOfTheGapIsFreeOnceResident)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine m;
        Start s = StartOn(m, p, Memory::ExactGap);
        ASSERT_EQ(s.result.end, End::Resident) << s.result.fault;
        uint16_t kept = kit::ParagraphsThroughStack(kit::Place(p.name, s.result.psp));
        uint16_t load = kit::LoadParagraphs(p.name);
        bool found = false;
        for (const bench::ArenaEntry& b : m.Arena())
            if (b.segment == s.result.psp + kept) {
                found = true;
                EXPECT_EQ(b.owner, 0);
                EXPECT_EQ(b.size, load - kept - 1);
            }
        EXPECT_TRUE(found) << kit::DescribeBlocks(m.Arena());
    }
}

// A gap one paragraph short of the load size: DOS refuses to start the
// program, and nothing changes.
TEST(HardeningStacks, AGapOneParagraphShortIsRefusedAndChangesNothing)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        bench::Machine m;
        kit::LeaveOneGap(m, kit::EnvironmentParagraphs(p.name), kit::LoadParagraphs(p.name) - 1);
        std::vector<bench::ArenaEntry> before = m.Arena();
        bench::FarPtr v1C = m.Vector(0x1C), v09 = m.Vector(0x09);
        bench::RunResult r = m.Run(kit::ProgramPath(p.name), p.tail);
        EXPECT_EQ(r.end, End::Fault);
        EXPECT_NE(r.fault.find("not enough memory"), std::string::npos) << r.fault;
        EXPECT_TRUE(kit::SameBlocks(m.Arena(), before)) << kit::DescribeBlocks(m.Arena());
        EXPECT_EQ(m.Vector(0x1C).segment, v1C.segment);
        EXPECT_EQ(m.Vector(0x09).segment, v09.segment);
    }
}

// A small free block after the program's, then a taken one: start-up
// writes nowhere outside its own block, its environment and the vectors,
// even with a tick through the 2 KiB neighbour every few instructions.
TEST(HardeningStacks, ASmallFreeBlockAfterTheProgramsAndTheTakenOneAfterItAreLeftAlone)
{
    for (const Program& p : Programs()) {
        for (uint16_t free : {1, 2, 17, 100, 174}) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(free) + " paragraphs free after it");
            bench::MachineOptions o;
            o.tickEvery = 7;
            o.instructionBudget = 40000000;
            bench::Machine m(o);
            kit::InstallHungryTickHandler(m);
            m.SetTickCount(InstalledAt);
            uint16_t load = kit::LoadParagraphs(p.name);
            kit::LeaveOneGap(m, kit::EnvironmentParagraphs(p.name), load + 1 + free);
            std::vector<bench::ArenaEntry> arena = m.Arena();
            uint16_t taken = 0;
            for (size_t i = 0; i + 1 < arena.size(); ++i)
                if (arena[i].owner == 0)
                    taken = arena[i + 1].segment;
            ASSERT_NE(taken, 0);
            std::string next = m.ReadBytes(kit::Linear(taken, 0), 4096);
            m.ClearWrites();
            bench::RunResult r = m.Run(kit::ProgramPath(p.name), p.tail);
            ASSERT_EQ(r.end, End::Resident) << r.fault;
            ASSERT_EQ(r.psp + load + 1 + free, taken) << "the program was not placed before the free block";
            std::vector<kit::Span> allowed = kit::ProgramSpans(m, r);
            for (uint8_t v : {0x09, 0x1B, 0x1C})
                allowed.push_back(kit::VectorSpan(v));
            allowed.push_back(kit::ColourScreenSpan);
            allowed.push_back(kit::CursorSpan);
            allowed.push_back({0x500, 0x900});   // the neighbours' own words, below the shell
            EXPECT_EQ(kit::StrayWrite(m, allowed), "");
            EXPECT_EQ(m.ReadBytes(kit::Linear(taken, 0), 4096), next) << "the next block changed";
        }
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
