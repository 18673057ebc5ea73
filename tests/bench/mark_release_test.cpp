// MARK and RELEASE in the emulated PC: what a release gives back (memory,
// vectors, upper memory, the link state), stacked marks, the refusals that
// change nothing, and timer ticks that arrive while RELEASE works.
#include "bench_helpers.h"
#include "tiny_exe.h"

#include "expected.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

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

// The mark keeps its PSP, the IdString slot, the 1 KiB table, the list of
// the blocks in use that it found, 14 bytes each (segment, owner, size,
// name), and the list of the places in DOS's data that held a pointer
// into memory in use, mostly a byte each; its environment goes back to DOS.
// The second list names every entry of the SHARE-like table and the NUL
// header's link to CON.
TEST(MarkRelease, TheMarkKeepsTheTableAndItsListsAndNoMore)
{
    for (int before : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(before) + " programs before the mark");
        bench::Machine m;
        const Program programs[] = {{"HUSHBOX", ""}, {"WALLDIAL", ""}, {"STAYUP", ""}};
        for (int i = 0; i < before; ++i)
            Install(m, programs[i]);
        RunResult r = Mark(m, 1);
        Placement at = Place("MARK", r.psp);
        uint16_t bytes = m.Read16(Linear(r.psp, 0x5C + 22));
        uint32_t listFrom = at.DataAddress("Mark") + 1024 + 14 * (1 + before);
        std::set<uint16_t> listed;   // each a distance from the last, or 0 and the place
        for (uint16_t k = 0, place = 0; k < bytes;) {
            uint8_t distance = m.Read8(listFrom + k);
            place = distance ? uint16_t(place + distance) : m.Read16(listFrom + k + 1);
            k += distance ? 1 : 3;
            listed.insert(place);
        }
        size_t pointers = listed.size();
        for (uint16_t e = 0; e < bench::kModelShareEntries; ++e)
            EXPECT_EQ(listed.count(bench::kModelShareTable + 4 * e), 1u) << "SHARE entry " << e;
        EXPECT_EQ(listed.count(bench::kModelNulDevice), 1u) << "the NUL header's link";
        EXPECT_LT(pointers, 40u) << "places that hold no pointer";
        EXPECT_LT(bytes, pointers + 8) << "one byte for most places";
        uint32_t end = at.Symbol("Mark") + 1024 + 14 * (1 + before) + bytes;
        uint16_t expected = (uint16_t)(at.data - r.psp + (end + 15) / 16);
        EXPECT_EQ(r.keptParagraphs, expected);
        std::cout << "[ figure ] MARK resident with " << before << " programs listed: "
                  << r.keptParagraphs * 16 << " bytes (" << pointers << " places in DOS's data)\n";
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
    {"a mark whose header names another owner",
     [](bench::Machine& m, uint16_t mark, uint16_t hushbox) {
         m.Write16((mark - 1) * 16u + 1, hushbox);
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

// Everything a refusal must leave as it was: the vector table, and every
// block in use, header and contents, upper memory included (RELEASE's own
// blocks may take free ones meanwhile).
struct Snapshot {
    std::string vectors;
    std::vector<std::pair<uint32_t, std::string>> blocks;

    explicit Snapshot(const bench::Machine& m) : vectors(m.ReadBytes(0, 1024))
    {
        std::vector<bench::ArenaEntry> all = m.Arena();
        if (!m.UmbLinked())
            for (const bench::ArenaEntry& b : UpperChain(m))
                all.push_back(b);
        for (const bench::ArenaEntry& b : all)
            if (b.owner != 0)
                blocks.push_back({b.segment * 16u, m.ReadBytes(b.segment * 16u, (b.size + 1u) * 16u)});
    }
    bool Same(const bench::Machine& m) const
    {
        if (m.ReadBytes(0, 1024) != vectors)
            return false;
        for (const auto& [at, bytes] : blocks)
            if (m.ReadBytes(at, bytes.size()) != bytes)
                return false;
        return true;
    }
};

// The usage of each program starts so, and names the exit codes.
std::string UsageOf(const std::string& out, const std::string& banner, const std::string& program)
{
    EXPECT_EQ(out.rfind(banner + "Usage: " + program + "\r\n", 0), 0u) << out;
    EXPECT_NE(out.find("Exit codes: 0 "), std::string::npos) << out;
    return out.substr(banner.size());
}

struct ParameterCase {
    const char* program;
    const char* tail;
    const char* invalid;   // the word the message names, or nullptr for the usage alone
    int exitCode;
};
const ParameterCase ParameterCases[] = {
    {"MARK", "/?", nullptr, 0},
    {"MARK", " /?  /? ", nullptr, 0},
    {"MARK", "x", "x", 3},
    {"MARK", "/? /Now", "/Now", 3},
    {"RELEASE", "/?", nullptr, 0},
    {"RELEASE", "all", "all", 5},
    {"RELEASE", "/?\t/q", "/q", 5},
};

// With a mark and a program after it: /? shows the usage, any other word
// is named before it; neither program changes anything.
TEST(MarkRelease, SlashQuestionShowsTheUsageAndAnyOtherWordIsRefused)
{
    std::string usage[2];
    for (int i = 0; i < 2; ++i) {
        bench::Machine m;
        RunResult r = m.Run(ProgramPath(i ? "RELEASE" : "MARK"), "/?");
        usage[i] = UsageOf(r.out, i ? ReleaseBanner : MarkBanner, i ? "RELEASE" : "MARK");
    }
    for (const ParameterCase& c : ParameterCases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.tail);
        bench::Machine m;
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        Snapshot before(m);
        std::vector<bench::ArenaEntry> arena = m.Arena();
        RunResult r = m.Run(ProgramPath(c.program), c.tail);
        bool mark = std::string(c.program) == "MARK";
        EXPECT_EQ(r.end, RunResult::End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::string expected = (mark ? MarkBanner : ReleaseBanner) +
                               (c.invalid ? "Invalid parameter " + std::string(c.invalid) + "\r\n" : "") +
                               usage[mark ? 0 : 1];
        EXPECT_EQ(r.out, expected);
        EXPECT_TRUE(before.Same(m));
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    }
}

// The bench's shell is its own parent, as the first command interpreter
// is; given a parent of its own it stands for a secondary one.
TEST(MarkRelease, MarkFromASecondaryCommandInterpreterIsRefused)
{
    bench::Machine m;
    RunResult hushbox = m.Run(ProgramPath("HUSHBOX"));
    uint16_t shell = m.Read16(hushbox.psp * 16u + 0x16);
    ASSERT_EQ(m.Read16(shell * 16u + 0x16), shell);
    m.Write16(shell * 16u + 0x16, 0x0070);
    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = m.Run(ProgramPath("MARK"));
    EXPECT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, MarkBanner +
                         "MARK was started from a secondary command interpreter; no mark set.\r\n"
                         "Run it from the first one, the prompt that DOS starts with.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());

    m.Write16(shell * 16u + 0x16, shell);
    Mark(m, 1);
}

// A resident program without an environment, keeping `paragraphs` from
// its PSP: frees its environment (INT 21h 49h) and goes resident (31h).
selftest::TinyExe Keeping(uint16_t paragraphs)
{
    selftest::TinyExe exe;
    exe.code = {0x8E, 0x06, 0x2C, 0x00,                              // mov es, [2Ch]
                0xB4, 0x49, 0xCD, 0x21,                              // mov ah, 49h; int 21h
                0xBA, uint8_t(paragraphs), uint8_t(paragraphs >> 8), // mov dx, paragraphs
                0xB8, 0x00, 0x31, 0xCD, 0x21};                       // mov ax, 3100h; int 21h
    exe.minExtra = exe.maxExtra = (uint16_t)(paragraphs - 16 - 1);
    return exe;
}

// A program that was there at the mark ends (DOS frees its block, as when
// a secondary command interpreter that ran MARK ends), and a later one is
// loaded into that block: same segment, same owner.  Its size or its name
// tells it from the one that was there, and it is released.
TEST(MarkRelease, ALaterProgramInTheBlockOfOneThatEndedIsReleased)
{
    uint16_t hushboxParas = 0;
    {
        bench::Machine probe;
        // The block HUSHBOX needs to load; once resident it keeps less of it.
        hushboxParas = probe.Run(ProgramPath("HUSHBOX")).blockParagraphs;
    }
    ASSERT_NE(hushboxParas, 0);
    struct Case {
        const char* name;
        uint16_t paragraphs;
    } cases[] = {{"a larger block", (uint16_t)(hushboxParas + 0x20)}, {"the same size", hushboxParas}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Machine m;
        std::vector<bench::ArenaEntry> bare = m.Arena();
        std::string vectors = VectorsButProcessOwn(m);
        // 12 characters, as HUSHBOX.EXE has 11: the environments take the same room.
        RunResult ended = m.Run(selftest::WriteExe(Keeping(c.paragraphs), "WASHERE.EXE"));
        ASSERT_EQ(ended.end, RunResult::End::Resident) << ended.fault;
        Mark(m, 1);
        m.Write16((ended.psp - 1) * 16u + 1, 0);   // it ends
        RunResult hushbox = m.Run(ProgramPath("HUSHBOX"));
        ASSERT_EQ(hushbox.psp, ended.psp) << DescribeBlocks(m.Arena());

        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Released({"HUSHBOX"}));
        EXPECT_TRUE(VectorsButProcessOwn(m) == vectors);
        EXPECT_TRUE(SameBlocks(m.Arena(), bare)) << DescribeBlocks(m.Arena());
    }
}

// A program loaded before the mark hooks INT 1Ch again after HUSHBOX did,
// with a second handler that chains to HUSHBOX's.  RELEASE cannot tell
// what that program chains to once its hook is undone: it refuses, names
// the vector and the program, and changes nothing; the chain still runs
// through both.
TEST(MarkRelease, AVectorHookedAgainByAProgramFromBeforeTheMarkIsRefused)
{
    bench::Machine m;
    RunResult hook =
        m.Run(selftest::WriteExe(selftest::ResidentHook(0x1C, selftest::kCountCall, true), "HOOKER.EXE"));
    ASSERT_EQ(hook.end, RunResult::End::Resident) << hook.fault;
    uint16_t hookSegment = (uint16_t)(hook.psp + 0x10);
    Mark(m, 1);
    RunResult hushbox = m.Run(ProgramPath("HUSHBOX"));
    ASSERT_EQ(hushbox.end, RunResult::End::Resident);
    bench::FarPtr hushboxTick = m.Vector(0x1C);
    ASSERT_EQ(hushboxTick.segment, Place("HUSHBOX", hushbox.psp).code);
    // The second handler lies where HOOKER's start-up code was (offset
    // 20h: jmp far [cs:40h]), its saved vector in HOOKER's data at 40h.
    const uint16_t second = 0x20, secondSaved = 0x40;
    m.WriteBytes(Linear(hookSegment, second), std::string("\x2E\xFF\x2E\x40\x00", 5));
    m.Write16(Linear(hookSegment, secondSaved), hushboxTick.offset);
    m.Write16(Linear(hookSegment, secondSaved + 2), hushboxTick.segment);
    m.SetVectorRaw(0x1C, {second, hookSegment});

    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = Release(m);
    EXPECT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, ReleaseBanner + "INT 1Ch was hooked again after the mark by HOOKER;\r\nnothing released.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    EXPECT_FALSE(m.UmbLinked());
    m.SetPort61(0x03);
    for (int i = 0; i < 3; ++i) {
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
    }
    EXPECT_EQ(m.Port61() & 3, 0) << "HUSHBOX is reached through the chain";
}

// A program that allocates one paragraph and gives it to `owner`
// (0 for the HUSHBOX loaded before the mark), then ends.
selftest::TinyExe Giving(uint16_t owner)
{
    return selftest::Exiting({0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD, 0x21,        // mov ah, 48h; mov bx, 1; int 21h
                              0x48, 0x8E, 0xC0,                                // dec ax; mov es, ax
                              0x26, 0xC7, 0x06, 0x01, 0x00, uint8_t(owner), uint8_t(owner >> 8)});
}

// Blocks allocated after the mark for DOS (owner 0008h), for the command
// interpreter or for a program that was there at the mark stay, and
// RELEASE says how many.
TEST(MarkRelease, BlocksGivenToDosOrToAProgramFromBeforeTheMarkAreKeptAndCounted)
{
    enum To { Dos, Hushbox, Shell };
    struct Case {
        const char* name;
        std::vector<To> to;   // one block each
        const char* line;
    } cases[] = {
        {"none", {}, ""},
        {"one to DOS", {Dos}, "Kept 1 block that DOS or a program loaded before the mark holds.\r\n"},
        {"one to a program", {Hushbox}, "Kept 1 block that DOS or a program loaded before the mark holds.\r\n"},
        {"one to the shell", {Shell}, "Kept 1 block that DOS or a program loaded before the mark holds.\r\n"},
        {"one each", {Dos, Hushbox, Shell}, "Kept 3 blocks that DOS or programs loaded before the mark hold.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Machine m;
        RunResult hushbox = m.Run(ProgramPath("HUSHBOX"));
        uint16_t shell = m.Read16(Linear(hushbox.psp, 0x16));
        Mark(m, 1);
        Install(m, {"WALLDIAL", ""});
        std::vector<uint16_t> given;
        for (To to : c.to) {
            uint16_t owner = to == Dos ? 0x0008 : to == Hushbox ? hushbox.psp : shell;
            RunResult r = m.Run(selftest::WriteExe(Giving(owner), "GIVER.EXE"));
            ASSERT_EQ(r.exitCode, 0);
            for (const bench::ArenaEntry& b : m.Arena())
                if (b.owner == owner && b.size == 1)
                    given.push_back(b.segment);
        }
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Released({"WALLDIAL"}) + c.line);
        for (uint16_t segment : given) {
            bool there = false;
            for (const bench::ArenaEntry& b : m.Arena())
                there |= b.segment == segment && b.size == 1 && b.owner != 0;
            EXPECT_TRUE(there) << std::hex << segment << ": " << DescribeBlocks(m.Arena());
        }
    }
}

// One damaged byte anywhere in what RELEASE reads of a mark: the record
// (signature included), the IdString, the table, the list.
TEST(MarkRelease, ADamagedByteAnywhereInTheMarkIsReportedAndChangesNothing)
{
    bench::Machine probe;
    Install(probe, {"HUSHBOX", ""});
    RunResult probeMark = Mark(probe, 1);
    Placement at = Place("MARK", probeMark.psp);
    uint32_t record = Linear(probeMark.psp, 0x5C);
    uint32_t tableFrom = at.DataAddress("Mark");
    // The bench's DOS block and HUSHBOX, then the places in DOS's data.
    uint32_t listEnd = tableFrom + 1024 + 14 * 2 + probe.Read16(Linear(probeMark.psp, 0x5C + 22));
    std::vector<std::pair<std::string, uint32_t>> places;
    for (uint32_t i = 0; i < 26; ++i)   // up to and with its check
        places.push_back({"record byte " + std::to_string(i), record + i});
    for (uint32_t i = 0; i < 5; ++i)
        places.push_back({"IdString byte " + std::to_string(i), Linear(at.data, i)});
    for (uint32_t a = tableFrom; a < listEnd; a += 61)
        places.push_back({"table or list byte " + std::to_string(a - tableFrom), a});
    for (uint32_t a : {tableFrom + 0x21 * 4 + 2, tableFrom + 1023, tableFrom + 1024, listEnd - 1})
        places.push_back({"table or list byte " + std::to_string(a - tableFrom), a});
    for (const auto& [name, address] : places) {
        SCOPED_TRACE(name);
        bench::Machine m;
        Install(m, {"HUSHBOX", ""});
        RunResult mark = Mark(m, 1);
        ASSERT_EQ(mark.psp, probeMark.psp);
        Install(m, {"WALLDIAL", ""});
        m.Write8(address, m.Read8(address) ^ 0x5A);
        Snapshot before(m);
        std::vector<bench::ArenaEntry> arena = m.Arena();
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, ReleaseBanner + "The mark at " + Hex(mark.psp) + " is damaged; nothing released.\r\n");
        EXPECT_TRUE(before.Same(m));
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    }
}

// A vector that led into free memory when the mark was set (a program
// that ended left it so) is not put back over one that leads into memory
// that stays; left alone since, it stays as it is.
TEST(MarkRelease, ASavedVectorIntoFreeMemoryDoesNotOverwriteASoundOne)
{
    const bench::FarPtr dangling = {0x0010, 0x6000}, sound = {0x1234, 0xF000};
    struct Case {
        const char* name;
        bool changedAfterTheMark;
        bench::FarPtr expected;
    } cases[] = {{"set to a sound value after the mark", true, sound},
                 {"left alone since the mark", false, dangling}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Machine m;
        m.SetVectorRaw(0x60, dangling);
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        if (c.changedAfterTheMark)
            m.SetVectorRaw(0x60, sound);
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Released({"HUSHBOX"}));
        EXPECT_EQ(m.Vector(0x60), c.expected);
    }
}

