// MARK and RELEASE under a real DOS: the vector table and the memory chain
// come back as they were before the mark, loaded-high programs included,
// stacked marks go newest first, and without a mark nothing happens.
#include "arena_listing.h"
#include "dosbox_session.h"
#include "expected.h"
#include "mark_release_cases.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace kit;

namespace {


// (DOSBox applies a redirection even when the IF is false, so exit codes
// are seen through COPY, which runs only when it is true.)

std::string Describe(const std::vector<Block>& blocks)
{
    // One line for each block, in the order of the chain. With a name of at most eight bytes a
    // line takes 26 characters and the NUL, well within the buffer.
    std::string s;
    for (const Block& b : blocks) {
        char line[64];
        std::snprintf(line, sizeof line, "%04X %c %04X %04X %s\n", b.segment, b.kind, b.owner, b.size,
                      b.name.c_str());
        s += line;
    }
    return s;
}

// Comparing the texts makes every printed field count, and the order and number of blocks too. A
// failure message that prints both through Describe therefore shows the difference itself.
bool Same(const std::vector<Block>& a, const std::vector<Block>& b)
{
    return Describe(a) == Describe(b);
}

// The session is a member, so each test gets a new one, built before SetUp runs. SetUp puts the
// programs in place, and the tests only have to run their batch.
class MarkReleaseDos : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox not installed";
        for (const char* p : {"MARK", "RELEASE", "HUSHBOX", "NAGBELLS", "GLOW", "WALLDIAL", "STAYUP",
                              "ARENA", "VECDUMP", "SCRCAP"})
            dos.Install(p);
    }
    DosboxSession dos;
};

