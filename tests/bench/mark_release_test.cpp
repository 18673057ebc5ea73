// MARK and RELEASE in the emulated PC: what a release gives back (memory,
// vectors, upper memory, the link state), stacked marks, the refusals that
// change nothing, and timer ticks that arrive while RELEASE works.
#include "bench_helpers.h"
#include "tiny_exe.h"

#include "expected.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kit;
using bench::RunResult;

namespace {


struct Program {
    const char* name;
    const char* tail;
};
const Program Three[] = {{"HUSHBOX", ""}, {"NAGBELLS", "1"}, {"GLOW", "c n s"}};

bench::Machine WithUpperMemory()
{
    bench::MachineOptions o;
    o.upperMemory = true;
    return bench::Machine(o);
}

// The vector table but 22h to 24h, which belong to whichever program runs.
std::string VectorsButProcessOwn(const bench::Machine& m)
{
    std::string t = m.ReadBytes(0, 1024);
    return t.substr(0, 0x22 * 4) + t.substr(0x25 * 4);
}

// The upper chain from its first header, read whether or not it is linked.
std::vector<bench::ArenaEntry> UpperChain(const bench::Machine& m)
{
    std::vector<bench::ArenaEntry> chain;
    for (uint32_t seg = 0xC800; seg < 0x10000 && chain.size() < 100;) {
        char kind = (char)m.Read8(seg * 16);
        chain.push_back({(uint16_t)seg, kind, m.Read16(seg * 16 + 1), m.Read16(seg * 16 + 3)});
        if (kind != 'M')
            break;
        seg += chain.back().size + 1u;
    }
    return chain;
}

void Install(bench::Machine& m, const Program& p, bool high = false)
{
    RunResult r = high ? m.RunHigh(ProgramPath(p.name), p.tail) : m.Run(ProgramPath(p.name), p.tail);
    ASSERT_EQ(r.end, RunResult::End::Resident) << p.name << ": " << r.fault << r.out;
}

RunResult Mark(bench::Machine& m, int expected)
{
    RunResult r = m.Run(ProgramPath("MARK"));
    EXPECT_EQ(r.end, RunResult::End::Resident) << r.fault << r.out;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, MarkSet(expected));
    return r;
}

RunResult Release(bench::Machine& m) { return m.Run(ProgramPath("RELEASE")); }

bool WritesTo(const bench::Machine& m, Span s)
{
    for (const bench::WriteRange& w : m.Writes())
        if (w.begin < s.end && s.begin < w.end)
            return true;
    return false;
}

// MARK, HUSHBOX, NAGBELLS 1, GLOW c n s in a fresh machine.
void MarkAndThree(bench::Machine& m)
{
    Mark(m, 1);
    for (const Program& p : Three)
        Install(m, p);
}

TEST(MarkRelease, ReleaseGivesBackMemoryAndVectorsAsTheyWereBeforeTheMark)
{
    bench::Machine m;
    std::string vectors = VectorsButProcessOwn(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    MarkAndThree(m);
    ASSERT_NE(VectorsButProcessOwn(m), vectors);

    RunResult r = Release(m);
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Released({"HUSHBOX", "NAGBELLS", "GLOW"}));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(VectorsButProcessOwn(m) == vectors) << "the vector table differs";
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    EXPECT_EQ(m.Arena().size(), 2u) << "the free memory is one block again";

    // Nothing of them is left to run: no tone, no screen cell, a minute and
    // more of ticks later (NAGBELLS 1 would have sounded its burst).
    m.ClearWrites();
    m.ClearPorts();
    for (int i = 0; i < 18 * 70; ++i) {
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        ASSERT_LE(d.programInstructions, 0u) << "tick " << i << " ran program code";
    }
    EXPECT_TRUE(m.Tones().empty());
    for (const bench::PortAccess& a : m.Ports())
        EXPECT_EQ(a.port, 0x20) << "only the BIOS's end of interrupt";
    EXPECT_FALSE(WritesTo(m, ColourScreenSpan));

    // No longer found: each installs again.
    for (const Program& p : Three)
        Install(m, p);
}

