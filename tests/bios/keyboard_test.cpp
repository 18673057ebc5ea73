// Real keys through QEMU's keyboard controller and the BIOS's own INT 09h
// handler (SeaBIOS), under the tests' stand-in for DOS: STAYUP against
// Ctrl-Alt-Del, the same keys rebooting a machine without it, and GLOW
// following the lock keys.
#include "arena_listing.h"
#include "dos_session.h"
#include "keyboard_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace kit;

namespace {

std::string ChordName(const Keys& keys)
{
    std::string name;
    for (const std::string& k : keys)
        name += (name.empty() ? "" : "-") + k;
    return name;
}

void TypeKeys(DosGuest& guest)
{
    for (const TypedKey& k : TypedKeys)
        guest.Chord(Qcodes(k.chord));
}

std::string TypedKeysRead()
{
    std::string text;
    for (const TypedKey& k : TypedKeys)
        if (!k.read.empty())
            text += k.read + "\r\n";
    return text;
}

class DosKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

// The INT 09h vector STAYUP finds is SeaBIOS's own handler (segment
// F000h): the setup the case claims to test.
void ExpectBiosKeyboardVector(const std::string& listing)
{
    const std::string vector = ArenaVector(listing, 0x09);
    ASSERT_EQ(vector.size(), 9u) << listing;
    EXPECT_EQ(vector.substr(0, 4), "F000") << listing;
}

// Each chord is followed by the mark, and the next chord waits until the
// guest has read it: a reboot shows as the machine ending before that.
TEST_F(DosKeyboard, StayupSwallowsEveryCtrlAltDel)
{
    DosSession dos;
    dos.Install({"STAYUP", "DEBUGCON", "KEYREAD", "ARENA"});
    size_t chordsSurvived = 0;
    BootEnd end = dos.Run({"ARENA > A.TXT", "STAYUP > NUL", "DEBUGCON KEYS", "KEYREAD > KEYS.TXT"},
                          [&](DosGuest& guest) {
        ASSERT_TRUE(guest.WaitForMarker("KEYS"));
        for (const KeyChord& chord : WarmBootChords) {
            guest.Chord(Qcodes(chord));
            guest.Press(Mark);
            if (!guest.WaitForMarker(MarkRead, (int)chordsSurvived + 1))
                return;
            ++chordsSurvived;
        }
        TypeKeys(guest);
    });
    ASSERT_EQ(end, BootEnd::Finished)
        << "after " << chordsSurvived << " chords, at "
        << (chordsSurvived < WarmBootChords.size() ? ChordName(Qcodes(WarmBootChords[chordsSurvived])) : "the typed keys")
        << "\n" << dos.Log();
    ExpectBiosKeyboardVector(dos.ReadFile("A.TXT"));
    EXPECT_EQ(chordsSurvived, WarmBootChords.size());
    // No chord left a key behind, the typed keys came through unchanged,
    // and no shift state was left over.
    std::string marks;
    for (size_t i = 0; i < WarmBootChords.size(); ++i)
        marks += MarkRead + "\r\n";
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), marks + TypedKeysRead() + "FLAGS 0000\r\n");
}

// The grey-Del chord let go in every order a hand may use.  STAYUP passes
// the E0h prefix on and swallows the 53h; SeaBIOS must not then take the
// next byte for a grey key's: a Ctrl or Alt release read as the right-hand
// key's would leave the left one held, and the mark typed next would come
// as Ctrl-X or Alt-X.  Pressing Ctrl and Alt once more after each mark
// puts a held key right again, so each order is judged on its own.
TEST_F(DosKeyboard, NoKeyStaysHeldWhateverOrderTheChordIsLetGoIn)
{
    DosSession dos;
    dos.Install({"STAYUP", "DEBUGCON", "KEYREAD"});
    BootEnd end = dos.Run({"STAYUP > NUL", "DEBUGCON KEYS", "KEYREAD > KEYS.TXT"}, [&](DosGuest& guest) {
        ASSERT_TRUE(guest.WaitForMarker("KEYS"));
        for (const KeyChord& releases : ReleaseOrders) {
            for (const char* k : {"ctrl", "alt", "delete"})
                guest.KeyDown(k);
            for (const Key& k : releases)
                guest.KeyUp(k.qcode);
            guest.Press(Mark);
            guest.Press("ctrl");
            guest.Press("alt");
        }
        guest.Press("ret");
    });
    ASSERT_EQ(end, BootEnd::Finished) << dos.Log();
    std::string expected;
    for (size_t i = 0; i < ReleaseOrders.size(); ++i)
        expected += MarkRead + "\r\n";
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), expected + "KEY 1C0D\r\nFLAGS 0000\r\n");
}

