// The keys the keyboard tests type, with what a program reads for each,
// for both ways of typing real keys: QEMU's key events (qcodes) and X's
// (keysyms, for DOSBox's window).
#pragma once

#include "dosbox_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kit {

// One key by both of its names.
struct Key {
    std::string qcode;    // QEMU's name
    std::string keysym;   // X's name
};

inline const Key Ctrl{"ctrl", "ctrl"};
inline const Key Alt{"alt", "alt"};
inline const Key Shift{"shift", "shift"};
inline const Key GreyDel{"delete", "Delete"};        // E0h 53h
inline const Key KeypadDel{"kp_decimal", "KP_Delete"};   // 53h alone
inline const Key Enter{"ret", "Return"};

inline void PrintTo(const Key& key, std::ostream* os)
{
    *os << key.qcode << "/" << key.keysym;
}

using KeyChord = std::vector<Key>;
using Keys = std::vector<std::string>;

inline Keys Qcodes(const KeyChord& chord)
{
    Keys names;
    for (const Key& k : chord)
        names.push_back(k.qcode);
    return names;
}

inline Keys Keysyms(const KeyChord& chord)
{
    Keys names;
    for (const Key& k : chord)
        names.push_back(k.keysym);
    return names;
}

// The Ctrl-Alt-Del chords, with the grey Del and the keypad Del, with and
// without Shift.
inline const std::vector<KeyChord> WarmBootChords = {
    {Ctrl, Alt, GreyDel},
    {Ctrl, Alt, KeypadDel},
    {Ctrl, Alt, Shift, GreyDel},
    {Shift, Ctrl, Alt, KeypadDel},
};

// A key typed to mark a point in the key stream, and KEYREAD's line for it.
inline const std::string Mark = "x";
inline const std::string MarkRead = "KEY 2D78";

// Typed after the chords, with what INT 16h function 10h hands a program
// for each on a PC keyboard (scan code, character), Num Lock off.  Ctrl
// with either Del and Alt with the grey Del reach the BIOS and come out as
// keys of their own; Alt with the keypad Del gives no key (on a PC, Alt
// with the keypad starts a character code).
struct TypedKey {
    KeyChord chord;
    std::string read;   // KEYREAD's line, "" when the BIOS stores no key
};
inline const std::vector<TypedKey> TypedKeys = {
    {{{"a", "a"}}, "KEY 1E61"},
    {{Shift, {"b", "b"}}, "KEY 3042"},
    {{{"1", "1"}}, "KEY 0231"},
    {{GreyDel}, "KEY 53E0"},
    {{KeypadDel}, "KEY 5300"},
    {{Ctrl, GreyDel}, "KEY 93E0"},
    {{Ctrl, KeypadDel}, "KEY 9300"},
    {{Alt, GreyDel}, "KEY A300"},
    {{Alt, KeypadDel}, ""},
    {{Enter}, "KEY 1C0D"},
};

// The grey-Del chord let go in every order a hand may use (pressed Ctrl,
// Alt, Del).
inline const std::vector<KeyChord> ReleaseOrders = {
    {Ctrl, Alt, GreyDel},
    {Alt, Ctrl, GreyDel},
    {GreyDel, Ctrl, Alt},
    {Ctrl, GreyDel, Alt},
};

// The letters GLOW shows for a shift-flags byte: Scroll, Num, Caps Lock at
// columns 78 to 80, upper case light green on red when on, lower case
// green on black when off.
inline void ExpectLockLetters(const ScreenCapture& s, uint8_t flags)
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

}  // namespace kit
