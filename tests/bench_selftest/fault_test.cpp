// Programs that never end, or break, are reported without harm to the host.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Machine;
using bench::MachineOptions;
using bench::RunResult;
using namespace selftest;

// Each test makes a tiny program go wrong in a Machine and checks how the run or the delivered
// interrupt reports it. The first two then run an ordinary program on the same Machine, which must
// still exit normally.
TEST(Fault, EndlessLoopIsHungAfterTheBudget)
{
    MachineOptions o;
    o.instructionBudget = 1000;
    Machine m(o);
    TinyExe exe;
    exe.code = {0xEB, 0xFE};  // jmp $
    RunResult r = m.Run(WriteExe(exe, "LOOP.EXE"));
    EXPECT_EQ(r.end, RunResult::End::Hung);
    EXPECT_EQ(r.instructions, 1000u);
    // The jump goes back 2 bytes from offset 2, so IP is 0 whenever the budget runs out.
    EXPECT_NE(r.fault.find(":0000"), std::string::npos) << r.fault;  // where it was
    // The next program runs normally.
    EXPECT_EQ(m.Run(WriteExe(Exiting({}), "AFTER.EXE")).end, RunResult::End::Exited);
}

TEST(Fault, InvalidInstructionIsAFault)
{
    Machine m;
    TinyExe exe;
    exe.code = {0x90, 0x0F, 0x0B};  // nop; ud2
    RunResult r = m.Run(WriteExe(exe, "UD2.EXE"));
    EXPECT_EQ(r.end, RunResult::End::Fault);
    EXPECT_FALSE(r.fault.empty());
    EXPECT_EQ(m.Run(WriteExe(Exiting({}), "AFTER.EXE")).end, RunResult::End::Exited);
}

TEST(Fault, InvalidInstructionInATickHandlerIsAProblem)
{
    Machine m;
    ASSERT_EQ(m.Run(WriteExe(ResidentHook(0x1C, {0x0F, 0x0B}), "BADTICK.EXE")).end,
              RunResult::End::Resident);
    // Installing the hook succeeds; the bad opcode runs only now, so the Delivery reports it.
    bench::Delivery d = m.Tick();
    EXPECT_FALSE(d.completed);
    EXPECT_FALSE(d.problem.empty());
}