// A name shorter than 8 bytes ends at its NUL; MS-DOS 4 leaves stale
// bytes after it, which may change.  Only a change up to the NUL makes the
// block another program's.  (STAY hooks nothing: a vector that the mark
// found leading into the block of a program now released would be refused.)
TEST(MarkRelease, ANameIsComparedUpToItsNul)
{
    struct Case {
        const char* name;
        int byte;   // of the name in STAY's block header
        bool released;
    } cases[] = {{"a stale byte after the NUL", 6, false}, {"the NUL", 4, true}, {"a letter", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Machine m;
        RunResult stay = m.Run(selftest::WriteExe(Keeping(0x40), "STAY.EXE"));
        ASSERT_EQ(m.ReadBytes((stay.psp - 1) * 16u + 8, 8), std::string("STAY\0\0\0\0", 8));
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        m.Write8((stay.psp - 1) * 16u + 8 + c.byte, 'x');
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        std::string name = m.ReadBytes((stay.psp - 1) * 16u + 8, 8);   // listed in chain order
        EXPECT_EQ(r.out, c.released ? Released({name.substr(0, name.find('\0')), "HUSHBOX"}) : Released({"HUSHBOX"}));
    }
}

// Every vector but 22h to 24h that leads into a free block, upper memory
// included, as "INT xxh at ssss:oooo".
std::string VectorsIntoFreeMemory(const bench::Machine& m)
{
    std::vector<bench::ArenaEntry> all = m.Arena();
    if (!m.UmbLinked())
        for (const bench::ArenaEntry& b : UpperChain(m))
            all.push_back(b);
    std::string bad;
    for (int v = 0; v < 256; ++v) {
        if (v >= 0x22 && v <= 0x24)
            continue;
        bench::FarPtr p = m.Vector((uint8_t)v);
        uint32_t at = p.segment * 16u + p.offset;
        for (const bench::ArenaEntry& b : all)
            if (b.owner == 0 && at >= b.segment * 16u && at < (b.segment + b.size + 1u) * 16u) {
                char line[40];
                std::snprintf(line, sizeof line, "INT %02Xh at %04X:%04X\n", v, p.segment, p.offset);
                bad += line;
            }
    }
    return bad;
}

// A resident program of `paragraphs`, as Keeping, that first runs `code`
// with ES:BX at DOS's list of lists and DS at its PSP.
selftest::TinyExe KeepingAfter(const std::vector<uint8_t>& code, uint16_t paragraphs)
{
    selftest::TinyExe exe = Keeping(paragraphs);
    std::vector<uint8_t> first = {0xB4, 0x52, 0xCD, 0x21};   // mov ah, 52h; int 21h
    first.insert(first.end(), code.begin(), code.end());
    exe.code.insert(exe.code.begin(), first.begin(), first.end());
    return exe;
}

// SHAREX points the second entry of the SHARE-like table at its CS:0000;
// DEVX puts a device header at its CS:0100h at the head of the chain,
// after NUL.
const uint8_t ShareEntry = bench::kModelShareTable + 4 - bench::kModelListOfLists;
const std::vector<uint8_t> HookShareEntry = {
    0x26, 0xC7, 0x87, ShareEntry, 0x00, 0x00, 0x00,    // mov word [es:bx+entry], 0
    0x26, 0x8C, 0x8F, uint8_t(ShareEntry + 2), 0x00};  // mov [es:bx+entry+2], cs
const std::vector<uint8_t> InsertDevice = {
    0x26, 0x8B, 0x47, 0x22, 0x2E, 0xA3, 0x00, 0x01,    // mov ax, [es:bx+22h]; mov [cs:100h], ax
    0x26, 0x8B, 0x47, 0x24, 0x2E, 0xA3, 0x02, 0x01,    // mov ax, [es:bx+24h]; mov [cs:102h], ax
    0x26, 0xC7, 0x47, 0x22, 0x00, 0x01,                // mov word [es:bx+22h], 100h
    0x26, 0x8C, 0x4F, 0x24};                           // mov [es:bx+24h], cs

// A program loaded after the mark that hooks DOS from inside, through its
// data or its device chain: RELEASE refuses, names it, and changes
// nothing.  The same program loaded before the mark is no hook of a
// program to free: the release goes ahead.
TEST(MarkRelease, AHookInDosItsDataOrItsDeviceChainIsRefused)
{
    struct Case {
        const char* program;
        const std::vector<uint8_t>* code;
        bool afterTheMark;
        std::string message;
    } cases[] = {
        {"SHAREX", &HookShareEntry, true, "DOS's data at 0080:00B4 leads into SHAREX, loaded after the mark;\r\n"},
        {"DEVX", &InsertDevice, true, "The device driver chain leads into DEVX, loaded after the mark;\r\n"},
        {"SHAREX", &HookShareEntry, false, ""},
        {"DEVX", &InsertDevice, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.afterTheMark ? " after the mark" : " before the mark"));
        bench::Machine m;
        auto hook = [&] {
            RunResult r = m.Run(selftest::WriteExe(KeepingAfter(*c.code, 0x40), std::string(c.program) + ".EXE"));
            ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
        };
        if (!c.afterTheMark)
            hook();
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        if (c.afterTheMark)
            hook();
        Snapshot before(m);
        std::vector<bench::ArenaEntry> arena = m.Arena();
        RunResult r = Release(m);
        if (c.afterTheMark) {
            EXPECT_EQ(r.exitCode, 7);
            EXPECT_EQ(r.out, ReleaseBanner + c.message + "nothing released.\r\n");
            EXPECT_TRUE(before.Same(m));
            EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
        } else {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, Released({"HUSHBOX"}));
        }
        EXPECT_EQ(VectorsIntoFreeMemory(m), "");
    }
}

