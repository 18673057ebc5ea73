// STAYUP in the emulated PC: Ctrl-Alt-Del is swallowed, every other key
// reaches the keyboard handler below as if STAYUP were not there.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

const std::string TurnedOff = "The Alr-Ctrl-Del warmboot has now been turned off\r\n";

// Bits of the BIOS keyboard flag byte, ORed together for SetShiftFlags: Ctrl | Alt is 0x0C, and
// adding LeftShift makes it 0x0E.
enum : uint8_t { Ctrl = 0x04, Alt = 0x08, RightShift = 0x01, LeftShift = 0x02,
                 Scroll = 0x10, Num = 0x20, Caps = 0x40, Insert = 0x80 };

// Gives each test its own machine with STAYUP already resident. biosKeyboard keeps the vector from
// before the start, and `at` turns handler and data names into addresses in the resident copy.
class Stayup : public ::testing::Test {
protected:
    bench::Machine m;
    bench::RunResult first;
    Placement at;
    bench::FarPtr biosKeyboard{};

    void SetUp() override
    {
        // Read before the run, because the start replaces this vector.
        biosKeyboard = m.Vector(0x09);
        first = m.Run(ProgramPath("STAYUP"));
        // A fatal failure here keeps the test body from running, so no test works with a placement
        // taken from a start that did not stay resident.
        ASSERT_EQ(first.end, bench::RunResult::End::Resident) << first.fault;
        at = Place("STAYUP", first.psp);
    }
};

TEST_F(Stayup, FirstStartWritesItsMessagesAndHooksTheKeyboard)
{
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, StdoutPreamble("STAYUP") + TurnedOff);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.keptParagraphs, ParagraphsThroughStack(at));
    EXPECT_EQ(first.blockParagraphs, LoadParagraphs(at.program));
    EXPECT_EQ(m.Vector(0x09), at.Handler("KeyboardHandler"));
    EXPECT_EQ(ReadFarPointer(m, at.DataAddress("OldInt09")), biosKeyboard);
}

TEST_F(Stayup, SecondStartIsRefusedWithMarkRelease)
{
    // Taken after the first start, so an equal entry count later means that the refused copy left
    // no extra block behind.
    auto arena = m.Arena();
    // The refusal is the same with and without parameters on the command line.
    for (const char* tail : {"", "/x 5"}) {
        bench::RunResult second = m.Run(ProgramPath("STAYUP"), tail);
        EXPECT_EQ(second.end, bench::RunResult::End::Exited);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.out, "\aSTAYUP has already been installed.\r\n" + RemovalHintSlash + "\r\n");
        EXPECT_EQ(m.Vector(0x09), at.Handler("KeyboardHandler"));
        EXPECT_EQ(m.Arena().size(), arena.size());
    }
}

struct KeyCase {
    const char* name;
    uint8_t flags;
    uint8_t scan;
    bool swallowed;
};