TEST(MarkRelease, StackedMarksAreReleasedNewestFirst)
{
    bench::Machine m;
    std::vector<bench::ArenaEntry> bare = m.Arena();
    std::string bareVectors = VectorsButProcessOwn(m);
    Mark(m, 1);
    Install(m, {"HUSHBOX", ""});
    std::vector<bench::ArenaEntry> middle = m.Arena();
    std::string middleVectors = VectorsButProcessOwn(m);
    Mark(m, 2);
    Install(m, {"WALLDIAL", ""});
    Install(m, {"STAYUP", ""});

    RunResult first = Release(m);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, Released({"WALLDIAL", "STAYUP"}));
    EXPECT_TRUE(SameBlocks(m.Arena(), middle)) << DescribeBlocks(m.Arena());
    EXPECT_TRUE(VectorsButProcessOwn(m) == middleVectors);
    // HUSHBOX is still there: a new start is refused.
    EXPECT_EQ(m.Run(ProgramPath("HUSHBOX")).end, RunResult::End::Exited);

    RunResult second = Release(m);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, Released({"HUSHBOX"}));
    EXPECT_TRUE(SameBlocks(m.Arena(), bare)) << DescribeBlocks(m.Arena());
    EXPECT_TRUE(VectorsButProcessOwn(m) == bareVectors);

    RunResult third = Release(m);
    EXPECT_EQ(third.exitCode, 1);
    EXPECT_EQ(third.out, ReleaseBanner + "No mark found.\r\n");
}

TEST(MarkRelease, AMarkWithNothingAfterItIsFreedAlone)
{
    bench::Machine m;
    Install(m, {"HUSHBOX", ""});
    std::vector<bench::ArenaEntry> arena = m.Arena();
    Mark(m, 1);
    RunResult r = Release(m);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Released({}));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
}

// The mark keeps its PSP, the IdString slot, the 1 KiB table and the list
// of the blocks in use that it found, 14 bytes each (segment, owner, size,
// name); its environment goes back to DOS.
TEST(MarkRelease, TheMarkKeepsTheTableAndItsListAndNoMore)
{
    for (int before : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(before) + " programs before the mark");
        bench::Machine m;
        const Program programs[] = {{"HUSHBOX", ""}, {"WALLDIAL", ""}, {"STAYUP", ""}};
        for (int i = 0; i < before; ++i)
            Install(m, programs[i]);
        RunResult r = Mark(m, 1);
        Placement at = Place("MARK", r.psp);
        // The list follows the table: the bench's DOS block and each program's.
        uint32_t end = at.Symbol("Mark") + 1024 + 14 * (1 + before);
        uint16_t expected = (uint16_t)(at.data - r.psp + (end + 15) / 16);
        EXPECT_EQ(r.keptParagraphs, expected);
        std::cout << "[ figure ] MARK resident with " << before << " programs listed: "
                  << r.keptParagraphs * 16 << " bytes\n";
        for (const bench::ArenaEntry& b : m.Arena())
            if (b.owner == r.psp)
                EXPECT_EQ(b.segment, r.psp - 1) << "the environment stays allocated";
    }
}

TEST(MarkRelease, WithoutAMarkNothingChanges)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "upper memory linked" : "upper memory not linked");
        bench::Machine m = WithUpperMemory();
        Install(m, {"HUSHBOX", ""});
        Install(m, {"WALLDIAL", ""}, true);
        if (linked)
            ASSERT_EQ(m.Run(selftest::WriteExe(
                          selftest::Exiting({0xB8, 0x03, 0x58, 0xBB, 0x01, 0x00, 0xCD, 0x21}), "LINK.EXE"))
                          .end,
                      RunResult::End::Exited);
        std::string vectors = m.ReadBytes(0, 1024);
        std::vector<bench::ArenaEntry> arena = m.Arena(), upper = UpperChain(m);
        RunResult r = Release(m);
        EXPECT_EQ(r.end, RunResult::End::Exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, ReleaseBanner + "No mark found.\r\n");
        EXPECT_TRUE(m.ReadBytes(0, 1024) == vectors);
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
        EXPECT_TRUE(SameBlocks(UpperChain(m), upper)) << DescribeBlocks(UpperChain(m));
        EXPECT_EQ(m.UmbLinked(), linked);
    }
}