// RELEASE typed in the DOS shell of RUNX, a program loaded after the mark:
// the shell names itself as its parent, but its terminate address leads
// back into RUNX, which waits for it.  RUNX and its blocks stay.  Once the
// shell has ended (its terminate address leads elsewhere), RUNX goes too.
TEST(MarkRelease, AProgramWaitingForTheShellThatRunsReleaseStays)
{
    for (bool inItsShell : {true, false}) {
        SCOPED_TRACE(inItsShell ? "in RUNX's shell" : "after RUNX's shell ended");
        bench::Machine m;
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        RunResult runx = m.Run(selftest::WriteExe(Keeping(0x40), "RUNX.EXE"));
        ASSERT_EQ(runx.end, RunResult::End::Resident);
        uint16_t shell = m.Read16(Linear(runx.psp, 0x16));
        ASSERT_EQ(m.Read16(Linear(shell, 0x16)), shell) << "the shell is its own parent";
        if (inItsShell) {
            m.Write16(Linear(shell, 0x0A), 0x0004);
            m.Write16(Linear(shell, 0x0C), (uint16_t)(runx.psp + 0x10));
        }
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, inItsShell ? Released({"HUSHBOX"}) : Released({"HUSHBOX", "RUNX"}));
        bool there = false;
        for (const bench::ArenaEntry& b : m.Arena())
            there |= b.owner == runx.psp && b.segment == runx.psp - 1;
        EXPECT_EQ(there, inItsShell) << DescribeBlocks(m.Arena());
        EXPECT_EQ(VectorsIntoFreeMemory(m), "");
    }
}

