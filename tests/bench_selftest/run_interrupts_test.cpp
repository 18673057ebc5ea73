// What a run reports about interrupts: the stretches it spent with
// interrupts disabled and the vector-table bytes written in them, its DOS
// calls, and a timer tick that arrives in the middle of it.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Machine;
using bench::RunResult;
using namespace selftest;

namespace {

uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

// Ends with the exit code in BL.
TinyExe ExitWithBl(std::vector<uint8_t> code)
{
    const uint8_t end[] = {0x88, 0xD8, 0xB4, 0x4C, 0xCD, 0x21};  // mov al,bl; mov ah,4Ch; int 21h
    code.insert(code.end(), std::begin(end), std::end(end));
    TinyExe exe;
    exe.code = code;
    return exe;
}

RunResult InstallCounter(Machine& m)
{
    std::vector<uint8_t> handler = kCountCall;
    handler.push_back(0xCF);  // iret
    RunResult r = m.Run(WriteExe(ResidentHook(0x1C, handler), "COUNT.EXE"));
    EXPECT_EQ(r.end, RunResult::End::Resident) << r.fault;
    return r;
}

}  // namespace

TEST(RunInterrupts, StretchesWithInterruptsOffAndTheVectorBytesWrittenInThem)
{
    Machine m;
    RunResult r = m.Run(WriteExe(ExitWithBl({
        0xFA,                                      // cli
        0x31, 0xC0,                                // xor ax, ax
        0x8E, 0xC0,                                // mov es, ax
        0x26, 0xC7, 0x06, 0x00, 0x02, 0x34, 0x12,  // mov word [es:200h], 1234h
        0xFB,                                      // sti
        0x26, 0xC7, 0x06, 0x04, 0x02, 0x78, 0x56,  // mov word [es:204h], 5678h
        0x31, 0xDB,                                // xor bx, bx
    }), "QUIET.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    ASSERT_FALSE(r.interruptsOff.empty());
    // xor, mov es, the store and the sti ran with IF clear; cli did not.
    EXPECT_EQ(r.interruptsOff[0].start, 2u);
    EXPECT_EQ(r.interruptsOff[0].instructions, 4u);
    EXPECT_EQ(r.interruptsOff[0].vectorBytes, 2u);
    EXPECT_EQ(r.vectorBytesWithInterruptsOn, 2u);
    EXPECT_EQ(m.Vector(0x80).offset, 0x1234);
    // The stand-in behind INT 21h runs with IF clear, as DOS is entered.
    ASSERT_EQ(r.interruptsOff.size(), 2u);
    EXPECT_EQ(r.interruptsOff[1].vectorBytes, 0u);
    ASSERT_EQ(r.dosCalls.size(), 1u);
    EXPECT_EQ(r.dosCalls[0].ax, 0x4C00);
    EXPECT_GT(r.dosCalls[0].at, r.interruptsOff[0].start);
}

TEST(RunInterrupts, ATickWaitsForInterruptsAndTheProgramGoesOnWhereItWas)
{
    Machine m;
    RunResult counter = InstallCounter(m);
    m.TickDuringNextRun(2);
    RunResult r = m.Run(WriteExe(ExitWithBl({
        0xFA,                          // cli
        0x31, 0xDB,                    // xor bx, bx
        0x90, 0x90, 0x90,              // nop x3
        0xFB,                          // sti
        0x43, 0x43, 0x43, 0x43, 0x43,  // inc bx x5
    }), "TICKED.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 5) << "every instruction ran exactly once";
    EXPECT_TRUE(r.tickDelivered);
    EXPECT_EQ(r.tickAt, 7u) << "the first instruction after sti";
    EXPECT_EQ(m.Read16(At(uint16_t(counter.psp + 0x10), kHookData)), 1);
    EXPECT_EQ(m.TickCount(), 1u);
    EXPECT_EQ(r.tickRanInFreeMemory, "");

    // Only the next run gets the tick.
    RunResult again = m.Run(WriteExe(ExitWithBl({0x31, 0xDB}), "PLAIN.EXE"));
    EXPECT_FALSE(again.tickDelivered);
    EXPECT_EQ(m.Read16(At(uint16_t(counter.psp + 0x10), kHookData)), 1);
}

TEST(RunInterrupts, ATickIntoAHandlerWhoseMemoryWasFreedIsReported)
{
    Machine m;
    RunResult counter = InstallCounter(m);
    m.TickDuringNextRun(5);
    RunResult r = m.Run(WriteExe(ExitWithBl({
        0xB8, uint8_t(counter.psp), uint8_t(counter.psp >> 8),  // mov ax, psp
        0x8E, 0xC0,                                             // mov es, ax
        0xB4, 0x49,                                             // mov ah, 49h
        0xCD, 0x21,                                             // int 21h: free it
        0x31, 0xDB,                                             // xor bx, bx
        0x90,                                                   // nop
    }), "FREEIT.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    ASSERT_TRUE(r.tickDelivered);
    char expected[8];
    std::snprintf(expected, sizeof expected, "%05X", At(uint16_t(counter.psp + 0x10), kHookHandler));
    EXPECT_EQ(r.tickRanInFreeMemory, expected);
    ASSERT_EQ(r.dosCalls.size(), 2u);
    EXPECT_EQ(r.dosCalls[0].ax >> 8, 0x49);
    EXPECT_EQ(r.dosCalls[0].es, counter.psp);
}
