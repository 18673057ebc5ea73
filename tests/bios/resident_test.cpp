// The six programs on a real BIOS under the tests' stand-in for DOS, each
// alone and all six together in two load orders: the first start's exact
// output, the refused second start, the block the memory chain shows for
// each, the vectors on the new handlers and the cells each keeps up in
// row 1.
#include "arena_listing.h"
#include "dos_session.h"
#include "resident_checks.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kit;

namespace {

// One boot of a run (see ResidentRun) on the stand-in for DOS.
struct Boot : ResidentRun {
    DosSession dos;
    BootEnd end = BootEnd::Failed;

    void Run()
    {
        Install(dos);
        end = dos.Run(Lines());
        if (end != BootEnd::Finished)
            return;
        ReadBack(dos);
    }
};

// What every boot shows, whatever its programs and order: the stand-in's
// prompt, and the chain checked whole once all starts are done.
void ExpectInstalledResidentAndRefused(const Boot& boot)
{
    ASSERT_EQ(boot.end, BootEnd::Finished) << boot.dos.Log();
    kit::ExpectInstalledResidentAndRefused(boot.dos, boot, ResidentChecks{"A:\\>"});
}

// The boot starts with every lock off; the guest clock starts at 12:00:00
// and the whole boot takes well under a minute of it.
const std::vector<CellWriter> RowOneWriters = {
    {"SANDGLAS", 57, "00:04:??", 0x10},   // SANDGLAS 5 under a minute in
    {"NAGBELLS", 73, "00:00:??", 0x4A},   // NAGBELLS /d: the elapsed time
    {"WALLDIAL", 73, "12:0?:??", 0x40},
    {"GLOW", 78, "snc", 0x02},
};

class DosResident : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

TEST_P(DosResident, InstallsOnceAndKeepsPspThroughItsStack)
{
    Boot boot;
    boot.starts = {GetParam()};
    boot.Run();
    ExpectInstalledResidentAndRefused(boot);
    if (HasFailure())
        return;
    const Block* block = ProgramBlock(ParseArena(boot.finalArena), GetParam().name);
    ASSERT_NE(block, nullptr);
    std::cout << "kept " << block->size << " paragraphs for " << GetParam().name << "\n";
    RecordProperty("paragraphs", block->size);
    ExpectRowOne(boot, RowOneWriters);
}

INSTANTIATE_TEST_SUITE_P(, DosResident,
                         ::testing::ValuesIn(EachProgramAlone),
                         [](const auto& info) { return info.param.name; });

class DosAllSix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

// All six in `order`: each start as alone, the last vectors on the last
// handlers and row 1 as the load order has it.
void ExpectAllSixInOrder(const std::vector<Start>& order)
{
    Boot boot;
    boot.starts = order;
    boot.settleTicks = 40;
    boot.Run();
    ExpectInstalledResidentAndRefused(boot);
    ExpectLastHooks(boot);
    ExpectRowOne(boot, RowOneWriters);
}

// GLOW before NAGBELLS /d before WALLDIAL: the letters over the elapsed
// time, the clock hidden under both.
TEST_F(DosAllSix, LettersOverTheElapsedTime)
{
    ExpectAllSixInOrder(LettersOverTheElapsedTimeOrder);
}

// GLOW before WALLDIAL before NAGBELLS /d: the letters over the clock, the
// elapsed time hidden.
TEST_F(DosAllSix, LettersOverTheClock)
{
    ExpectAllSixInOrder(LettersOverTheClockOrder);
}

}  // namespace