// RUNX, loaded after the mark and waiting for the shell that runs RELEASE,
// hooked INT 1Ch over HUSHBOX and chains to it: putting the mark's value
// back would not help, as RUNX puts HUSHBOX's handler back when it ends.
// Refused, nothing changed, and the ticks still reach HUSHBOX.
TEST(MarkRelease, ARunningProgramsHookOverAProgramToFreeIsRefused)
{
    bench::Machine m;
    Mark(m, 1);
    Install(m, {"HUSHBOX", ""});
    RunResult runx =
        m.Run(selftest::WriteExe(selftest::ResidentHook(0x1C, selftest::kCountCall, true), "RUNX.EXE"));
    ASSERT_EQ(runx.end, RunResult::End::Resident) << runx.fault;
    uint16_t shell = m.Read16(Linear(runx.psp, 0x16));
    m.Write16(Linear(shell, 0x0A), 0x0004);
    m.Write16(Linear(shell, 0x0C), (uint16_t)(runx.psp + 0x10));
    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = Release(m);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(r.out, ReleaseBanner +
                         "INT 1Ch leads through RUNX, still running, into HUSHBOX, which RELEASE would free;\r\n"
                         "nothing released.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    m.SetPort61(0x03);
    for (int i = 0; i < 3; ++i) {
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
    }
    EXPECT_EQ(m.Port61() & 3, 0) << "HUSHBOX is reached through RUNX";
}

// HK, loaded before the mark, switches its INT 1Ch hook off and on again
// after HUSHBOX: the vector is the very value the mark saved, but HK now
// chains to HUSHBOX, through its saved pointer (jmp far [cs:x], also
// behind a test of its switch, or as pushf and call far [cs:x]) or a jump
// it patched (jmp seg:off).  Refused, nothing changed.
TEST(MarkRelease, AHookMadeAgainWithTheSameHandlerIsRefused)
{
    const uint8_t old = selftest::kHookOldVector, flag = selftest::kHookData;
    struct Case {
        const char* name;
        std::string handler;   // written over HK's handler; "" keeps its own, EA patched in for "jmp seg:off"
    } cases[] = {
        {"jmp far [cs:x]", ""},
        {"jmp seg:off", "\xEA"},
        {"a switch tested first",
         std::string("\x2E\x80\x3E", 3) + char(flag) + std::string("\0\0\x74\x01\xCF\x2E\xFF\x2E", 8) + char(old) +
             std::string("\0", 1)},
        {"pushf and call far [cs:x]", std::string("\x9C\x2E\xFF\x1E", 4) + char(old) + std::string("\0\xCF", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench::Machine m;
        RunResult hk =
            m.Run(selftest::WriteExe(selftest::ResidentHook(0x1C, selftest::kCountCall, true), "HK.EXE"));
        ASSERT_EQ(hk.end, RunResult::End::Resident) << hk.fault;
        uint16_t hkSegment = (uint16_t)(hk.psp + 0x10);
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        bench::FarPtr hushboxTick = m.Vector(0x1C);
        if (c.handler == "\xEA") {
            std::string jump = {'\xEA', char(hushboxTick.offset), char(hushboxTick.offset >> 8),
                                char(hushboxTick.segment), char(hushboxTick.segment >> 8)};
            m.WriteBytes(Linear(hkSegment, selftest::kHookHandler), jump);
        } else {
            if (!c.handler.empty())
                m.WriteBytes(Linear(hkSegment, selftest::kHookHandler), c.handler);
            m.Write16(Linear(hkSegment, old), hushboxTick.offset);
            m.Write16(Linear(hkSegment, old + 2), hushboxTick.segment);
        }
        m.SetVectorRaw(0x1C, {selftest::kHookHandler, hkSegment});
        Snapshot before(m);
        std::vector<bench::ArenaEntry> arena = m.Arena();
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 6);
        EXPECT_EQ(r.out, ReleaseBanner + "INT 1Ch leads through HK into HUSHBOX, which RELEASE would free;\r\n"
                                         "nothing released.\r\n");
        EXPECT_TRUE(before.Same(m));
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    }
}

// INT 21h 4Ah on the block of `psp`, from a program loaded high (so that
// its own blocks leave conventional memory alone).
void Resize(bench::Machine& m, uint16_t psp, uint16_t paragraphs)
{
    RunResult r = m.RunHigh(selftest::WriteExe(
        selftest::Exiting({0xB8, uint8_t(psp), uint8_t(psp >> 8), 0x8E, 0xC0,        // mov ax, psp; mov es, ax
                           0xBB, uint8_t(paragraphs), uint8_t(paragraphs >> 8),      // mov bx, paragraphs
                           0xB4, 0x4A, 0xCD, 0x21}),                                 // mov ah, 4Ah; int 21h
        "RESIZER.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    for (const bench::ArenaEntry& b : m.Arena())
        if (b.segment == psp - 1)
            ASSERT_EQ(b.size, paragraphs) << DescribeBlocks(m.Arena());
}

// HK, loaded before the mark with INT 1Ch hooked, shrinks or grows its
// block after the mark: the same program, kept and reported so; INT 1Ch
// goes back to it, and no vector leads into free memory.
TEST(MarkRelease, AProgramFromBeforeTheMarkThatChangedItsSizeIsKept)
{
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "grown" : "shrunk");
        bench::Machine m = WithUpperMemory();
        RunResult hk =
            m.Run(selftest::WriteExe(selftest::ResidentHook(0x1C, selftest::kCountCall, true), "HK.EXE"));
        ASSERT_EQ(hk.end, RunResult::End::Resident) << hk.fault;
        uint16_t size = hk.keptParagraphs;
        if (grows) {
            // Room after HK that the mark leaves free: a program there ends.
            RunResult spacer = m.Run(selftest::WriteExe(Keeping(0x20), "SPACER.EXE"));
            ASSERT_EQ(spacer.end, RunResult::End::Resident);
            m.Write16((spacer.psp - 1) * 16u + 1, 0);
        } else {
            Resize(m, hk.psp, size + 0x10);
        }
        bench::FarPtr hkTick = m.Vector(0x1C);
        Mark(m, 1);
        Install(m, {"HUSHBOX", ""});
        Resize(m, hk.psp, grows ? size + 0x10 : size);
        RunResult r = Release(m);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Released({"HUSHBOX"}) + "Kept HK, loaded before the mark; its block has changed size since.\r\n");
        EXPECT_EQ(m.Vector(0x1C), hkTick);
        EXPECT_EQ(VectorsIntoFreeMemory(m), "");
        bool there = false;
        for (const bench::ArenaEntry& b : m.Arena())
            there |= b.segment == hk.psp - 1 && b.owner == hk.psp && b.size == (grows ? size + 0x10 : size);
        EXPECT_TRUE(there) << DescribeBlocks(m.Arena());
    }
}

// GLOW, there at the mark with INT 1Ch hooked, is no longer the block the
// mark recorded (its name changed: a program that ended, and a later one
// in its place): it is released, and the mark's value of INT 1Ch would
// lead into its freed memory.  Refused, nothing changed.
TEST(MarkRelease, ASavedVectorIntoABlockToFreeIsRefused)
{
    bench::Machine m;
    RunResult glow = m.Run(ProgramPath("GLOW"), "c");
    ASSERT_EQ(glow.end, RunResult::End::Resident);
    Mark(m, 1);
    Install(m, {"HUSHBOX", ""});
    m.Write8((glow.psp - 1) * 16u + 8 + 1, 'x');
    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = Release(m);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(r.out, ReleaseBanner + "INT 1Ch would lead into GxOW, which RELEASE would free;\r\nnothing released.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
}

// A program block without a name (as before DOS 4) that changed its size
// after the mark cannot be told from a later program in its place:
// refused, nothing changed.
TEST(MarkRelease, AResizedProgramWithoutANameIsRefused)
{
    bench::Machine m = WithUpperMemory();
    RunResult stay = m.Run(selftest::WriteExe(Keeping(0x40), "STAY.EXE"));
    ASSERT_EQ(stay.end, RunResult::End::Resident);
    m.WriteBytes((stay.psp - 1) * 16u + 8, std::string(8, '\0'));
    Mark(m, 1);
    Install(m, {"HUSHBOX", ""});
    Resize(m, stay.psp, 0x20);
    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = Release(m);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, ReleaseBanner + "The program at " + Hex(stay.psp) +
                         " has changed size since the mark and has no name;\r\nnothing released.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
}

// More blocks in use than MARK can list (200), or more than it can read
// at all (500): no mark, and nothing stays of MARK.
TEST(MarkRelease, MoreBlocksThanMarkCanListSetNoMark)
{
    for (uint16_t blocks : {250, 520}) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks");
        bench::Machine m;
        RunResult many = m.Run(selftest::WriteExe(
            KeepingAfter({0xB9, uint8_t(blocks), uint8_t(blocks >> 8),        // mov cx, blocks
                          0x51, 0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD, 0x21,     // push cx; mov ah, 48h; mov bx, 1; int 21h
                          0x59, 0xE2, 0xF5},                                  // pop cx; loop
                         0x20),
            "MANY.EXE"));
        ASSERT_EQ(many.end, RunResult::End::Resident) << many.fault;
        std::vector<bench::ArenaEntry> arena = m.Arena();
        RunResult r = m.Run(ProgramPath("MARK"));
        EXPECT_EQ(r.end, RunResult::End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, MarkBanner + "Too many blocks in memory; no mark set.\r\n");
        EXPECT_TRUE(SameBlocks(m.Arena(), arena)) << DescribeBlocks(m.Arena());
    }
}

// More blocks than RELEASE can hold: its own message and exit code, and
// nothing changed.
TEST(MarkRelease, MoreBlocksThanReleaseCanHoldAreRefused)
{
    bench::Machine m;
    Mark(m, 1);
    Install(m, {"HUSHBOX", ""});
    RunResult many = m.Run(selftest::WriteExe(
        KeepingAfter({0xB9, 0xF4, 0x01,                                  // mov cx, 500
                      0x51, 0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD, 0x21,    // push cx; mov ah, 48h; mov bx, 1; int 21h
                      0x59, 0xE2, 0xF5},                                 // pop cx; loop
                     0x20),
        "MANY.EXE"));
    ASSERT_EQ(many.end, RunResult::End::Resident) << many.fault;
    ASSERT_GT(m.Arena().size(), 500u);
    Snapshot before(m);
    std::vector<bench::ArenaEntry> arena = m.Arena();
    RunResult r = Release(m);
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, ReleaseBanner + "More than 500 memory blocks, too many for RELEASE;\r\nnothing released.\r\n");
    EXPECT_TRUE(before.Same(m));
    EXPECT_TRUE(SameBlocks(m.Arena(), arena));
}

}  // namespace