struct Damage {
    const char* name;
    // Damages the machine after MARK and HUSHBOX (loaded high: the damage
    // must not keep DOS from loading RELEASE); returns the message.
    std::string (*apply)(bench::Machine& m, uint16_t markPsp, uint16_t hushboxPsp);
};

std::string Hex(uint16_t v)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

const Damage Damages[] = {
    {"a header that is neither M nor Z",
     [](bench::Machine& m, uint16_t, uint16_t hushbox) {
         m.Write8((hushbox - 1) * 16u, 'Q');
         return "The memory chain is damaged at " + Hex(hushbox - 1) + "; nothing released.";
     }},
    {"a size that points back into the chain",
     [](bench::Machine& m, uint16_t, uint16_t hushbox) {
         m.Write16((hushbox - 1) * 16u + 3, 0xFFFF);
         return "The memory chain is damaged at " + Hex(hushbox - 1) + "; nothing released.";
     }},
    {"a mark whose record names another PSP",
     [](bench::Machine& m, uint16_t mark, uint16_t) {
         m.Write16(mark * 16u + 0x5C + 8, (uint16_t)(mark + 1));
         return "The mark at " + Hex(mark) + " is damaged; nothing released.";
     }},
    {"a mark whose record points outside its block",
     [](bench::Machine& m, uint16_t mark, uint16_t) {
         m.Write16(mark * 16u + 0x5C + 14, 0xFF00);
         return "The mark at " + Hex(mark) + " is damaged; nothing released.";
     }},
};

TEST(MarkRelease, ADamagedChainOrMarkEndsWithExitCode2AndChangesNothing)
{
    for (const Damage& d : Damages) {
        SCOPED_TRACE(d.name);
        bench::Machine m = WithUpperMemory();
        RunResult mark = Mark(m, 1);
        RunResult hushbox = m.RunHigh(ProgramPath("HUSHBOX"));
        ASSERT_EQ(hushbox.end, RunResult::End::Resident);
        std::string message = d.apply(m, mark.psp, hushbox.psp);
        std::string vectors = m.ReadBytes(0, 1024);
        // Conventional memory from the first header to the end of the mark
        // (RELEASE's own blocks lie above it), and all of upper memory.
        uint32_t from = m.FirstArenaSegment() * 16u, to = (mark.psp + mark.keptParagraphs) * 16u;
        std::string memory = m.ReadBytes(from, to - from);
        std::string upper = m.ReadBytes(0xC8000, 0xF0000 - 0xC8000);
        m.ClearWrites();
        RunResult r = Release(m);
        EXPECT_EQ(r.end, RunResult::End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, ReleaseBanner + message + "\r\n");
        EXPECT_TRUE(m.ReadBytes(0, 1024) == vectors);
        EXPECT_TRUE(m.ReadBytes(from, to - from) == memory);
        EXPECT_TRUE(m.ReadBytes(0xC8000, 0xF0000 - 0xC8000) == upper);
        EXPECT_FALSE(m.UmbLinked());
    }
}

