// Real key events into DOSBox's window (Xvfb and xdotool), through its
// keyboard controller and its BIOS's INT 09h handler: STAYUP against
// Ctrl-Alt-Del, the same chords reaching the BIOS without it and again
// after RELEASE, and GLOW following the lock keys.  DOSBox's BIOS does not
// restart on Ctrl-Alt-Del; a grey-Del chord that reaches it comes out as
// the key Alt-Del (A300h), which is what shows that the chord arrived.
#include "dosbox_session.h"
#include "expected.h"
#include "keyboard_cases.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// What DOSBox's BIOS stores for a Ctrl-Alt-Del chord that reaches it: the
// Alt-Del key for the grey Del, nothing for the keypad's (Alt with the
// keypad starts a character code).
std::string ReadWhenItReachesTheBios(const KeyChord& chord)
{
    for (const Key& k : chord)
        if (k.qcode == GreyDel.qcode)
            return "KEY A300";
    return "";
}

std::string Line(const std::string& read)
{
    return read.empty() ? "" : read + "\r\n";
}

// Every chord followed by the mark, then the typed keys.
void TypeChordsAndKeys(const KeyTyping& keys)
{
    for (const KeyChord& c : WarmBootChords) {
        keys.Chord(Keysyms(c));
        keys.Press(Mark);
    }
    for (const TypedKey& k : TypedKeys)
        keys.Chord(Keysyms(k.chord));
}

// What KEYREAD writes for that: each chord that reaches the BIOS leaves
// its key before the mark.
std::string ChordsAndKeysRead(bool chordsReachTheBios)
{
    std::string text;
    for (const KeyChord& c : WarmBootChords)
        text += (chordsReachTheBios ? Line(ReadWhenItReachesTheBios(c)) : "") + Line(MarkRead);
    for (const TypedKey& k : TypedKeys)
        text += Line(k.read);
    return text + "FLAGS 0000\r\n";
}

class DosboxKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxTypingAvailable())
            GTEST_SKIP() << "dosbox, Xvfb or xdotool is not installed";
    }
    DosboxSession dos;
};

// No chord leaves a key behind, the typed keys come through unchanged and
// no shift state is left over.
TEST_F(DosboxKeyboard, StayupSwallowsEveryCtrlAltDel)
{
    for (const char* p : {"STAYUP", "KEYREAD"})
        dos.Install(p);
    ASSERT_TRUE(dos.RunTyping({"STAYUP > NUL", "ECHO x > READY.TXT", "KEYREAD > KEYS.TXT"}, [](const KeyTyping& keys) {
        ASSERT_TRUE(keys.WaitFor("READY.TXT"));
        TypeChordsAndKeys(keys);
    }));
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), ChordsAndKeysRead(false));
}

// The control case that proves the chords arrive.
TEST_F(DosboxKeyboard, WithoutStayupTheChordsReachTheBios)
{
    dos.Install("KEYREAD");
    ASSERT_TRUE(dos.RunTyping({"ECHO x > READY.TXT", "KEYREAD > KEYS.TXT"}, [](const KeyTyping& keys) {
        ASSERT_TRUE(keys.WaitFor("READY.TXT"));
        TypeChordsAndKeys(keys);
    }));
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), ChordsAndKeysRead(true));
}

// After RELEASE the keyboard vector is the BIOS's again: the grey-Del
// chord that STAYUP swallowed reaches it.
TEST_F(DosboxKeyboard, CtrlAltDelReachesTheBiosAgainOnceStayupIsReleased)
{
    for (const char* p : {"MARK", "RELEASE", "STAYUP", "KEYREAD"})
        dos.Install(p);
    ASSERT_TRUE(dos.RunTyping({"MARK > M.TXT", "STAYUP > NUL", "ECHO x > READY.TXT", "KEYREAD > K1.TXT",
                               "RELEASE > R.TXT", "ECHO x > AGAIN.TXT", "KEYREAD > K2.TXT"},
                              [](const KeyTyping& keys) {
                                  for (const char* point : {"READY.TXT", "AGAIN.TXT"}) {
                                      ASSERT_TRUE(keys.WaitFor(point));
                                      keys.Chord(Keysyms(WarmBootChords[0]));
                                      keys.Press(Mark);
                                      keys.Press("Return");
                                  }
                              }));
    EXPECT_EQ(dos.ReadFile("M.TXT"), MarkSet(1));
    EXPECT_EQ(dos.ReadFile("K1.TXT"), MarkRead + "\r\nKEY 1C0D\r\nFLAGS 0000\r\n");
    EXPECT_EQ(dos.ReadFile("R.TXT"), Released({"STAYUP"}));
    EXPECT_EQ(dos.ReadFile("K2.TXT"), "KEY A300\r\n" + MarkRead + "\r\nKEY 1C0D\r\nFLAGS 0000\r\n");
}

