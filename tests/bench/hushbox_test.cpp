// HUSHBOX in the emulated PC: installation, refusal of a second copy, and
// the speaker switched off on every tick.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Each test gets its own emulated machine from the fixture, runs the real HUSHBOX program in it
// through Install, and then judges it from outside by screen rows, interrupt vectors, memory
// blocks and the value of port 61h. Install has to come first, because it fills in the run result
// and the placement through which handlers and data are looked up. Ticks are then delivered by
// hand, so a test decides what port 61h holds just before the handler runs.
const std::string Installed = "The resident hushbox has now been installed in memory.";

class Hushbox : public ::testing::Test {
protected:
    bench::Machine m;
    bench::RunResult first;
    Placement at;

    // The placement is computed from the PSP of the run, so it is set only once the program is
    // known to have gone resident. A failed assertion here returns from Install alone, not from
    // the calling test.
    void Install(const std::string& tail = "")
    {
        first = m.Run(ProgramPath("HUSHBOX"), tail);
        ASSERT_EQ(first.end, bench::RunResult::End::Resident) << first.fault;
        at = Place("HUSHBOX", first.psp);
    }
};

TEST_F(Hushbox, FirstStartWritesTheBannerAndKeepsThroughItsStack)
{
    // Read before Install, which replaces both vectors.
    bench::FarPtr before1B = m.Vector(0x1B), before1C = m.Vector(0x1C);
    Install();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(Rows(m, 1, 6), (std::vector<std::string>{BannerLine("HUSHBOX"), Affiliation, Contact,
                                                        "", Installed, ""}));
    EXPECT_EQ(m.CursorRow(), 5);
    EXPECT_EQ(m.CursorColumn(), 0);
    EXPECT_TRUE(m.Bells().empty());
    EXPECT_EQ(first.keptParagraphs, ParagraphsThroughStack(at));
    EXPECT_EQ(first.blockParagraphs, LoadParagraphs(at.program));

    EXPECT_EQ(m.Vector(0x1C), at.Handler("TickHandler"));
    EXPECT_EQ(m.Vector(0x1B), at.Handler("BreakStub"));
    EXPECT_EQ(ReadFarPointer(m, at.DataAddress("OldInt1C")), before1C);
    // The break vector saved is the console's own, not the one found at start.
    EXPECT_EQ(ReadFarPointer(m, at.DataAddress("OldInt1B")), at.Handler("ConsoleBreak"));
    // Shows that the check above can tell the two apart: had the vector found at start been
    // ConsoleBreak too, saving either would have passed.
    EXPECT_FALSE(before1B == at.Handler("ConsoleBreak"));
}

TEST_F(Hushbox, ParametersChangeNothing)
{
    Install("5 /d x");
    EXPECT_EQ(Row(m, 5), Installed);
    EXPECT_EQ(m.Vector(0x1C), at.Handler("TickHandler"));
}

TEST_F(Hushbox, SecondStartIsRefusedAndLeavesEverythingAsItWas)
{
    Install();
    m.SetVideoMode(3);   // a clear screen for the second start
    // Taken between the two starts, so the comparisons below show what the second one changed.
    auto vectors = std::make_pair(m.Vector(0x1B), m.Vector(0x1C));
    auto arena = m.Arena();
    bench::RunResult second = m.Run(ProgramPath("HUSHBOX"), "anything");
    EXPECT_EQ(second.end, bench::RunResult::End::Exited);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(m.Bells().size(), 1u);
    EXPECT_EQ(Rows(m, 1, 3), (std::vector<std::string>{"HUSHBOX has already been installed.",
                                                        RemovalHint, ""}));
    EXPECT_EQ(m.Vector(0x1B), vectors.first);
    EXPECT_EQ(m.Vector(0x1C), vectors.second);
    auto after = m.Arena();
    // Fatal on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(after.size(), arena.size());
    for (size_t i = 0; i < arena.size(); ++i) {
        EXPECT_EQ(after[i].segment, arena[i].segment);
        EXPECT_EQ(after[i].owner, arena[i].owner);
        EXPECT_EQ(after[i].size, arena[i].size);
    }
    // The first copy goes on working.
    m.SetPort61(0x33);
    m.Tick();
    // 33h with bits 0 and 1 cleared is 30h; bits 4 and 5 survive.
    EXPECT_EQ(m.Port61(), 0x30);
}

TEST_F(Hushbox, EveryTickSwitchesTheSpeakerOffAndKeepsTheOtherBits)
{
    Install();
    for (uint8_t v : {0x03, 0x00, 0xFF, 0xFC, 0xA5, 0x5A, 0x01, 0x02, 0x80}) {
        m.SetPort61(v);
        // Empties the port log after the value is set, so the count below covers the tick alone.
        m.ClearPorts();
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        // For example, A5h must become A4h and 5Ah must become 58h, while FCh stays as it is.
        EXPECT_EQ(m.Port61(), v & 0xFC) << (int)v;
        int writes = 0;
        for (const auto& p : m.Ports())
            if (p.port == 0x61 && p.write)
                ++writes;
        // Written even when both bits were clear already.
        EXPECT_EQ(writes, 1) << (int)v;
    }
}

TEST_F(Hushbox, AToneStartedBetweenTicksEndsAtTheNextTick)
{
    Install();
    m.Tick();
    // A foreground program switches the speaker on right after a tick.
    m.SetPort61(0x33);
    m.Tick();
    EXPECT_EQ(m.Port61() & 3, 0);
    // A further tick must not switch the speaker on again.
    m.Tick();
    EXPECT_EQ(m.Port61() & 3, 0);
}

TEST_F(Hushbox, TicksHandEveryRegisterBackAndUseAFixedSmallStack)
{
    Install();
    // The fixed seed repeats the same registers and port values on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(1);
    uint32_t stack = 0;
    for (int i = 0; i < 200; ++i) {
        m.SetForegroundRegisters(RandomRegisters(rng));
        m.SetPort61((uint8_t)rng());
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        ASSERT_TRUE(d.registersPreserved) << d.differences;
        // The first tick sets the figure that the other 199 must match, whatever the registers and
        // port value.
        if (i == 0)
            stack = d.stackBytes;
        EXPECT_EQ(d.stackBytes, stack);
    }
    EXPECT_LE(stack, 64u);
    RecordProperty("interrupted_stack_bytes", (int)stack);
}

TEST_F(Hushbox, StaysWorkingWithItsStartUpPartOverwritten)
{
    Install();
    // Done only after Install, when start-up has finished with this area; the tick below must then
    // manage without what was there.
    WipeStackArea(m, at);
    m.SetPort61(0x33);
    bench::Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.registersPreserved) << d.differences;
    EXPECT_EQ(m.Port61(), 0x30);
}

TEST_F(Hushbox, StartUpLeavesRoomOnItsStack)
{
    Install();
    // DOS, the BIOS and other programs' interrupt handlers need room below
    // the deepest use of our own.
    uint32_t room = StartUpStackRoom(at);
    EXPECT_LE(first.deepestStackUse + StartUpHeadroom, room) << "deepest " << first.deepestStackUse;
}

}  // namespace
