// Timer interrupts delivered into the foreground context: what they run,
// what they cost, what they change.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Delivery;
using bench::Machine;
using bench::MachineOptions;
using bench::Registers;
using bench::RunResult;
using namespace selftest;

namespace {

uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

RunResult InstallCounter(Machine& m, bool chain = false)
{
    std::vector<uint8_t> handler = kCountCall;
    if (!chain)
        handler.push_back(0xCF);  // iret
    RunResult r = m.Run(WriteExe(ResidentHook(0x1C, handler, chain), chain ? "CHAIN.EXE" : "COUNT.EXE"));
    EXPECT_EQ(r.end, RunResult::End::Resident) << r.fault;
    return r;
}

uint16_t Counter(const Machine& m, const RunResult& r)
{
    return m.Read16(At(uint16_t(r.psp + 0x10), kHookData));
}

}  // namespace

TEST(Delivery, TickRunsTheHookedUserTickHandler)
{
    Machine m;
    RunResult r = InstallCounter(m);
    m.ClearWrites();
    Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.registersPreserved) << d.differences;
    EXPECT_EQ(Counter(m, r), 1);
    EXPECT_EQ(m.TickCount(), 1u);
    EXPECT_EQ(m.TicksDelivered(), 1u);
    EXPECT_EQ(m.EndsOfInterrupt(), 1);
    // BIOS: int 1Ch, then push/mov/out/pop/iret; the program: inc and iret.
    EXPECT_EQ(d.instructions, 8u);
    EXPECT_EQ(d.programInstructions, 2u);
    // IRQ 0 frame, INT 1Ch frame below it.
    EXPECT_EQ(d.stackBytes, 12u);
    EXPECT_EQ(m.TickTrace(), std::vector<uint32_t>{uint32_t(r.psp + 0x10)});

    // Writes: the interrupted stack and the counter, nothing else.
    uint32_t top = At(d.before.ss, uint16_t(d.before.esp));
    uint32_t counter = At(uint16_t(r.psp + 0x10), kHookData);
    ASSERT_EQ(m.Writes().size(), 2u);
    EXPECT_EQ(m.Writes()[0].begin, top - 12);
    EXPECT_EQ(m.Writes()[0].end, top);
    EXPECT_EQ(m.Writes()[1].begin, counter);
    EXPECT_EQ(m.Writes()[1].end, counter + 2);

    m.Tick();
    EXPECT_EQ(Counter(m, r), 2);
}

TEST(Delivery, ForegroundRegistersAreTheInterruptedOnes)
{
    Machine m;
    Registers fg;
    fg.eax = 0x01020304;
    fg.esi = 0xCAFEBABE;
    fg.ds = 0x4321;
    fg.gs = 0x0BAD;
    fg.flags = 0x0100 | 0x0001;  // TF asked for, CF
    m.SetForegroundRegisters(fg);
    Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_EQ(d.before.eax, 0x01020304u);
    EXPECT_EQ(d.before.esi, 0xCAFEBABEu);
    EXPECT_EQ(d.before.ds, 0x4321);
    EXPECT_EQ(d.before.gs, 0x0BAD);
    EXPECT_EQ(d.before.flags & 0x0301, 0x0201);  // IF forced on, TF off
    EXPECT_TRUE(d.registersPreserved) << d.differences;
}

struct ClobberCase {
    const char* name;
    uint8_t vector;
    std::vector<uint8_t> handler;
    std::string mentions;  // empty: nothing may change
};

class Clobber : public ::testing::TestWithParam<ClobberCase> {};

TEST_P(Clobber, ChangedRegistersAreReported)
{
    Machine m;
    ASSERT_EQ(m.Run(WriteExe(ResidentHook(GetParam().vector, GetParam().handler), "CLOBBER.EXE")).end,
              RunResult::End::Resident);
    Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    if (GetParam().mentions.empty()) {
        EXPECT_TRUE(d.registersPreserved) << d.differences;
    } else {
        EXPECT_FALSE(d.registersPreserved);
        EXPECT_NE(d.differences.find(GetParam().mentions), std::string::npos) << d.differences;
    }
}

