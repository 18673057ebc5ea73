// A resident program keeps its own block and nothing else: it gives back
// its copy of the environment, which it never reads once resident, and
// clears PSP offset 2Ch, so that no tool follows the word into free memory.
// A later start still finds it.
#include "bench_helpers.h"
#include "tiny_exe.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

using kit::Program;
using kit::Programs;

TEST(Environment, AResidentProgramKeepsItsBlockAloneLowOrHigh)
{
    for (const Program& p : Programs) {
        for (bool high : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (high ? ", loaded high" : ""));
            bench::MachineOptions o;
            o.upperMemory = true;
            bench::Machine m(o);
            bench::RunResult r = high ? m.RunHigh(kit::ProgramPath(p.name), p.tail)
                                      : m.Run(kit::ProgramPath(p.name), p.tail);
            ASSERT_EQ(r.end, End::Resident) << r.fault;
            ASSERT_NE(r.environment, 0);
            EXPECT_EQ(m.Read16(kit::Linear(r.psp, 0x2C)), 0);

            // Upper memory linked in (function 58h, 03h), so that Arena() shows it.
            ASSERT_EQ(m.Run(selftest::WriteExe(selftest::Exiting({0xB8, 0x03, 0x58, 0xBB, 0x01, 0x00,
                                                                   0xCD, 0x21}),
                                               "LINKUMB.EXE")).end,
                      End::Exited);
            int owned = 0;
            bool environmentFree = false;
            for (const bench::ArenaEntry& b : m.Arena()) {
                if (b.owner == r.psp) {
                    ++owned;
                    EXPECT_EQ(b.segment, r.psp - 1);
                    EXPECT_EQ(b.size, kit::ParagraphsThroughStack(kit::Place(p.name, r.psp)));
                }
                if (b.segment < r.environment && r.environment <= b.segment + b.size)
                    environmentFree = b.owner == 0;
            }
            EXPECT_EQ(owned, 1) << kit::DescribeBlocks(m.Arena());
            EXPECT_TRUE(environmentFree) << kit::DescribeBlocks(m.Arena());

            std::vector<bench::ArenaEntry> before = m.Arena();
            bench::RunResult again = m.Run(kit::ProgramPath(p.name), p.tail);
            EXPECT_EQ(again.end, End::Exited) << "a second copy went resident";
            EXPECT_TRUE(kit::SameBlocks(m.Arena(), before)) << kit::DescribeBlocks(m.Arena());
        }
    }
}

}  // namespace
