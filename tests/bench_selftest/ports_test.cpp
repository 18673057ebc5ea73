// Ports: the speaker timeline, unknown ports, and IRQ 0 nesting inside the
// BIOS keyboard service.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Machine;
using bench::MachineOptions;
using bench::RunResult;
using namespace selftest;

struct ToneCase { uint16_t divisor; uint32_t frequency; };

class Speaker : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Speaker, TimelineFollowsGateAndDivisor)
{
    Machine m;
    uint16_t divisor = GetParam().divisor;
    TinyExe exe = Exiting({
        0xB0, 0xB6, 0xE6, 0x43,        // channel 2, square wave
        0xB8, uint8_t(divisor), uint8_t(divisor >> 8),  // mov ax, divisor
        0xE6, 0x42, 0x88, 0xE0, 0xE6, 0x42,
        0xE4, 0x61, 0x0C, 0x01, 0xE6, 0x61,  // gate only: silent
        0x0C, 0x02, 0xE6, 0x61,              // and speaker data: sounds
        0xE4, 0x70,                          // a port nobody answers
        0xA2, 0x40, 0x00,                    // [ds:40h] = al (into the PSP)
    });
    RunResult r = m.Run(WriteExe(exe, "BEEP.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(m.Read8(r.psp * 16u + 0x40), 0xFF);
    EXPECT_EQ(m.CurrentFrequency(), GetParam().frequency);
    m.Tick();
    m.Tick();
    m.SetPort61(0x30);
    ASSERT_EQ(m.Tones().size(), 2u);
    EXPECT_EQ(m.Tones()[0].tick, 0u);
    EXPECT_EQ(m.Tones()[0].frequency, GetParam().frequency);
    EXPECT_EQ(m.Tones()[1].tick, 2u);
    EXPECT_EQ(m.Tones()[1].frequency, 0u);
    EXPECT_EQ(m.Ports().front().port, 0x43);
    EXPECT_TRUE(m.Ports().front().write);
    EXPECT_EQ(m.Ports().front().value, 0xB6);
}

INSTANTIATE_TEST_SUITE_P(Ports, Speaker, ::testing::Values(
    ToneCase{1193, 1000}, ToneCase{2, 596590}, ToneCase{0, 18}));  // 0 counts 65536

TEST(Ports, TickNestsInsideTheKeyboardService)
{
    // mov ah,2; int 16h; mov ah,4Ch; int 21h: exits with the shift flags.
    TinyExe exe = Exiting({});
    exe.code = {0xB4, 0x02, 0xCD, 0x16, 0xB4, 0x4C, 0xCD, 0x21};
    for (bool nested : {false, true}) {
        MachineOptions o;
        o.tickInsideKeyboardService = nested;
        Machine m(o);
        RunResult tsr = m.Run(WriteExe(ResidentHook(0x1C, {0x2E, 0xFF, 0x06, uint8_t(kHookData), 0x00, 0xCF}),
                                       "COUNT.EXE"));
        m.SetShiftFlags(0x45);
        RunResult r = m.Run(WriteExe(exe, "SHIFTS.EXE"), "");
        ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
        EXPECT_EQ(r.exitCode, 0x45);
        EXPECT_EQ(m.NestedTicks(), nested ? 1 : 0);
        EXPECT_EQ(m.TickCount(), nested ? 1u : 0u);
        EXPECT_EQ(m.EndsOfInterrupt(), nested ? 1 : 0);
        EXPECT_EQ(m.Read16((tsr.psp + 0x10) * 16u + kHookData), nested ? 1 : 0);
    }
}
