// The expectations for one run of the six programs under a DOS (DOSBox's
// or the tests' stand-in on a real BIOS): each start in turn with a memory
// listing after it, then the refused second starts and a screen capture.
// Both suites check the same; they differ in the session that runs the
// lines, the prompt and a few checks of their own.
#pragma once

#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "resident_programs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Start {
    std::string name, args;   // the installing start
    std::string again;        // the parameters of the refused start
};

std::string Command(const std::string& name, const std::string& args);

// Each program started alone, with the parameters of its refused start.
inline const std::vector<Start> EachProgramAlone = {
    {"HUSHBOX", "", "/d"}, {"STAYUP", "", "1"},        {"SANDGLAS", "5", "9"},
    {"GLOW", "c n s", "c"}, {"NAGBELLS", "3 /d", "/d 7"}, {"WALLDIAL", "", "12"},
};

// All six in two load orders.  GLOW before NAGBELLS /d before WALLDIAL:
// the letters over the elapsed time, the clock hidden under both.
inline const std::vector<Start> LettersOverTheElapsedTimeOrder = {
    {"STAYUP", "", ""},     {"GLOW", "c n s", "n"}, {"NAGBELLS", "/d 3", "3"},
    {"WALLDIAL", "", "/x"}, {"SANDGLAS", "5", "5"}, {"HUSHBOX", "", ""},
};
// GLOW before WALLDIAL before NAGBELLS /d: the letters over the clock, the
// elapsed time hidden.
inline const std::vector<Start> LettersOverTheClockOrder = {
    {"HUSHBOX", "", "/d"},  {"SANDGLAS", "5", "9"},        {"GLOW", "c n s", "c"},
    {"WALLDIAL", "", "12"}, {"NAGBELLS", "3 /d", "/d 7"}, {"STAYUP", "", "1"},
};

// One run: every start in turn, each followed by an arena listing, then
// CLS, the second start of each program and a screen capture `settleTicks`
// ticks later, which holds both the refusals written on the screen and the
// cells the resident copies keep up in row 1.
struct ResidentRun {
    std::vector<Start> starts;
    int settleTicks = 20;

    std::vector<std::string> arenaAfter;   // the listing after each start
    std::string before, finalArena;        // before the first start, after the refused ones
    ScreenCapture screen;

    // Puts the programs the run needs on the session's drive.
    template <typename Session>
    static void Install(Session& dos)
    {
        for (const char* p : {"HUSHBOX", "STAYUP", "SANDGLAS", "NAGBELLS", "GLOW", "WALLDIAL", "SCRCAP", "ARENA"})
            dos.Install(p);
    }

    // The batch lines of the run.
    std::vector<std::string> Lines() const;

    // Reads back what the lines left on the session's drive.
    template <typename Session>
    void ReadBack(const Session& dos)
    {
        before = dos.ReadFile("BEFORE.TXT");
        for (size_t i = 0; i < starts.size(); ++i)
            arenaAfter.push_back(dos.ReadFile("A" + std::to_string(i + 1) + ".TXT"));
        finalArena = dos.ReadFile("FINAL.TXT");
        screen = dos.ReadScreen("SCREEN.BIN");
    }
};

// What differs between the DOSes the run goes on.
struct ResidentChecks {
    std::string prompt;                       // the prompt before a command on the screen
    bool belowVideoMemory = false;            // each program's block lies under A000h
    bool wholeChainAfterEachStart = false;    // else only after the refused starts
};

// From the first block each header leads to the next and the last is a
// 'Z'; the blocks span the same memory as before the first start.
void ExpectWholeChain(const std::string& listing, const std::string& before);

// Right after a start: one block of exactly its resident paragraphs (PSP
// through the end of its stack), owned by its own PSP, nothing else of it
// (it gave back its environment, and its PSP no longer names one), and its
// vectors on its handlers.
void ExpectOnlyItsBlock(const Start& start, const std::string& listing, bool belowVideoMemory);

// What every run shows, whatever its programs and order: for each start
// its banner and installed line, its block and vectors, and the refusal of
// its second start; then that the refused starts kept nothing and moved no
// vector.  `dos` is the session that ran it.
template <typename Session>
void ExpectInstalledResidentAndRefused(const Session& dos, const ResidentRun& run, const ResidentChecks& checks)
{
    for (size_t i = 0; i < run.starts.size(); ++i) {
        const Start& start = run.starts[i];
        const ResidentProgram& p = ResidentPrograms().at(start.name);
        const std::string n = std::to_string(i + 1);
        SCOPED_TRACE(Command(start.name, start.args));

        // The banner and the installed line: standard output byte for
        // byte, or the rows under the command on the screen.
        if (p.toStdout) {
            EXPECT_EQ(dos.ReadFile("I" + n + ".TXT"), StdoutPreamble(p.id) + p.installed + "\r\n");
        } else {
            ScreenCapture s = dos.ReadScreen("I" + n + ".BIN");
            ASSERT_TRUE(s.Valid());
            int top = s.FindRow(checks.prompt + Command(start.name, start.args));
            ASSERT_GT(top, 0);
            const std::vector<std::string> rows = {BannerLine(p.id), Affiliation, Contact, "", p.installed, ""};
            for (size_t r = 0; r < rows.size(); ++r)
                EXPECT_EQ(s.Row(top + 1 + (int)r), rows[r]) << "row " << top + 1 + r;
            EXPECT_EQ(s.Attr(1, top + 1), 0x07);
        }

        ExpectOnlyItsBlock(start, run.arenaAfter[i], checks.belowVideoMemory);
        if (::testing::Test::HasFatalFailure())
            return;
        if (checks.wholeChainAfterEachStart)
            ExpectWholeChain(run.arenaAfter[i], run.before);

        // The plain second start: only the already-installed lines.
        ExpectOnlyTheRefusal(p, dos, "R" + n + ".TXT", run.screen, checks.prompt + Command(start.name, start.again));
    }
    // The refused starts kept nothing and moved no vector.
    EXPECT_EQ(run.finalArena, run.arenaAfter.back());
    if (!checks.wholeChainAfterEachStart)
        ExpectWholeChain(run.finalArena, run.before);
}

// A model of row 1: each cell shows what the earliest-loaded program that
// writes it put there, since later ones are hooked in front of it and run
// first on every tick.  The pattern holds '?' where any digit may stand.
struct CellWriter {
    std::string name;
    int first;             // column
    std::string pattern;   // from `first` on
    uint8_t attribute;
};

void ExpectRowOne(const ResidentRun& run, const std::vector<CellWriter>& writers);

// Each of vectors 09h, 1Bh and 1Ch on the handler of the last program that
// hooked it, and every program's block still there.
void ExpectLastHooks(const ResidentRun& run);

}  // namespace kit