INSTANTIATE_TEST_SUITE_P(Delivery, Clobber, ::testing::Values(
    ClobberCase{"bx", 0x1C, {0xBB, 0x34, 0x12, 0xCF}, "EBX"},
    ClobberCase{"esi_upper", 0x1C, {0x66, 0xBE, 0x54, 0x53, 0x00, 0x00, 0xCF}, "ESI 51525354->00005354"},
    ClobberCase{"ebp_halves", 0x1C, {0x66, 0xC1, 0xC5, 0x10, 0xCF}, "EBP"},
    ClobberCase{"ds", 0x1C, {0x0E, 0x1F, 0xCF}, "DS"},
    ClobberCase{"fs", 0x1C, {0x8C, 0xC8, 0x8E, 0xE0, 0xCF}, "FS"},
    // Rebuilds the frame 2 bytes lower: returns to the right place, SP off.
    ClobberCase{"sp", 0x08, {0x58, 0x5B, 0x59, 0x83, 0xEC, 0x02, 0x51, 0x53, 0x50, 0xCF}, "ESP"},
    // push bp; mov bp,sp; or word [bp+6],1; pop bp; iret: sets the stacked carry.
    ClobberCase{"stacked_carry_irq0", 0x08, {0x55, 0x89, 0xE5, 0x83, 0x4E, 0x06, 0x01, 0x5D, 0xCF}, "FLAGS"},
    // Under INT 1Ch the frame is the BIOS's, whose own IRET restores the flags.
    ClobberCase{"stacked_carry_1ch", 0x1C, {0x55, 0x89, 0xE5, 0x83, 0x4E, 0x06, 0x01, 0x5D, 0xCF}, ""},
    ClobberCase{"saved_eax", 0x1C, {0x66, 0x50, 0x66, 0xB8, 1, 2, 3, 4, 0x66, 0x58, 0xCF}, ""}),
    [](const ::testing::TestParamInfo<ClobberCase>& i) { return i.param.name; });

TEST(Delivery, ForeignHandlersAndResidentProgramsChainInOrder)
{
    Machine m;
    m.InstallForeignTickHandler(1);
    RunResult r = InstallCounter(m, true);
    m.InstallForeignTickHandler(2);
    Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.registersPreserved) << d.differences;
    EXPECT_EQ(Counter(m, r), 1);
    EXPECT_EQ(m.TickTrace(), (std::vector<uint32_t>{2, uint32_t(r.psp + 0x10), 1}));
    // The foreign handlers live outside the memory DOS hands out.
    EXPECT_LT(m.Vector(0x1C).segment, m.FirstArenaSegment());
    m.Tick();
    EXPECT_EQ(m.TickTrace().size(), 3u);  // the latest delivery only
}

TEST(Delivery, HungHandlerIsStoppedAndTheMachineGoesOn)
{
    Machine m;
    RunResult r = m.Run(WriteExe(ResidentHook(0x1C, {0xEB, 0xFE}), "SPIN.EXE"));  // jmp $
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    Delivery d = m.Tick();
    EXPECT_FALSE(d.completed);
    EXPECT_FALSE(d.registersPreserved);
    EXPECT_NE(d.problem.find("budget"), std::string::npos) << d.problem;
    EXPECT_EQ(d.instructions, MachineOptions().deliveryBudget);
    m.SetVectorRaw(0x1C, {0x0000, 0xF000});
    Delivery next = m.Tick();
    EXPECT_TRUE(next.completed) << next.problem;
    EXPECT_TRUE(next.registersPreserved) << next.differences;
}

TEST(Delivery, HandlersRunWithInterruptsOff)
{
    Machine m;
    // push ax; pushf; pop ax; mov [cs:data], ax; pop ax; iret
    RunResult r = m.Run(WriteExe(
        ResidentHook(0x08, {0x50, 0x9C, 0x58, 0x2E, 0xA3, uint8_t(kHookData), 0x00, 0x58, 0xCF}),
        "FLAGS.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    Registers fg;
    fg.flags = 0x0200 | 0x0001;
    m.SetForegroundRegisters(fg);
    Delivery d = m.Tick();
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.registersPreserved) << d.differences;
    EXPECT_EQ(Counter(m, r) & 0x0301, 0x0001);  // IF and TF clear, the rest kept
}

TEST(Delivery, WritesCoalesceIntoRanges)
{
    Machine m;
    uint8_t d = uint8_t(kHookData);
    RunResult r = m.Run(WriteExe(ResidentHook(0x1C, {
        0x2E, 0xC6, 0x06, d, 0x00, 0x01,                    // mov byte [cs:d], 1
        0x2E, 0xC6, 0x06, uint8_t(d + 1), 0x00, 0x02,       // mov byte [cs:d+1], 2
        0x2E, 0xC7, 0x06, uint8_t(d + 4), 0x00, 0x03, 0x00, // mov word [cs:d+4], 3
        0x2E, 0xC6, 0x06, uint8_t(d + 3), 0x00, 0x04,       // mov byte [cs:d+3], 4
        0x2E, 0xC6, 0x06, uint8_t(d + 4), 0x00, 0x05,       // mov byte [cs:d+4], 5 (again)
        0xCF}), "SCRIBBLE.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    m.ClearWrites();
    EXPECT_TRUE(m.Writes().empty());
    m.Tick();
    uint32_t data = At(uint16_t(r.psp + 0x10), kHookData);
    ASSERT_EQ(m.Writes().size(), 3u);  // the stack, then two ranges of data
    EXPECT_EQ(m.Writes()[1].begin, data);
    EXPECT_EQ(m.Writes()[1].end, data + 2);
    EXPECT_EQ(m.Writes()[2].begin, data + 3);
    EXPECT_EQ(m.Writes()[2].end, data + 6);
}
