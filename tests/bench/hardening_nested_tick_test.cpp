// A tick nested in GLOW's keyboard call that comes in on a stack that is
// neither the interrupted program's nor GLOW's: a BIOS that runs INT 1Ch on
// a stack of its own, or DOS's stacks for hardware interrupts.  A neighbour
// that acknowledges the interrupt controller early lets that tick in while
// GLOW's work is still running.  The nested tick must only chain.
#include "bench_helpers.h"
#include "neighbours.h"

#include <gtest/gtest.h>

#include <algorithm>

using End = bench::RunResult::End;

namespace {

struct Chain {
    const char* name;
    // Lays the timer chain out, in the order the vector reaches it.
    void (*install)(bench::Machine&);
};

const Chain Chains[] = {
    // IRQ 0: the neighbour, then a BIOS that switches stacks for INT 1Ch.
    {"a BIOS that runs INT 1Ch on a stack of its own",
     [](bench::Machine& m) {
         kit::InstallStackSwitchingTimer(m);
         kit::InstallEarlyAcknowledgingTimer(m);
     }},
    // IRQ 0: DOS's switch to one of its stacks, then the neighbour, then
    // the BIOS on that stack.
    {"DOS's stacks for hardware interrupts",
     [](bench::Machine& m) {
         kit::InstallEarlyAcknowledgingTimer(m);
         kit::InstallStackSwitchingTimer(m);
     }},
};

std::string FirstDifference(const std::string& a, const std::string& b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return "byte " + std::to_string(i) + " of " + std::to_string(b.size());
    return "";
}

TEST(HardeningNestedTick, ATickNestedInGlowsKeyboardCallOnAForeignStackOnlyChains)
{
    for (const Chain& chain : Chains) {
        SCOPED_TRACE(chain.name);
        bench::MachineOptions o;
        o.tickInsideKeyboardService = true;   // the BIOS enables interrupts in INT 16h
        bench::Machine m(o);
        m.InstallForeignTickHandler(7);       // below GLOW on INT 1Ch
        chain.install(m);
        bench::FarPtr timer = m.Vector(0x08);
        bench::RunResult r = m.Run(kit::ProgramPath("GLOW"), " c n s");
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        kit::Placement at = kit::Place("GLOW", r.psp);
        bench::FarPtr tick = m.Vector(0x1C);
        ASSERT_EQ(tick.segment, at.code);
        auto image = [&] { return kit::GlowResidentImage(m, at); };
        std::string resident = image();
        int nested = m.NestedTicks();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("tick " + std::to_string(i + 1));
            m.SetShiftFlags(i % 2 ? 0x70 : 0x00);
            bench::Delivery d = m.Tick();
            ASSERT_TRUE(d.completed) << d.problem;
            EXPECT_TRUE(d.registersPreserved) << d.differences;
            EXPECT_EQ(m.ScreenRow(1).substr(77, 3), i % 2 ? "SNC" : "snc");
            EXPECT_EQ(FirstDifference(image(), resident), "") << "the nested tick reached GLOW's memory";
            EXPECT_EQ(m.Vector(0x1C).segment, tick.segment);
            EXPECT_EQ(m.Vector(0x1C).offset, tick.offset);
            EXPECT_EQ(m.Vector(0x08).segment, timer.segment);
            EXPECT_EQ(m.Vector(0x08).offset, timer.offset);
            // One tick nested in the work's one keyboard call: the work ran
            // once, and the neighbour below GLOW was reached by both ticks.
            EXPECT_EQ(m.NestedTicks(), ++nested);
            const std::vector<uint32_t>& trace = m.TickTrace();
            EXPECT_EQ(std::count(trace.begin(), trace.end(), 7u), 2);
        }
    }
}

}  // namespace
