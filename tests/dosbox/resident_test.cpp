// The six programs under DOSBox's DOS, each alone and all six together in
// two load orders: the first start's exact output, the block DOS's memory
// chain shows for each (exactly its resident paragraphs, PSP through its stack, owned
// by its own PSP, no other block of its own, its PSP naming no environment
// any more), the vectors on its handlers, the refused second start that
// keeps nothing, a chain that is still whole, and the cells of row 1.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "resident_checks.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kit;

namespace {

// One session of a run (see ResidentRun) under DOSBox.
struct Session : ResidentRun {
    DosboxSession dos;

    bool Run()
    {
        Install(dos);
        if (!dos.Run(Lines()))
            return false;
        ReadBack(dos);
        return screen.Valid();
    }
};

// What every session shows, whatever its programs and order: DOSBox's
// prompt, each block in conventional memory and the chain whole after
// every start.
void ExpectInstalledResidentAndRefused(const Session& session)
{
    kit::ExpectInstalledResidentAndRefused(session.dos, session,
                                           ResidentChecks{"C:\\>", /*belowVideoMemory=*/true,
                                                          /*wholeChainAfterEachStart=*/true});
}

// DOSBox starts with every lock off and its clock at the host's time; the
// session takes well under a minute.
const std::vector<CellWriter> RowOneWriters = {
    {"SANDGLAS", 57, "00:04:??", 0x10},   // SANDGLAS 5 under a minute in
    {"NAGBELLS", 73, "00:00:??", 0x4A},   // NAGBELLS /d: the elapsed time
    {"WALLDIAL", 73, "??:??:??", 0x40},
    {"GLOW", 78, "snc", 0x02},
};

class DosboxAllSix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

class DosboxResident : public DosboxAllSix, public ::testing::WithParamInterface<Start> {};

TEST_P(DosboxResident, InstallsOnceAndKeepsOnlyPspThroughItsStack)
{
    Session session;
    session.starts = {GetParam()};
    ASSERT_TRUE(session.Run());
    EXPECT_EQ(CountBlocksNamed(ParseArena(session.before), GetParam().name, ResidentParagraphs(GetParam().name)), 0)
        << session.before;
    ExpectInstalledResidentAndRefused(session);
    ExpectRowOne(session, RowOneWriters);
    if (const Block* block = ProgramBlock(ParseArena(session.finalArena), GetParam().name))
        std::cout << "DOSBox kept " << block->size << " paragraphs for " << GetParam().name << "\n";
}

INSTANTIATE_TEST_SUITE_P(, DosboxResident,
                         ::testing::ValuesIn(EachProgramAlone),
                         [](const auto& info) { return info.param.name; });

// All six in `order`: each start as alone, the last vectors on the last
// handlers and row 1 as the load order has it.
void ExpectAllSixInOrder(const std::vector<Start>& order)
{
    Session session;
    session.starts = order;
    session.settleTicks = 40;
    ASSERT_TRUE(session.Run());
    ExpectInstalledResidentAndRefused(session);
    ExpectLastHooks(session);
    ExpectRowOne(session, RowOneWriters);
}

// GLOW before NAGBELLS /d before WALLDIAL: the letters over the elapsed
// time, the clock hidden under both.
TEST_F(DosboxAllSix, LettersOverTheElapsedTime)
{
    ExpectAllSixInOrder(LettersOverTheElapsedTimeOrder);
}

// GLOW before WALLDIAL before NAGBELLS /d: the letters over the clock, the
// elapsed time hidden.
TEST_F(DosboxAllSix, LettersOverTheClock)
{
    ExpectAllSixInOrder(LettersOverTheClockOrder);
}

}  // namespace
