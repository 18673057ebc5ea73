// A copy loaded into upper memory is found by a plain start: detection
// links upper memory into the chain for its walk and puts the link state
// back as it found it.
#include "bench_helpers.h"
#include "tiny_exe.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

using kit::Program;
using kit::Programs;

bench::Machine WithUpperMemory()
{
    bench::MachineOptions o;
    o.upperMemory = true;
    return bench::Machine(o);
}

// Sets the upper-memory link (DOS function 58h, 03h) and ends.
std::string LinkProgram(uint8_t link)
{
    return selftest::WriteExe(selftest::Exiting({0xB8, 0x03, 0x58, 0xBB, link, 0x00, 0xCD, 0x21}),
                              "SETLINK" + std::to_string(link) + ".EXE");
}

TEST(LoadingHigh, APlainStartFindsTheCopyInUpperMemoryAndLeavesTheLinkAsItWas)
{
    for (const Program& p : Programs) {
        for (bool linkedBefore : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (linkedBefore ? ", linked" : ", unlinked"));
            bench::MachineOptions o;
            o.upperMemory = true;
            bench::Machine m(o);
            bench::RunResult high = m.RunHigh(ProgramPath(p.name), p.tail);
            ASSERT_EQ(high.end, bench::RunResult::End::Resident) << high.fault;
            EXPECT_GE(high.psp, 0xA000);
            if (linkedBefore)
                ASSERT_EQ(m.Run(LinkProgram(1)).end, bench::RunResult::End::Exited);
            ASSERT_EQ(m.UmbLinked(), linkedBefore);
            auto vectors = std::make_tuple(m.Vector(0x09), m.Vector(0x1B), m.Vector(0x1C));

            bench::RunResult plain = m.Run(ProgramPath(p.name), p.tail);
            EXPECT_EQ(plain.end, bench::RunResult::End::Exited) << "installed a second copy";
            EXPECT_EQ(plain.exitCode, 0);
            EXPECT_EQ(m.UmbLinked(), linkedBefore);
            EXPECT_EQ(std::make_tuple(m.Vector(0x09), m.Vector(0x1B), m.Vector(0x1C)), vectors);
        }
    }
}

TEST(LoadingHigh, WithoutUpperMemoryTheWalkIsAsBefore)
{
    // No upper memory to link: function 58h/03h fails, the walk covers the
    // conventional chain, and a copy there is found as always.
    for (const Program& p : Programs) {
        SCOPED_TRACE(p.name);
        bench::Machine m;
        ASSERT_EQ(m.Run(ProgramPath(p.name), p.tail).end, bench::RunResult::End::Resident);
        bench::RunResult second = m.Run(ProgramPath(p.name), p.tail);
        EXPECT_EQ(second.end, bench::RunResult::End::Exited);
        EXPECT_FALSE(m.UmbLinked());
    }
}

TEST(LoadingHigh, TheHighCopyWorksThere)
{
    bench::Machine m = WithUpperMemory();
    bench::RunResult r = m.RunHigh(ProgramPath("WALLDIAL"));
    ASSERT_EQ(r.end, bench::RunResult::End::Resident);
    m.TickAt(12u << 16);
    EXPECT_EQ(m.ScreenRow(1).substr(72, 8), "12:00:00");
    EXPECT_EQ(m.ScreenAttr(73, 1), 0x40);
}

}  // namespace
