// The BIOS keyboard stand-in behind IRQ 1: shift flags, Ctrl-Alt-Del,
// acknowledging the key, and what a program hooking INT 09h hands it.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Delivery;
using bench::Machine;
using bench::RunResult;
using namespace selftest;

// Scan codes go into a Machine through Key, and the Delivery it returns tells whether the
// interrupt completed and how the BIOS keyboard code was entered. The table cases send a sequence
// of codes and compare the state left at its end. The other tests look at the port traffic of one
// key and at resident programs that hook INT 09h ahead of the BIOS.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> scans;
    uint8_t flags;
    int reboots;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, ShiftFlagsAndRebootRequests)
{
    Machine m;
    for (uint8_t scan : GetParam().scans) {
        Delivery d = m.Key(scan);
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
    }
    EXPECT_EQ(m.ShiftFlags(), GetParam().flags);
    EXPECT_EQ(m.RebootRequests(), GetParam().reboots);
    // Release codes and the E0h prefix must be recorded too, in the order sent.
    EXPECT_EQ(m.ScanCodesReceived(), GetParam().scans);
}

// A release is the press code plus 80h, so 1Dh, 38h, 9Dh leaves only Alt (08h) and the 53h after
// it requests no reboot. Lock keys flip on the press alone: 3Ah sets 40h, BAh leaves it, and a
// second 3Ah clears it.
INSTANTIATE_TEST_SUITE_P(Keyboard, Keys, ::testing::Values(
    KeyCase{"ctrl", {0x1D}, 0x04, 0},
    KeyCase{"ctrl_released", {0x1D, 0x9D}, 0x00, 0},
    KeyCase{"alt", {0x38}, 0x08, 0},
    KeyCase{"alt_released", {0x38, 0xB8}, 0x00, 0},
    KeyCase{"both_shifts", {0x2A, 0x36}, 0x03, 0},
    KeyCase{"shifts_released", {0x2A, 0x36, 0xAA, 0xB6}, 0x00, 0},
    KeyCase{"caps", {0x3A, 0xBA}, 0x40, 0},
    KeyCase{"caps_twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0x00, 0},
    KeyCase{"num_scroll", {0x45, 0x46}, 0x30, 0},
    KeyCase{"prefixed_ctrl", {0xE0, 0x1D}, 0x04, 0},
    KeyCase{"ctrl_alt_del", {0x1D, 0x38, 0x53}, 0x0C, 1},
    KeyCase{"ctrl_del", {0x1D, 0x53}, 0x04, 0},
    KeyCase{"ctrl_released_alt_del", {0x1D, 0x38, 0x9D, 0x53}, 0x08, 0},
    KeyCase{"plain_keys", {0x1E, 0x9E, 0x53}, 0x00, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return i.param.name; });

TEST(Keyboard, StandInAcknowledgesTheKeyAndEndsTheInterrupt)
{
    Machine m;
    m.SetPort61(0x31);
    // Clearing after port 61h is set leaves just this key's accesses in the log.
    m.ClearPorts();
    Delivery d = m.Key(0x1E);
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.biosKeyboardEntered);
    EXPECT_EQ(d.biosKeyboardEntry.cs, 0xF000);
    EXPECT_EQ(d.biosKeyboardEntry.esp, d.before.esp - 6);  // straight from the vector
    EXPECT_EQ(d.biosKeyboardEntry.eax, d.before.eax);
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    bool latchRead = false;
    for (const auto& p : m.Ports()) {
        if (p.write)
            writes.push_back({p.port, p.value});
        else if (p.port == 0x60)
            latchRead = p.value == 0x1E;
    }
    EXPECT_TRUE(latchRead);
    // Order matters here: port 61h gets 31h with bit 7 raised, B1h, then 31h again, and the end of
    // interrupt comes last.
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                          {0xE0, 0x1E}, {0x61, 0xB1}, {0x61, 0x31}, {0x20, 0x20}}));
    EXPECT_EQ(m.Port61(), 0x31);
    EXPECT_EQ(m.EndsOfInterrupt(), 1);
}

TEST(Keyboard, HookingProgramIsSeenOnTheWayToTheBios)
{
    Machine m;
    // pushf; call far [cs:old]; iret  -- with BX changed before the call.
    RunResult r = m.Run(WriteExe(
        ResidentHook(0x09, {0x53, 0xBB, 0x99, 0x99, 0x9C, 0x2E, 0xFF, 0x1E, uint8_t(kHookOldVector),
                            0x00, 0x5B, 0xCF}, true), "KEYHOOK.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    Delivery d = m.Key(0x2A);
    ASSERT_TRUE(d.completed) << d.problem;
    EXPECT_TRUE(d.registersPreserved) << d.differences;
    ASSERT_TRUE(d.biosKeyboardEntered);
    // The BIOS sees the hook's BX, yet the registers count as preserved because the hook pops BX
    // before its iret.
    EXPECT_EQ(d.biosKeyboardEntry.ebx & 0xFFFF, 0x9999u);
    // The pushf and far call build a 6-byte interrupt frame, so the BIOS's iret returns into the
    // hook.
    EXPECT_EQ(d.biosKeyboardEntry.esp, d.before.esp - 6 - 2 - 6);  // frame, push bx, pushf+call
    EXPECT_EQ(m.ShiftFlags(), 0x02);

    // A program that swallows the key never lets the BIOS see it.
    Machine quiet;
    ASSERT_EQ(quiet.Run(WriteExe(ResidentHook(0x09, {0xCF}), "SWALLOW.EXE")).end,
              RunResult::End::Resident);
    Delivery q = quiet.Key(0x1D);
    // The handler is a lone iret: the interrupt completes, but Ctrl never sets 04h.
    EXPECT_TRUE(q.completed);
    EXPECT_FALSE(q.biosKeyboardEntered);
    EXPECT_TRUE(quiet.ScanCodesReceived().empty());
    EXPECT_EQ(quiet.ShiftFlags(), 0);
}
