// What a user sees of each of the six programs when it installs and when a
// second start refuses, and the vectors it takes over: one table for the
// suites that run the programs under a real DOS.
#pragma once

#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kit {

struct Hook {
    int vector;
    const char* handler;   // the symbol the vector points at
};

struct ResidentProgram {
    std::string id;          // the name the messages print
    bool toStdout;           // console text on DOS standard output (else straight on the screen)
    std::string installed;   // the line after the banner, contact line and empty line
    std::vector<std::string> refusal;   // the already-installed lines
    std::vector<Hook> hooks;
};

inline const std::map<std::string, ResidentProgram>& ResidentPrograms()
{
    static const std::map<std::string, ResidentProgram> programs = {
        {"HUSHBOX", {"HUSHBOX", false, "The resident hushbox has now been installed in memory.",
                     {"HUSHBOX has already been installed.", RemovalHint},
                     {{0x1B, "BreakStub"}, {0x1C, "TickHandler"}}}},
        {"STAYUP", {"STAYUP", true, "The Alr-Ctrl-Del warmboot has now been turned off",
                    {"\aSTAYUP has already been installed.", RemovalHintSlash},
                    {{0x09, "KeyboardHandler"}}}},
        {"SANDGLAS", {"SANDGLAS", false, "The resident timeup counter has now been installed in memory.",
                      {"SANDGLAS has already been installed.", RemovalHint},
                      {{0x1B, "BreakStub"}, {0x1C, "TickHandler"}}}},
        {"NAGBELLS", {"NAGBELLS", false, "The resident timeup counter has now been installed in memory.",
                      {"", "NAGBELLS has already been installed.", RemovalHint},
                      {{0x1B, "BreakStub"}, {0x1C, "TickHandler"}}}},
        {"GLOW", {"GLOW display", true, "The glow display has now been installed in memory.",
                  {"\aGLOW display has already been installed.", RemovalHint},
                  {{0x1C, "TickHandler"}}}},
        {"WALLDIAL", {"WALLDIAL", true, "The resident clock has now been installed in memory.",
                      {"\aWALLDIAL has already been installed.", RemovalHint},
                      {{0x1C, "TickHandler"}}}},
    };
    return programs;
}

// The program's PSP block in an ARENA listing, or null.
inline const Block* ProgramBlock(const std::vector<Block>& blocks, const std::string& name)
{
    for (const Block& b : blocks)
        if (b.name == name && b.owner == b.segment + 1)
            return &b;
    return nullptr;
}

// Where the program's handler lies: its code starts right after its PSP.
// Empty when the built program has no such code symbol.
inline std::string HandlerAddress(const Block& block, const std::string& program, const char* handler)
{
    Symbol s = FindSymbol(program, handler);
    if (!s.found || !s.code)
        return "";
    return FarAddress((uint16_t)(block.owner + 0x10), (uint16_t)s.value);
}

// A plain second start shows only the already-installed lines: in the file
// `written` that its standard output went to, or on `screen` under its
// command line `commandRow`, with an empty row after them.  `dos` is the
// session that ran it.
template <typename Session>
void ExpectOnlyTheRefusal(const ResidentProgram& p, const Session& dos, const std::string& written,
                          const ScreenCapture& screen, const std::string& commandRow)
{
    if (p.toStdout) {
        std::string text;
        for (const std::string& line : p.refusal)
            text += line + "\r\n";
        EXPECT_EQ(dos.ReadFile(written), text);
        return;
    }
    int top = screen.FindRow(commandRow);
    ASSERT_GT(top, 0);
    for (size_t r = 0; r < p.refusal.size(); ++r)
        EXPECT_EQ(screen.Row(top + 1 + (int)r), p.refusal[r]);
    EXPECT_EQ(screen.Row(top + 1 + (int)p.refusal.size()), "");
}

}  // namespace kit