TEST_F(MarkReleaseDos, ReleaseBringsBackTheTableAndTheChainOfBeforeTheMark)
{
    // V0 and A0 are taken before MARK, so the mark itself has to be gone as well for the later
    // dumps to match. Each IF ERRORLEVEL stands right after its RELEASE, before another program
    // can replace the exit code. YES.TXT is written first, as COPY needs a source.
    ASSERT_TRUE(dos.Run({"ECHO x > YES.TXT", "VECDUMP V0.BIN", "ARENA > A0.TXT", "MARK > M.TXT", "HUSHBOX",
                         "NAGBELLS 1", "GLOW c n s > G1.TXT", "STAYUP > NUL", "ARENA > A1.TXT", "RELEASE > R1.TXT",
                         "IF ERRORLEVEL 1 COPY YES.TXT RC1.TXT", "VECDUMP V1.BIN", "ARENA > A2.TXT",
                         "CLS", "SCRCAP 40 S.BIN", "RELEASE > R2.TXT",
                         "IF ERRORLEVEL 1 COPY YES.TXT RC2A.TXT", "IF ERRORLEVEL 2 COPY YES.TXT RC2B.TXT",
                         "VECDUMP V2.BIN", "ARENA > A4.TXT", "HUSHBOX", "NAGBELLS 1", "GLOW c n s > G2.TXT",
                         "ARENA > A3.TXT"}));
    EXPECT_EQ(dos.ReadFile("M.TXT"), MarkSet(1));
    auto during = ParseArena(dos.ReadFile("A1.TXT"));
    ASSERT_EQ(CountBlocksNamed(during, "MARK", 0) + 1, 1) << "no names in this listing?";
    for (const Block& b : during)
        if (b.name == "MARK" && b.owner == b.segment + 1)
            std::cout << "[ figure ] MARK resident under DOSBox, nothing before it: " << b.size * 16 << " bytes\n";

    // The names are expected in the order the programs were started, and MARK is not among them.
    EXPECT_EQ(dos.ReadFile("R1.TXT"), Released({"HUSHBOX", "NAGBELLS", "GLOW", "STAYUP"}));
    // IF ERRORLEVEL 1 holds for 1 and anything above it, so a missing copy means exit code 0.
    EXPECT_FALSE(dos.Exists("RC1.TXT")) << "exit code not 0";
    // The tables are compared inside EXPECT_TRUE so that a failure prints the message and not two
    // binary dumps.
    EXPECT_TRUE(TableButProcessOwn(dos.ReadFile("V1.BIN")) == TableButProcessOwn(dos.ReadFile("V0.BIN")))
        << "the vector table differs";
    auto before = ParseArena(dos.ReadFile("A0.TXT")), after = ParseArena(dos.ReadFile("A2.TXT"));
    // Two empty lists would compare equal, so the listing taken before the mark must hold blocks.
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(Same(after, before)) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
    // The whole listing too: each PSP's environment and vectors 09h, 1Bh
    // and 1Ch as before.
    EXPECT_EQ(dos.ReadFile("A2.TXT"), dos.ReadFile("A0.TXT"));

    // Nothing draws in row 1 any more (GLOW did at columns 78 to 80).
    ScreenCapture screen = dos.ReadScreen("S.BIN");
    // The capture comes forty ticks after CLS, about 2.2 seconds at 18.2 ticks a second, which
    // gives a display still hooked to the timer time to draw again.
    ASSERT_TRUE(screen.Valid());
    EXPECT_EQ(screen.Row(1), "");

    // A second RELEASE finds no mark and changes nothing.
    EXPECT_EQ(dos.ReadFile("R2.TXT"), ReleaseBanner + "No mark found.\r\n");
    // The two files together pin the exit code: 1 or more because RC2A exists, below 2 because
    // RC2B does not.
    EXPECT_TRUE(dos.Exists("RC2A.TXT"));
    EXPECT_FALSE(dos.Exists("RC2B.TXT")) << "exit code 1 expected";
    EXPECT_TRUE(TableButProcessOwn(dos.ReadFile("V2.BIN")) == TableButProcessOwn(dos.ReadFile("V1.BIN")));
    EXPECT_EQ(dos.ReadFile("A4.TXT"), dos.ReadFile("A0.TXT"));

    // The programs are no longer found: they install again.
    EXPECT_NE(dos.ReadFile("G2.TXT").find("The glow display has now been installed in memory."),
              std::string::npos)
        << dos.ReadFile("G2.TXT");
    auto again = ParseArena(dos.ReadFile("A3.TXT"));
    for (const char* p : {"HUSHBOX", "NAGBELLS", "GLOW"}) {
        int n = 0;
        // A block whose owner is the segment right after its header is the program's own: with the
        // header at 0800h the PSP is at 0801h. Other blocks the program may own, such as its
        // environment, do not meet this and are not counted.
        for (const Block& b : again)
            n += b.name == p && b.owner == b.segment + 1;
        EXPECT_EQ(n, 1) << p << "\n" << Describe(again);
    }
}