class StayupKeys : public Stayup, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StayupKeys, SwallowsOnlyDelWithCtrlAndAlt)
{
    const KeyCase& k = GetParam();
    // The seed comes from the case, so a failure repeats with the same registers: scan 0x53 with
    // flags 0x0C gives 83 * 256 + 12 = 21260.
    std::mt19937 rng(k.scan * 256 + k.flags);
    for (int i = 0; i < 20; ++i) {
        bench::Registers regs = RandomRegisters(rng);
        m.SetForegroundRegisters(regs);
        m.SetShiftFlags(k.flags);
        // Bit 7 starts clear so that the pulse shows up as a change: 0x35 must go to 0xB5 and back
        // to 0x35.
        uint8_t port61 = (uint8_t)(rng() & 0x7F);
        m.SetPort61(port61);
        // The machine lives through all 20 rounds and its list of scan codes grows, so each round
        // compares with the count before its own key.
        size_t received = m.ScanCodesReceived().size();
        // Leaves only this key's port accesses in the list that is checked below.
        m.ClearPorts();
        bench::Delivery d = m.Key(k.scan);
        ASSERT_TRUE(d.completed) << d.problem;
        ASSERT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(m.RebootRequests(), 0);
        EXPECT_EQ(m.Port61(), port61);
        if (k.swallowed) {
            EXPECT_FALSE(d.biosKeyboardEntered);
            EXPECT_EQ(m.ScanCodesReceived().size(), received);
            // Taken from the controller by a pulse on bit 7, then the
            // interrupt is ended at the controller.
            std::vector<std::pair<uint16_t, uint8_t>> writes;
            // Reads are left out; the writes must match in number, order and value.
            for (const auto& p : m.Ports())
                if (p.write)
                    writes.push_back({p.port, p.value});
            EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{
                                  {0x61, (uint8_t)(port61 | 0x80)}, {0x61, port61}, {0x20, 0x20}}));
        } else {
            // Fatal, because the entry registers compared below mean something only if the handler
            // was entered.
            ASSERT_TRUE(d.biosKeyboardEntered);
            ASSERT_EQ(m.ScanCodesReceived().size(), received + 1);
            EXPECT_EQ(m.ScanCodesReceived().back(), k.scan);
            // The handler below starts as if the interrupt had reached it
            // directly: every register, the stack right at the interrupt
            // frame, the interrupted flags with interrupts enabled.
            const bench::Registers& e = d.biosKeyboardEntry;
            const bench::Registers& b = d.before;
            EXPECT_EQ(e.eax, b.eax);
            EXPECT_EQ(e.ebx, b.ebx);
            EXPECT_EQ(e.ecx, b.ecx);
            EXPECT_EQ(e.edx, b.edx);
            EXPECT_EQ(e.esi, b.esi);
            EXPECT_EQ(e.edi, b.edi);
            EXPECT_EQ(e.ebp, b.ebp);
            EXPECT_EQ(e.ds, b.ds);
            EXPECT_EQ(e.es, b.es);
            EXPECT_EQ(e.fs, b.fs);
            EXPECT_EQ(e.gs, b.gs);
            EXPECT_EQ(e.ss, b.ss);
            // An interrupt pushes flags, CS and IP, three words or 6 bytes. Anything STAYUP left
            // on the stack would make the difference larger.
            EXPECT_EQ(e.esp, b.esp - 6);
            // The mask keeps carry, parity, auxiliary carry, zero, sign, trap, interrupt,
            // direction and overflow, and drops the reserved bits, the I/O privilege level and
            // nested task.
            EXPECT_EQ(e.flags & 0x0FD5, b.flags & 0x0FD5);
            EXPECT_TRUE(e.flags & 0x0200);
        }
    }
}

