// MARK and RELEASE under a real DOS kernel: STAYUP loaded after a mark
// swallows Ctrl-Alt-Del until RELEASE, after which the same keys reboot
// the machine (the keyboard vector is the BIOS's again); the memory chain
// and the vector table come back as they were before the mark, and a
// second RELEASE finds no mark and changes nothing.
#include "arena_listing.h"
#include "expected.h"
#include "dos_session.h"
#include "mark_release_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kit;

namespace {

const std::string MarkOutput = MarkSet(1);

// A key typed to mark a point in the key stream: KEYREAD echoes it to the
// debug console when it has read it.
const std::string KeyMark = "x";
const std::string KeyMarkRead = "KEY 2D78";

// Exit codes are seen through COPY, which runs only when the IF holds; the
// higher level is asked first, so that nothing run by a true IF can change
// the level the next IF looks at.
std::vector<std::string> ExitCodeLines(const std::string& tag)
{
    return {"IF ERRORLEVEL 2 COPY YES.TXT " + tag + "2.TXT", "IF ERRORLEVEL 1 COPY YES.TXT " + tag + "1.TXT"};
}

// The exit code the files of ExitCodeLines tell: 0, 1 or 2 (2 and above).
int ExitCode(const DosSession& dos, const std::string& tag)
{
    if (dos.Exists(tag + "2.TXT"))
        return 2;
    return dos.Exists(tag + "1.TXT") ? 1 : 0;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool HasProgramBlock(const std::vector<Block>& blocks, const std::string& name)
{
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const Block& b) { return b.name == name && b.owner == b.segment + 1; });
}

class DosMarkRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 or mtools is not installed";
    }
};

// Both Ctrl-Alt-Del chords (grey Del, keypad Del) while STAYUP is
// resident: each is followed by the key mark, and the next step waits
// until the guest has read it, so a reboot shows as the machine ending
// first.  After RELEASE the grey-Del chord resets the machine.
TEST_F(DosMarkRelease, CtrlAltDelRebootsAgainOnceStayupIsReleased)
{
    const std::vector<std::vector<std::string>> swallowed = {{"ctrl", "alt", "delete"},
                                                             {"ctrl", "alt", "kp_decimal"}};
    DosSession dos;
    dos.Install({"MARK", "RELEASE", "STAYUP", "DEBUGCON", "KEYREAD"});
    int chordsSurvived = 0;
    bool keyboardAliveAfterRelease = false;
    BootEnd end = dos.Run(Concat({{"ECHO x > YES.TXT", "MARK > M.TXT", "STAYUP > NUL", "DEBUGCON KEYS",
                                   "KEYREAD > K.TXT", "RELEASE > R.TXT"},
                                  ExitCodeLines("RC"),
                                  {"DEBUGCON RELEASED", "KEYREAD > AFTER.TXT"}}),
                          [&](DosGuest& guest) {
                              ASSERT_TRUE(guest.WaitForMarker("KEYS"));
                              for (const auto& chord : swallowed) {
                                  guest.Chord(chord);
                                  guest.Press(KeyMark);
                                  if (!guest.WaitForMarker(KeyMarkRead, chordsSurvived + 1))
                                      return;
                                  ++chordsSurvived;
                              }
                              guest.Press("ret");
                              ASSERT_TRUE(guest.WaitForMarker("RELEASED"));
                              guest.Press(KeyMark);
                              keyboardAliveAfterRelease =
                                  guest.WaitForMarker(KeyMarkRead, chordsSurvived + 1);
                              guest.Chord(swallowed[0]);
                              guest.Press(KeyMark);
                              guest.Press("ret");
                          });
    EXPECT_EQ(end, BootEnd::Rebooted) << "after " << chordsSurvived << " chords\n" << dos.Log();
    EXPECT_EQ(chordsSurvived, (int)swallowed.size()) << dos.Log();
    EXPECT_EQ(dos.ReadFile("K.TXT"), KeyMarkRead + "\r\n" + KeyMarkRead + "\r\nKEY 1C0D\r\nFLAGS 0000\r\n");

    EXPECT_EQ(dos.ReadFile("M.TXT"), MarkOutput);
    EXPECT_EQ(dos.ReadFile("R.TXT"), Released({"STAYUP"}));
    EXPECT_EQ(ExitCode(dos, "RC"), 0);

    // The key typed after RELEASE was read, the one after the chord never.
    EXPECT_TRUE(keyboardAliveAfterRelease) << dos.Log();
    auto markers = dos.Markers();
    EXPECT_EQ(std::count(markers.begin(), markers.end(), KeyMarkRead), chordsSurvived + 1) << dos.Log();
}

