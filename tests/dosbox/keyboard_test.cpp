// Real key events into DOSBox's window (Xvfb and xdotool), through its
// keyboard controller and its BIOS's INT 09h handler: STAYUP against
// Ctrl-Alt-Del, the same chords reaching the BIOS without it and again
// after RELEASE, and GLOW following the lock keys.  DOSBox's BIOS does not
// restart on Ctrl-Alt-Del; a grey-Del chord that reaches it comes out as
// the key Alt-Del (A300h), which is what shows that the chord arrived.
#include "dosbox_session.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace kit;

namespace {

using Keys = std::vector<std::string>;

// The Ctrl-Alt-Del chords, with the grey Del (E0h 53h) and the keypad Del
// (53h alone), with and without Shift, and what DOSBox's BIOS stores for
// each when the chord reaches it: the Alt-Del key for the grey Del,
// nothing for the keypad's (Alt with the keypad starts a character code).
struct Chord {
    Keys keys;
    std::string reachingTheBios;   // KEYREAD's line, "" when the BIOS stores no key
};
const std::vector<Chord> WarmBootChords = {
    {{"ctrl", "alt", "Delete"}, "KEY A300"},
    {{"ctrl", "alt", "KP_Delete"}, ""},
    {{"ctrl", "alt", "shift", "Delete"}, "KEY A300"},
    {{"shift", "ctrl", "alt", "KP_Delete"}, ""},
};

// Typed after each chord to mark a point in the key stream.
const std::string Mark = "x";
const std::string MarkRead = "KEY 2D78";

// Typed after the chords, with what INT 16h function 10h hands a program
// for each (scan code, character), Num Lock off.
struct TypedKey {
    Keys chord;
    std::string read;   // KEYREAD's line, "" when the BIOS stores no key
};
const std::vector<TypedKey> TypedKeys = {
    {{"a"}, "KEY 1E61"},
    {{"shift", "b"}, "KEY 3042"},
    {{"1"}, "KEY 0231"},
    {{"Delete"}, "KEY 53E0"},
    {{"KP_Delete"}, "KEY 5300"},
    {{"ctrl", "Delete"}, "KEY 93E0"},
    {{"ctrl", "KP_Delete"}, "KEY 9300"},
    {{"alt", "Delete"}, "KEY A300"},
    {{"alt", "KP_Delete"}, ""},
    {{"Return"}, "KEY 1C0D"},
};

std::string Line(const std::string& read)
{
    return read.empty() ? "" : read + "\r\n";
}

// Every chord followed by the mark, then the typed keys.
void TypeChordsAndKeys(const KeyTyping& keys)
{
    for (const Chord& c : WarmBootChords) {
        keys.Chord(c.keys);
        keys.Press(Mark);
    }
    for (const TypedKey& k : TypedKeys)
        keys.Chord(k.chord);
}

// What KEYREAD writes for that: each chord that reaches the BIOS leaves
// its key before the mark.
std::string ChordsAndKeysRead(bool chordsReachTheBios)
{
    std::string text;
    for (const Chord& c : WarmBootChords)
        text += (chordsReachTheBios ? Line(c.reachingTheBios) : "") + Line(MarkRead);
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
                                      keys.Chord(WarmBootChords[0].keys);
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
const std::vector<Keys> ReleaseOrders = {
    {"ctrl", "alt", "Delete"},
    {"alt", "ctrl", "Delete"},
    {"Delete", "ctrl", "alt"},
    {"ctrl", "Delete", "alt"},
};

TEST_F(DosboxKeyboard, NoKeyStaysHeldWhateverOrderTheChordIsLetGoIn)
{
    for (const char* p : {"STAYUP", "KEYREAD"})
        dos.Install(p);
    ASSERT_TRUE(dos.RunTyping({"STAYUP > NUL", "ECHO x > READY.TXT", "KEYREAD > KEYS.TXT"}, [](const KeyTyping& keys) {
        ASSERT_TRUE(keys.WaitFor("READY.TXT"));
        for (const Keys& releases : ReleaseOrders) {
            keys.Chord({"ctrl", "alt", "Delete"}, releases);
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

// The letters GLOW shows for a shift-flags byte: Scroll, Num, Caps Lock at
// columns 78 to 80, upper case light green on red when on, lower case
// green on black when off.
void ExpectLockLetters(const ScreenCapture& s, uint8_t flags)
{
    ASSERT_TRUE(s.Valid());
    const struct { int column; uint8_t bit; char letter; } locks[] = {
        {78, 0x10, 's'}, {79, 0x20, 'n'}, {80, 0x40, 'c'}};
    for (const auto& lock : locks) {
        bool on = flags & lock.bit;
        SCOPED_TRACE("column " + std::to_string(lock.column) + ", flags " + std::to_string(flags));
        EXPECT_EQ(s.Char(lock.column, 1), on ? (uint8_t)std::toupper(lock.letter) : (uint8_t)lock.letter);
        EXPECT_EQ(s.Attr(lock.column, 1), on ? 0x4A : 0x02);
    }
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