// The swallowed cases hold both Ctrl and Alt with scan code 0x53, whatever other flags are set.
// Each of the others lacks a flag or has another code, such as 0xD3, which is 0x53 with the
// release bit 0x80. The names become part of the test names, so they must be unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, StayupKeys,
    ::testing::Values(KeyCase{"CtrlAltDel", Ctrl | Alt, 0x53, true},
                      KeyCase{"CtrlAltShiftDel", Ctrl | Alt | LeftShift, 0x53, true},
                      KeyCase{"CtrlAltRightShiftDel", Ctrl | Alt | RightShift, 0x53, true},
                      KeyCase{"CtrlAltDelLocksOn", Ctrl | Alt | Scroll | Num | Caps | Insert, 0x53, true},
                      KeyCase{"CtrlDel", Ctrl, 0x53, false},
                      KeyCase{"AltDel", Alt, 0x53, false},
                      KeyCase{"Del", 0, 0x53, false},
                      KeyCase{"DelWithLocks", Scroll | Num | Caps, 0x53, false},
                      KeyCase{"ExtendedPrefix", Ctrl | Alt, 0xE0, false},
                      KeyCase{"DelRelease", Ctrl | Alt, 0xD3, false},
                      KeyCase{"CtrlPress", Alt, 0x1D, false},
                      KeyCase{"AltRelease", Ctrl | Alt, 0xB8, false},
                      KeyCase{"LetterA", Ctrl | Alt, 0x1E, false},
                      KeyCase{"Backspace", 0, 0x0E, false},
                      KeyCase{"Zero", Ctrl | Alt, 0x00, false},
                      KeyCase{"FF", Ctrl | Alt, 0xFF, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stayup, TheEnhancedDeleteKeyIsJudgedByItsSecondByte)
{
    // The separate Delete key sends E0h, then 53h, in two interrupts.
    m.SetShiftFlags(Ctrl | Alt);
    EXPECT_TRUE(m.Key(0xE0).biosKeyboardEntered);
    EXPECT_FALSE(m.Key(0x53).biosKeyboardEntered);
    // Its release always goes on, also after a swallowed press.
    EXPECT_TRUE(m.Key(0xD3).biosKeyboardEntered);
    EXPECT_EQ(m.RebootRequests(), 0);
    // The handler below sees the prefix and the release, but not the 53h between them.
    EXPECT_EQ(m.ScanCodesReceived(), (std::vector<uint8_t>{0xE0, 0xD3}));
}

// A hand lets go of the three keys in any order.  After a swallowed grey
// Del (E0h went on, 53h did not) the BIOS must not tie the prefix to the
// next byte: a left Ctrl or Alt release read as the right-hand key's would
// leave the left key held, and every later key would come as Ctrl- or
// Alt-key.
struct Chord {
    const char* name;
    std::vector<uint8_t> presses, releases;
};

void PrintTo(const Chord& c, std::ostream* os) { *os << c.name; }

class StayupChords : public Stayup, public ::testing::WithParamInterface<Chord> {};

TEST_P(StayupChords, NoKeyStaysHeldAfterASwallowedCtrlAltDel)
{
    const Chord& c = GetParam();
    m.SetShiftFlags(0);
    for (uint8_t scan : c.presses)
        m.Key(scan);
    EXPECT_EQ(m.ShiftFlags() & (Ctrl | Alt), Ctrl | Alt);
    for (uint8_t scan : c.releases)
        m.Key(scan);
    m.Key(0x1E);   // a
    m.Key(0x9E);
    EXPECT_EQ(m.RebootRequests(), 0);
    EXPECT_EQ(m.ShiftFlags() & (Ctrl | Alt), 0);
    EXPECT_EQ(m.Read8(0x418) & 0x03, 0) << "a left Ctrl or Alt is still held";
    EXPECT_EQ(m.Read8(0x496) & 0x0E, 0) << "a right Ctrl or Alt, or the E0h mark, is left over";
    // Every byte but the swallowed 53h reached the BIOS.
    std::vector<uint8_t> passed;
    for (uint8_t scan : c.presses)
        if (scan != 0x53)
            passed.push_back(scan);
    passed.insert(passed.end(), c.releases.begin(), c.releases.end());
    passed.insert(passed.end(), {0x1E, 0x9E});
    EXPECT_EQ(m.ScanCodesReceived(), passed);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, StayupChords,
    ::testing::Values(
        Chord{"GreyDelCtrlFirst", {0x1D, 0x38, 0xE0, 0x53}, {0x9D, 0xB8, 0xE0, 0xD3}},
        Chord{"GreyDelAltFirst", {0x1D, 0x38, 0xE0, 0x53}, {0xB8, 0x9D, 0xE0, 0xD3}},
        Chord{"GreyDelDelFirst", {0x1D, 0x38, 0xE0, 0x53}, {0xE0, 0xD3, 0x9D, 0xB8}},
        Chord{"GreyDelBetween", {0x1D, 0x38, 0xE0, 0x53}, {0x9D, 0xE0, 0xD3, 0xB8}},
        Chord{"RightCtrlAltGreyDelDelFirst", {0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0x53},
              {0xE0, 0xD3, 0xE0, 0x9D, 0xE0, 0xB8}},
        Chord{"RightCtrlAltGreyDelCtrlFirst", {0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0x53},
              {0xE0, 0x9D, 0xE0, 0xB8, 0xE0, 0xD3}},
        Chord{"KeypadDelCtrlFirst", {0x1D, 0x38, 0x53}, {0x9D, 0xB8, 0xD3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stayup, CtrlAndAltPressedThroughTheKeyboardStillBlockTheReboot)
{
    // The handler below keeps the shift flags from the keys STAYUP passes on.
    m.SetShiftFlags(0);
    // The flags are not set by hand again in this test: if this key or the next were held back,
    // Ctrl and Alt would not be on when Del arrives.
    m.Key(0x1D);   // Ctrl down
    m.Key(0x38);   // Alt down
    m.Key(0x53);   // Del
    EXPECT_EQ(m.RebootRequests(), 0);
    // 0xB8 is 0x38 with the release bit. It clears Alt, so the second Del has only Ctrl and is
    // passed on.
    m.Key(0xB8);   // Alt up
    m.Key(0x53);   // Ctrl-Del goes on
    EXPECT_EQ(m.ScanCodesReceived(), (std::vector<uint8_t>{0x1D, 0x38, 0xB8, 0x53}));
}

TEST(StayupOutput, AFailedWriteEndsWithTheErrorCodeBeforeAnyVectorChanges)
{
    // Every write of a successful start, failed in turn, and each way it
    // can fail: DOS refusing the call, or writing fewer bytes.
    int writes = 0;
    // Has no upper limit of its own, as the number of writes is not known beforehand; it ends once
    // a start meets no failure.
    for (int nth = 1;; ++nth) {
        for (int mode = 0; mode < 2; ++mode) {
            // A fresh machine each time, so that neither a resident copy nor an earlier failure
            // affects the next start.
            bench::Machine m;
            bench::FarPtr before = m.Vector(0x09);
            if (mode == 0)
                m.FailWrite(nth, 5);
            else
                m.ShortWrite(nth);
            bench::RunResult r = m.Run(ProgramPath("STAYUP"));
            // The start succeeded, so write nth was never reached and the count is one less:
            // success at nth = 31 would mean 30 writes. This break leaves only the inner loop; the
            // check after it leaves the outer one.
            if (r.end == bench::RunResult::End::Resident) {
                writes = nth - 1;
                break;
            }
            ASSERT_EQ(r.end, bench::RunResult::End::Exited) << "write " << nth << ": " << r.fault;
            // A refused call ends with DOS's own error code, here the 5 passed to FailWrite; a
            // short write has no DOS error and ends with 101.
            EXPECT_EQ(r.exitCode, mode == 0 ? 5 : 101) << "write " << nth;
            EXPECT_NE(r.err.find(mode == 0 ? "5" : "101"), std::string::npos) << r.err;
            EXPECT_EQ(m.Vector(0x09), before);
        }
        if (writes)
            break;
        // Stops the test if no start ever succeeds, instead of looping for ever.
        ASSERT_LT(nth, 200);
    }
    EXPECT_GT(writes, 23);   // the credit alone goes out a character at a time
}

// The instruction counts are recorded and printed for comparison, without a limit; only the stack
// use of a passed key is checked.
TEST_F(Stayup, InstructionCountsPerKey)
{
    m.SetShiftFlags(0);
    bench::Delivery passed = m.Key(0x1E);
    // With Ctrl alone, Del is still passed on, so this measures the path where the scan code
    // matches but the flags do not.
    m.SetShiftFlags(Ctrl);
    bench::Delivery del = m.Key(0x53);
    m.SetShiftFlags(Ctrl | Alt);
    bench::Delivery swallowed = m.Key(0x53);
    RecordProperty("passed_on", (int)passed.programInstructions);
    RecordProperty("del_passed_on", (int)del.programInstructions);
    RecordProperty("swallowed", (int)swallowed.programInstructions);
    std::printf("STAYUP instructions: passed on %llu, Del passed on %llu, swallowed %llu\n",
                (unsigned long long)passed.programInstructions,
                (unsigned long long)del.programInstructions,
                (unsigned long long)swallowed.programInstructions);
    EXPECT_LE(passed.stackBytes, 32u);
}

}  // namespace