// MARK, two programs, RELEASE: the chain (as ARENA lists it, with the
// vectors 09h, 1Bh and 1Ch) and the whole vector table as before the
// mark; a second RELEASE finds no mark, ends with 1 and leaves both alone.
TEST_F(DosMarkRelease, ReleaseBringsBackTheChainAndTheTableThenFindsNoMark)
{
    DosSession dos;
    dos.Install({"MARK", "RELEASE", "HUSHBOX", "STAYUP", "ARENA", "VECDUMP"});
    BootEnd end = dos.Run(Concat({{"ECHO x > YES.TXT", "VECDUMP V0.BIN", "ARENA > A0.TXT", "MARK > M.TXT",
                                   "HUSHBOX", "STAYUP > NUL", "ARENA > AM.TXT", "RELEASE > R1.TXT"},
                                  ExitCodeLines("RCA"),
                                  {"VECDUMP V1.BIN", "ARENA > A1.TXT", "RELEASE > R2.TXT"},
                                  ExitCodeLines("RCB"),
                                  {"VECDUMP V2.BIN", "ARENA > A2.TXT"}}));
    ASSERT_EQ(end, BootEnd::Finished) << dos.Log();
    EXPECT_EQ(dos.ReadFile("M.TXT"), MarkOutput);

    // While marked: the mark and both programs hold blocks of their own.
    const std::string before = dos.ReadFile("A0.TXT"), marked = dos.ReadFile("AM.TXT");
    ASSERT_FALSE(ParseArena(before).empty()) << before;
    for (const char* name : {"MARK", "HUSHBOX", "STAYUP"})
        EXPECT_TRUE(HasProgramBlock(ParseArena(marked), name)) << name << "\n" << marked;

    EXPECT_EQ(dos.ReadFile("R1.TXT"), Released({"HUSHBOX", "STAYUP"}));
    EXPECT_EQ(ExitCode(dos, "RCA"), 0);
    EXPECT_EQ(dos.ReadFile("A1.TXT"), before);
    EXPECT_TRUE(TableButProcessOwn(dos.ReadFile("V1.BIN")) == TableButProcessOwn(dos.ReadFile("V0.BIN")))
        << "the vector table differs from the one before the mark";

    EXPECT_EQ(dos.ReadFile("R2.TXT"), ReleaseBanner + "No mark found.\r\n");
    EXPECT_EQ(ExitCode(dos, "RCB"), 1);
    EXPECT_EQ(dos.ReadFile("A2.TXT"), before);
    EXPECT_TRUE(TableButProcessOwn(dos.ReadFile("V2.BIN")) == TableButProcessOwn(dos.ReadFile("V1.BIN")))
        << "RELEASE without a mark changed the vector table";
}

// The cases every real DOS runs (mark_release_cases.h), under this
// suite's kernel.
class DosMarkReleaseCase : public ::testing::TestWithParam<MarkReleaseCase> {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 or mtools is not installed";
    }
};

TEST_P(DosMarkReleaseCase, Holds)
{
    const MarkReleaseCase& c = GetParam();
    DosSession dos;
    for (const char* p : CasePrograms)
        dos.Install(p);
    for (const char* p : CaseForeignPrograms)
        dos.InstallForeign(p);
    BootEnd end = dos.Run(CaseLines(c));
    ASSERT_EQ(end, BootEnd::Finished) << dos.Log();
    DosFiles files{[&](const std::string& name) { return dos.ReadFile(name); },
                   [&](const std::string& name) { return dos.Exists(name); }};
    c.check(files);
    ExpectNoVectorIntoFreeMemory(files);
}

INSTANTIATE_TEST_SUITE_P(Cases, DosMarkReleaseCase, ::testing::ValuesIn(MarkReleaseCases()),
                         [](const ::testing::TestParamInfo<MarkReleaseCase>& info) { return info.param.name; });

}  // namespace
