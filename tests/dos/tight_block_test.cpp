// Each of the six loaded into a hole that its block fills exactly or all
// but a little, with a taken block just above (MEMGAP lays it out), so
// that DOS can lend start-up little or nothing above the block: under
// MS-DOS 4.00 a function 4Ah that asks for too much leaves the block grown
// to the most it can, and start-up must give that back too.  The program
// still installs, keeps exactly its block in the hole, with the rest of
// the hole free as before; a refused start and a start with a bad
// parameter, each in such a hole, leave memory as DOS gave it.
#include "arena_listing.h"
#include "dos_session.h"
#include "expected.h"
#include "programs.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

struct TightStart {
    std::string name, args, again;
    std::string bad;    // a start that ends with an error, "" when the program takes any word
    int roomAbove;      // free paragraphs left in the hole above the block
};

std::string Command(const std::string& name, const std::string& args)
{
    return name + (args.empty() ? "" : " " + args);
}

// The room MEMGAP leaves for the program's environment, below the hole.
const int EnvironmentRoom = 16;

// MEMGAP's hole for a block of `paragraphs` with `above` free paragraphs
// above it (a block of its own, so one header more).
std::string MemGap(uint16_t paragraphs, int above)
{
    return "MEMGAP " + std::to_string(EnvironmentRoom) + " " +
           std::to_string(paragraphs + (above ? above + 1 : 0));
}

class DosTightBlock : public ::testing::TestWithParam<TightStart> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 or mtools is not installed";
    }
};

TEST_P(DosTightBlock, InstallsKeepingExactlyItsBlockAndEveryEndGivesTheRoomBack)
{
    const TightStart& t = GetParam();
    const ResidentProgram& p = ResidentPrograms().at(t.name);
    const uint16_t size = RequestedParagraphs(t.name);
    DosSession dos;
    dos.Install({t.name.c_str(), "ARENA"});
    dos.InstallForeign("MEMGAP");
    std::vector<std::string> lines = {MemGap(size, t.roomAbove), "ARENA > G1.TXT"};
    if (!t.bad.empty())
        lines.insert(lines.end(), {Command(t.name, t.bad) + " > E.TXT", "ARENA > E1.TXT"});
    lines.insert(lines.end(), {Command(t.name, t.args) + " > I.TXT", "ARENA > P1.TXT",
                               MemGap(size, t.roomAbove), "ARENA > G2.TXT",
                               Command(t.name, t.again) + " > R.TXT", "ARENA > P2.TXT"});
    ASSERT_EQ(dos.Run(lines), BootEnd::Finished) << dos.Log();

    // The ends that do not install leave memory as they found it.
    const std::string holes = dos.ReadFile("G1.TXT");
    if (!t.bad.empty())
        EXPECT_EQ(dos.ReadFile("E1.TXT"), holes) << dos.ReadFile("E.TXT");
    EXPECT_EQ(dos.ReadFile("P2.TXT"), dos.ReadFile("G2.TXT")) << dos.ReadFile("R.TXT");

    // Installed in the hole: right above MEMGAP's lower wall, exactly the
    // paragraphs its header asks for, then the free rest of the hole as it
    // was and the upper wall.
    const std::string installed = dos.ReadFile("P1.TXT");
    if (p.toStdout)
        EXPECT_EQ(dos.ReadFile("I.TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
    auto blocks = ParseArena(installed);
    size_t at = 0;
    while (at < blocks.size() && !(blocks[at].name == t.name && blocks[at].owner == blocks[at].segment + 1))
        ++at;
    ASSERT_LT(at, blocks.size()) << installed;
    ASSERT_GT(at, 0u);
    const Block& wall = blocks[at - 1];
    EXPECT_EQ(wall.name, "MEMGAP") << installed;
    EXPECT_EQ(blocks[at].size, size) << installed;
    size_t next = at + 1;
    if (t.roomAbove) {
        ASSERT_LT(next, blocks.size()) << installed;
        EXPECT_EQ(blocks[next].owner, 0) << installed;
        EXPECT_EQ(blocks[next].size, t.roomAbove) << installed;
        ++next;
    }
    ASSERT_LT(next, blocks.size()) << installed;
    EXPECT_EQ(blocks[next].name, "MEMGAP") << installed;
    EXPECT_EQ(CountBlocksOwnedBy(blocks, blocks[at].owner), 1) << installed;
    EXPECT_EQ(ArenaEnvironment(installed, blocks[at].owner), 0) << installed;
    for (const Hook& h : p.hooks)
        EXPECT_EQ(ArenaVector(installed, h.vector), HandlerAddress(blocks[at], t.name, h.handler))
            << "vector " << std::hex << h.vector << "\n" << installed;
}

// Room above: none (the block fills the hole), or 20 paragraphs, far less
// than start-up borrows.
std::vector<TightStart> TightStarts()
{
    const std::vector<TightStart> programs = {
        {"HUSHBOX", "", "", "", 0},          {"STAYUP", "", "", "", 0},
        {"SANDGLAS", "5", "9", "x", 0},      {"GLOW", "c n s", "c", "", 0},
        {"NAGBELLS", "3 /d", "/d 7", "x", 0}, {"WALLDIAL", "", "", "", 0},
    };
    std::vector<TightStart> all;
    for (int room : {0, 20})
        for (TightStart t : programs) {
            t.roomAbove = room;
            all.push_back(t);
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(, DosTightBlock, ::testing::ValuesIn(TightStarts()), [](const auto& info) {
    return info.param.name + (info.param.roomAbove ? "_RoomAbove" + std::to_string(info.param.roomAbove) : "_NoRoomAbove");
});

}  // namespace