TEST_F(MarkReleaseDos, ProgramsLoadedHighAreReleasedToo)
{
    // WALLDIAL is started without LH between two programs started with it, so one RELEASE has to
    // deal with both kinds of start.
    ASSERT_TRUE(dos.Run({"VECDUMP V0.BIN", "ARENA > A0.TXT", "MARK > M.TXT", "LH HUSHBOX",
                         "WALLDIAL > W.TXT", "LH STAYUP > S.TXT", "ARENA > A1.TXT", "RELEASE > R.TXT",
                         "VECDUMP V1.BIN", "ARENA > A2.TXT"}));
    EXPECT_EQ(dos.ReadFile("M.TXT"), MarkSet(1));
    auto during = ParseArena(dos.ReadFile("A1.TXT"));
    bool high = false;
    for (const Block& b : during)
        high |= (b.name == "HUSHBOX" || b.name == "STAYUP") && b.segment >= 0xA000;
    // LH loads a program low without complaint when no upper block is large enough. Without this
    // check the test could then pass with no program in upper memory; one of the two is enough.
    ASSERT_TRUE(high) << "nothing was loaded high:\n" << Describe(during);
    std::string released = dos.ReadFile("R.TXT");
    // Each name must fill a line of its own, but the order of the lines is left open.
    for (const char* p : {"\r\nHUSHBOX\r\n", "\r\nWALLDIAL\r\n", "\r\nSTAYUP\r\n"})
        EXPECT_NE(released.find(p), std::string::npos) << released;
    // Found at exactly the banner's length, the count line follows the banner directly. A missing
    // line gives npos and fails too.
    EXPECT_EQ(released.find("Released 3 programs.\r\n"), ReleaseBanner.size()) << released;
    EXPECT_TRUE(TableButProcessOwn(dos.ReadFile("V1.BIN")) == TableButProcessOwn(dos.ReadFile("V0.BIN")));
    auto before = ParseArena(dos.ReadFile("A0.TXT")), after = ParseArena(dos.ReadFile("A2.TXT"));
    EXPECT_TRUE(Same(after, before)) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

TEST_F(MarkReleaseDos, StackedMarksGoNewestFirst)
{
    // A1 is taken with HUSHBOX resident but before the second MARK, so it is the state the first
    // RELEASE must bring back. The second RELEASE must then bring back A0, from before either
    // mark.
    ASSERT_TRUE(dos.Run({"ARENA > A0.TXT", "MARK > M1.TXT", "HUSHBOX", "ARENA > A1.TXT",
                         "MARK > M2.TXT", "WALLDIAL > W.TXT", "RELEASE > R1.TXT", "ARENA > A2.TXT",
                         "RELEASE > R2.TXT", "ARENA > A3.TXT"}));
    EXPECT_EQ(dos.ReadFile("M1.TXT"), MarkSet(1));
    EXPECT_EQ(dos.ReadFile("M2.TXT"), MarkSet(2));
    EXPECT_EQ(dos.ReadFile("R1.TXT"), Released({"WALLDIAL"}));
    EXPECT_EQ(dos.ReadFile("R2.TXT"), Released({"HUSHBOX"}));
    auto a0 = ParseArena(dos.ReadFile("A0.TXT")), a1 = ParseArena(dos.ReadFile("A1.TXT"));
    auto a2 = ParseArena(dos.ReadFile("A2.TXT")), a3 = ParseArena(dos.ReadFile("A3.TXT"));
    // Equality with A1 shows both that WALLDIAL and the newer mark are gone and that HUSHBOX and
    // the older mark were left alone.
    EXPECT_TRUE(Same(a2, a1)) << "after the first mark:\n" << Describe(a1) << "after RELEASE:\n" << Describe(a2);
    EXPECT_TRUE(Same(a3, a0)) << "before:\n" << Describe(a0) << "after:\n" << Describe(a3);
}

// The cases every real DOS runs (mark_release_cases.h), under DOSBox.
class DosboxMarkReleaseCase : public ::testing::TestWithParam<MarkReleaseCase> {
protected:
    void SetUp() override
    {
        if (!DosboxAvailable())
            GTEST_SKIP() << "dosbox not installed";
    }
};

TEST_P(DosboxMarkReleaseCase, Holds)
{
    const MarkReleaseCase& c = GetParam();
    DosboxSession dos;
    for (const char* p : CasePrograms)
        dos.Install(p);
    // The foreign programs are copied straight into the session's c folder, before the batch that
    // needs them runs. copy_file throws when the source is missing or the target already exists,
    // which fails the case before DOS starts.
    for (const char* p : CaseForeignPrograms)
        std::filesystem::copy_file(ForeignProgramPath(p), dos.Folder() + "/c/" + p + ".COM");
    ASSERT_TRUE(dos.Run(CaseLines(c)));
    // The case reaches the results only through these two functions, so its check need not know
    // which DOS ran it. Both capture the session by reference and must not outlive it.
    DosFiles files{[&](const std::string& name) { return dos.ReadFile(name); },
                   [&](const std::string& name) { return dos.Exists(name); }};
    c.check(files);
    // Checked after every case, whatever the case itself looks at.
    ExpectNoVectorIntoFreeMemory(files);
}

// The case's name becomes the end of the test's name, as in
// Cases/DosboxMarkReleaseCase.Holds/Name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DosboxMarkReleaseCase, ::testing::ValuesIn(MarkReleaseCases()),
                         [](const ::testing::TestParamInfo<MarkReleaseCase>& info) { return info.param.name; });

}  // namespace