// The grey-Del chord let go in every order a hand may use.  STAYUP passes
// the E0h prefix on and swallows the 53h; the BIOS must not then take the
// next byte for a grey key's: a Ctrl or Alt release read as the right-hand
// key's would leave the left one held, and the mark typed next would come
// as Ctrl-X or Alt-X.  Pressing Ctrl and Alt once more after each mark
// puts a held key right again, so each order is judged on its own.
TEST_F(DosboxKeyboard, NoKeyStaysHeldWhateverOrderTheChordIsLetGoIn)
{
    for (const char* p : {"STAYUP", "KEYREAD"})
        dos.Install(p);
    ASSERT_TRUE(dos.RunTyping({"STAYUP > NUL", "ECHO x > READY.TXT", "KEYREAD > KEYS.TXT"}, [](const KeyTyping& keys) {
        ASSERT_TRUE(keys.WaitFor("READY.TXT"));
        for (const KeyChord& releases : ReleaseOrders) {
            keys.Chord({"ctrl", "alt", "Delete"}, Keysyms(releases));
            keys.Press(Mark);
            keys.Press("ctrl");
            keys.Press("alt");
        }
        keys.Press("Return");
    }));
    std::string expected;
    for (size_t i = 0; i < ReleaseOrders.size(); ++i)
        expected += MarkRead + "\r\n";
    EXPECT_EQ(dos.ReadFile("KEYS.TXT"), expected + "KEY 1C0D\r\nFLAGS 0000\r\n");
}

// KEYREAD returns once Enter, typed after the lock keys, is read; the
// screen is taken one tick later.  DOSBox starts with every lock off.
TEST_F(DosboxKeyboard, GlowFollowsTheLockKeysOnTheNextTick)
{
    for (const char* p : {"GLOW", "KEYREAD", "SCRCAP"})
        dos.Install(p);
    ASSERT_TRUE(dos.RunTyping({"CLS", "GLOW c n s > NUL", "SCRCAP 1 OFF.BIN", "ECHO x > LOCKS.TXT",
                               "KEYREAD > ON.TXT", "SCRCAP 1 ON.BIN", "ECHO x > CAPS.TXT",
                               "KEYREAD > CAPSOFF.TXT", "SCRCAP 1 CAPSOFF.BIN"},
                              [](const KeyTyping& keys) {
                                  ASSERT_TRUE(keys.WaitFor("LOCKS.TXT"));
                                  for (const char* key : {"Caps_Lock", "Num_Lock", "Scroll_Lock", "Return"})
                                      keys.Press(key);
                                  ASSERT_TRUE(keys.WaitFor("CAPS.TXT"));
                                  keys.Press("Caps_Lock");
                                  keys.Press("Return");
                              }));
    ExpectLockLetters(dos.ReadScreen("OFF.BIN"), 0x00);
    EXPECT_EQ(dos.ReadFile("ON.TXT"), "KEY 1C0D\r\nFLAGS 0070\r\n");
    ExpectLockLetters(dos.ReadScreen("ON.BIN"), 0x70);
    EXPECT_EQ(dos.ReadFile("CAPSOFF.TXT"), "KEY 1C0D\r\nFLAGS 0030\r\n");
    ExpectLockLetters(dos.ReadScreen("CAPSOFF.BIN"), 0x30);
}

}  // namespace