TEST(MarkRelease, ProgramsLoadedHighAfterTheMarkAreFreedAndTheLinkIsPutBack)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "upper memory linked" : "upper memory not linked");
        bench::Machine m = WithUpperMemory();
        if (linked)
            ASSERT_EQ(m.Run(selftest::WriteExe(
                          selftest::Exiting({0xB8, 0x03, 0x58, 0xBB, 0x01, 0x00, 0xCD, 0x21}), "LINK.EXE"))
                          .end,
                      RunResult::End::Exited);
        std::string vectors = VectorsButProcessOwn(m);
        std::vector<bench::ArenaEntry> arena = m.Arena(), upper = UpperChain(m);
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""}, true);
        Install(m, {"WALLDIAL", ""});
        Install(m, {"STAYUP", ""}, true);
        ASSERT_GT(UpperChain(m).size(), upper.size());

        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Released({"WALLDIAL", "HUSHBOX", "STAYUP"})) << "chain order: upper memory last";
        EXPECT_EQ(m.UmbLinked(), linked);
        EXPECT_TRUE(VectorsButProcessOwn(m) == vectors);
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
        EXPECT_TRUE(SameBlocks(UpperChain(m), upper)) << DescribeBlocks(UpperChain(m));
    }
}

TEST(MarkRelease, AToneThatAReleasedProgramStartedStops)
{
    bench::Machine m;
    Mark(m, 1);
    Install(m, {"NAGBELLS", "1"});
    for (int i = 0; i < 18 * 70 && m.CurrentFrequency() == 0; ++i)
        m.Tick();
    ASSERT_NE(m.CurrentFrequency(), 0u) << "the burst never started";
    EXPECT_EQ(Release(m).exitCode, 0);
    EXPECT_EQ(m.Port61() & 3, 0);
}

// The one stretch with interrupts off in which the table is written holds
// every vector written, and no block is freed before it.
TEST(MarkRelease, TheVectorTableIsWrittenInOneStepWithInterruptsOffBeforeAnyFree)
{
    bench::Machine m;
    MarkAndThree(m);
    RunResult r = Release(m);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.vectorBytesWithInterruptsOn, 0u);
    const RunResult::QuietStretch* table = nullptr;
    for (const auto& s : r.interruptsOff) {
        if (s.vectorBytes) {
            EXPECT_EQ(table, nullptr) << "a second stretch writes vectors";
            table = &s;
        }
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->vectorBytes, 1024u - 12);
    int frees = 0;
    for (const auto& c : r.dosCalls) {
        if (c.ax >> 8 == 0x49) {
            ++frees;
            EXPECT_GT(c.at, table->start + table->instructions);
        }
    }
    EXPECT_EQ(frees, 4) << "3 programs and the mark (all of them gave back their environments)";
    std::cout << "[ figure ] RELEASE keeps interrupts disabled for " << table->instructions
              << " instructions (each repeat of a string move counted)\n";
}

// IRQ 0 at points all through RELEASE, one machine per point: the ticks
// that come after the table is written reach only the BIOS, those before it
// still find the handlers' memory allocated.
TEST(MarkRelease, ATickDuringReleaseNeverRunsCodeInFreedMemory)
{
    bench::Machine probe;
    MarkAndThree(probe);
    RunResult plain = Release(probe);
    ASSERT_EQ(plain.exitCode, 0);
    std::vector<uint64_t> points;
    for (uint64_t at = 1; at < plain.instructions; at += plain.instructions / 40 + 1)
        points.push_back(at);
    for (const auto& s : plain.interruptsOff)
        if (s.vectorBytes)
            points.insert(points.end(), {s.start - 1, s.start + s.instructions});
    for (const auto& c : plain.dosCalls)
        if (c.ax >> 8 == 0x49)
            points.insert(points.end(), {c.at, c.at + 1, c.at + 20});
    for (uint64_t at : points) {
        SCOPED_TRACE("tick after instruction " + std::to_string(at));
        bench::Machine m;
        MarkAndThree(m);
        m.TickDuringNextRun(at);
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0) << r.fault;
        EXPECT_EQ(r.out, plain.out);
        EXPECT_TRUE(r.tickDelivered);
        EXPECT_EQ(r.tickRanInFreeMemory, "");
    }
}

}  // namespace