// The control case that proves the chords arrive: without STAYUP each one
// resets the machine, after the keys typed before it came through as they
// do with STAYUP.
class DosWarmBoot : public DosKeyboard, public ::testing::WithParamInterface<KeyChord> {};

TEST_P(DosWarmBoot, RebootsWithoutStayup)
{
    const Keys chord = Qcodes(GetParam());
    DosSession dos;
    dos.Install({"DEBUGCON", "KEYREAD"});
    bool markReadBeforeChord = false;
    BootEnd end = dos.Run({"DEBUGCON KEYS", "KEYREAD > KEYS.TXT", "DEBUGCON CHORD", "KEYREAD > MORE.TXT"},
                          [&](DosGuest& guest) {
                              ASSERT_TRUE(guest.WaitForMarker("KEYS"));
                              TypeKeys(guest);
                              ASSERT_TRUE(guest.WaitForMarker("CHORD"));
                              guest.Press(Mark);
                              markReadBeforeChord = guest.WaitForMarker(MarkRead);
                              guest.Chord(chord);
                              guest.Press(Mark);
                              guest.Press("ret");
                          });
    EXPECT_EQ(end, BootEnd::Rebooted) << dos.Log();
    EXPECT_TRUE(markReadBeforeChord);
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), TypedKeysRead() + "FLAGS 0000\r\n");
    // Nothing was read after the chord.
    auto markers = dos.Markers();
    EXPECT_EQ(std::count(markers.begin(), markers.end(), MarkRead), 1) << dos.Log();
}

INSTANTIATE_TEST_SUITE_P(, DosWarmBoot, ::testing::ValuesIn(WarmBootChords), [](const auto& info) {
    std::string name;
    for (const std::string& k : Qcodes(info.param))
        name += k == "kp_decimal" ? "KeypadDel" : k == "delete" ? "GreyDel" : std::string(1, (char)std::toupper(k[0])) + k.substr(1);
    return name;
});

// The shift-flags byte at 0040:0017 from KEYREAD's last line.
int FlagsRead(const std::string& keyread)
{
    auto at = keyread.rfind("FLAGS ");
    return at == std::string::npos ? -1 : (int)(std::stoul(keyread.substr(at + 6, 4), nullptr, 16) & 0xFF);
}

// KEYREAD returns once Enter, typed after the lock keys, is read; the
// screen is taken one tick later.
TEST_F(DosKeyboard, GlowFollowsTheLockKeysOnTheNextTick)
{
    DosSession dos;
    dos.Install({"GLOW", "DEBUGCON", "KEYREAD", "SCRCAP"});
    BootEnd end = dos.Run({"CLS", "GLOW c n s > NUL", "SCRCAP 1 OFF.BIN", "DEBUGCON LOCKS",
                           "KEYREAD > ON.TXT", "SCRCAP 1 ON.BIN", "DEBUGCON CAPS",
                           "KEYREAD > CAPS.TXT", "SCRCAP 1 CAPS.BIN"},
                          [](DosGuest& guest) {
                              ASSERT_TRUE(guest.WaitForMarker("LOCKS"));
                              for (const char* key : {"caps_lock", "num_lock", "scroll_lock", "ret"})
                                  guest.Press(key);
                              ASSERT_TRUE(guest.WaitForMarker("CAPS"));
                              guest.Press("caps_lock");
                              guest.Press("ret");
                          });
    ASSERT_EQ(end, BootEnd::Finished) << dos.Log();
    // The machine starts with every lock off; each press toggles its flag.
    ExpectLockLetters(dos.ReadScreen("OFF.BIN"), 0x00);
    EXPECT_EQ(FlagsRead(dos.ReadFile("ON.TXT")), 0x70);
    ExpectLockLetters(dos.ReadScreen("ON.BIN"), 0x70);
    EXPECT_EQ(FlagsRead(dos.ReadFile("CAPS.TXT")), 0x30);
    ExpectLockLetters(dos.ReadScreen("CAPS.BIN"), 0x30);
}

}  // namespace
