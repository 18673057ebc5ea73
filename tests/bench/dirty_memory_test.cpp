// DOS hands a program the memory beyond its file as it finds it: whatever an
// earlier program left there.  Each program starts the same in memory full
// of leftovers as in memory of zeros: the same output, the same memory kept
// and, for the six, the same resident image.
#include "bench_helpers.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

// Fills the free memory of conventional memory, headers aside, with bytes
// that no variable starts with.
void Litter(bench::Machine& m)
{
    for (const bench::ArenaEntry& b : m.Arena())
        if (b.owner == 0)
            m.WriteBytes(kit::Linear((uint16_t)(b.segment + 1), 0), std::string(b.size * 16u, '\xA7'));
}

struct Outcome {
    bench::RunResult result;
    std::string screen, resident;
};

Outcome Start(bench::Machine& m, const std::string& program, const std::string& tail)
{
    Outcome o;
    o.result = m.Run(kit::ProgramPath(program), tail);
    for (int row = 1; row <= 25; ++row)
        o.screen += m.ScreenRow(row);
    if (o.result.end == End::Resident && program != "MARK") {
        kit::Placement at = kit::Place(program, o.result.psp);
        o.resident = m.ReadBytes(kit::Linear(at.code, 0),
                                 (at.data - at.code) * 16u + at.Symbol("__stack_bottom"));
    }
    return o;
}

void ExpectSame(const Outcome& littered, const Outcome& clean)
{
    EXPECT_EQ(littered.result.end, clean.result.end) << littered.result.fault;
    EXPECT_EQ(littered.result.exitCode, clean.result.exitCode);
    EXPECT_EQ(littered.result.out, clean.result.out);
    EXPECT_EQ(littered.screen, clean.screen);
    EXPECT_EQ(littered.result.keptParagraphs, clean.result.keptParagraphs);
    EXPECT_TRUE(littered.resident == clean.resident) << "the resident image differs";
}

TEST(DirtyMemory, EachOfTheSixStartsAsInMemoryOfZeros)
{
    for (const kit::Program& p : kit::Programs) {
        SCOPED_TRACE(p.name);
        bench::Machine clean, littered;
        Litter(littered);
        Outcome c = Start(clean, p.name, p.tail), l = Start(littered, p.name, p.tail);
        ASSERT_EQ(c.result.end, End::Resident) << c.result.fault;
        ExpectSame(l, c);
    }
}

TEST(DirtyMemory, MarkAndReleaseWorkAsInMemoryOfZeros)
{
    bench::Machine clean, littered;
    Litter(littered);
    for (bench::Machine* m : {&clean, &littered}) {
        SCOPED_TRACE(m == &clean ? "zeros" : "leftovers");
        ASSERT_EQ(m->Run(kit::ProgramPath("MARK")).end, End::Resident);
        ASSERT_EQ(m->Run(kit::ProgramPath("HUSHBOX")).end, End::Resident);
        Litter(*m);
    }
    Outcome c = Start(clean, "RELEASE", ""), l = Start(littered, "RELEASE", "");
    ASSERT_EQ(c.result.exitCode, 0) << c.result.out;
    ExpectSame(l, c);
    EXPECT_TRUE(kit::SameBlocks(littered.Arena(), clean.Arena())) << kit::DescribeBlocks(littered.Arena());
}

}  // namespace
