// MARK and RELEASE cases that hold under any real DOS: each is the lines
// of a batch file and a check of the files they leave on the drive.  The
// DOSBox and the QEMU suites run every case; a runner appends "VECDUMP
// VZ.BIN" and "ARENA > AZ.TXT" and checks that afterwards no vector leads
// into free memory.  The foreign programs (tests/foreign) play the
// resident programs of other makers (FRHOOK, FRSIZE, FRDEVICE), a
// program that opens a DOS shell (FRRUN), other programs' blocks
// (FRBLOCKS) and stray writes (FRDAMAGE, FRBLOCKS).
#pragma once

#include "arena_listing.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kit {

// What a finished session left on its drive.
struct DosFiles {
    std::function<std::string(const std::string&)> read;
    std::function<bool(const std::string&)> exists;
};

inline const char* const CasePrograms[] = {"MARK", "RELEASE", "HUSHBOX", "WALLDIAL", "GLOW", "ARENA", "VECDUMP"};
inline const char* const CaseForeignPrograms[] = {"FRHOOK",  "FRDAMAGE", "FRRUN",
                                                 "FRSIZE", "FRBLOCKS", "FRDEVICE"};

// Exit codes are seen through COPY, which runs only when the IF holds; the
// highest level is asked first, so that nothing run by a true IF can
// change the level the next IF looks at.  YES.TXT is made by the first
// line of every case.
inline std::vector<std::string> CaseExitLines(const std::string& tag)
{
    std::vector<std::string> lines;
    for (int level = 9; level >= 1; --level)
        lines.push_back("IF ERRORLEVEL " + std::to_string(level) + " COPY YES.TXT " + tag + std::to_string(level) +
                        ".TXT");
    return lines;
}

// The exit code that the files of CaseExitLines tell: 0 to 9.
inline int CaseExitCode(const DosFiles& files, const std::string& tag)
{
    for (int level = 9; level >= 1; --level)
        if (files.exists(tag + std::to_string(level) + ".TXT"))
            return level;
    return 0;
}

// The table but 22h to 24h, which DOS sets for each program it runs.
inline std::string TableButProcessOwn(const std::string& table)
{
    if (table.size() != 1024)
        return "(no table: " + std::to_string(table.size()) + " bytes)";
    return table.substr(0, 0x22 * 4) + table.substr(0x25 * 4);
}

inline bool HoldsProgram(const std::vector<Block>& blocks, const std::string& name)
{
    for (const Block& b : blocks)
        if (b.name == name && b.owner == b.segment + 1)
            return true;
    return false;
}

// The PSP segment of the program `name`, in four upper-case hex digits.
inline std::string ProgramSegment(const std::vector<Block>& blocks, const std::string& name)
{
    for (const Block& b : blocks)
        if (b.name == name && b.owner == b.segment + 1)
            return FarAddress(b.owner, 0).substr(0, 4);
    return "(no " + name + ")";
}

inline std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all = {"ECHO x > YES.TXT"};
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The usage a program's /? wrote, without the banner line.
inline std::string UsageIn(const std::string& out, const std::string& banner)
{
    return out.rfind(banner, 0) == 0 ? out.substr(banner.size()) : "(no banner) " + out;
}

// Nothing changed between the files tagged B (before) and 1 (after).
inline void ExpectNothingChanged(const DosFiles& f)
{
    EXPECT_TRUE(TableButProcessOwn(f.read("V1.BIN")) == TableButProcessOwn(f.read("VB.BIN")))
        << "the vector table changed";
    EXPECT_EQ(f.read("A1.TXT"), f.read("AB.TXT"));
}

inline void ExpectDamagedMarkRefused(const DosFiles& f)
{
    EXPECT_EQ(f.read("R.TXT"), ReleaseBanner + "The mark at " + ProgramSegment(ParseArena(f.read("AB.TXT")), "MARK") +
                                   " is damaged; nothing released.\r\n");
    EXPECT_EQ(CaseExitCode(f, "R"), 2);
    ExpectNothingChanged(f);
}

// The machine runs ordinary programs afterwards: WALLDIAL installs.
inline void ExpectWalldialInstalled(const DosFiles& f)
{
    EXPECT_TRUE(HoldsProgram(ParseArena(f.read("AZ.TXT")), "WALLDIAL")) << f.read("W.TXT") << f.read("AZ.TXT");
}

struct MarkReleaseCase {
    const char* name;
    std::vector<std::string> lines;
    void (*check)(const DosFiles& files);
};

inline const std::vector<MarkReleaseCase>& MarkReleaseCases()
{
    static const std::vector<MarkReleaseCase> cases = {
        // The secondary interpreter ends, and the programs after it would
        // load into its memory: MARK refuses and nothing stays of it.
        {"MarkFromASecondaryCommandInterpreter",
         Lines({{"COMMAND /C MARK > M.TXT"}, CaseExitLines("M"),
                {"HUSHBOX", "WALLDIAL > NUL", "GLOW c > NUL", "RELEASE > R.TXT"}, CaseExitLines("R")}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("M.TXT"), MarkBanner +
                                            "MARK was started from a secondary command interpreter; no mark set.\r\n"
                                            "Run it from the first one, the prompt that DOS starts with.\r\n");
             EXPECT_EQ(f.read("R.TXT"), ReleaseBanner + "No mark found.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 1);
             auto blocks = ParseArena(f.read("AZ.TXT"));
             EXPECT_FALSE(HoldsProgram(blocks, "MARK")) << f.read("AZ.TXT");
             for (const char* p : {"HUSHBOX", "WALLDIAL", "GLOW"})
                 EXPECT_TRUE(HoldsProgram(blocks, p)) << p << "\n" << f.read("AZ.TXT");
         }},
        // A secondary interpreter run after the mark has ended before
        // RELEASE (FreeDOS's leaves INT 00h pointing into its freed block):
        // the table and the chain come back as before the mark.
        {"ASecondaryCommandInterpreterAfterTheMark",
         Lines({{"VECDUMP VB.BIN", "ARENA > AB.TXT", "MARK > M.TXT", "COMMAND /C HUSHBOX", "WALLDIAL > NUL",
                 "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT"}}),
         [](const DosFiles& f) {
             std::string r = f.read("R.TXT");
             EXPECT_EQ(r.rfind(ReleaseBanner + "Released 2 programs.\r\n", 0), 0u) << r;
             for (const char* p : {"\r\nHUSHBOX\r\n", "\r\nWALLDIAL\r\n"})
                 EXPECT_NE(r.find(p), std::string::npos) << r;
             EXPECT_EQ(CaseExitCode(f, "R"), 0);
             ExpectNothingChanged(f);
         }},
        // RELEASE may run under a secondary interpreter: it is never
        // released, and once it has ended nothing leads into its memory.
        {"ReleaseFromASecondaryCommandInterpreter",
         Lines({{"VECDUMP VB.BIN", "ARENA > AB.TXT", "MARK > M.TXT", "HUSHBOX", "GLOW c > NUL",
                 "COMMAND /C RELEASE > R.TXT", "VECDUMP V1.BIN", "ARENA > A1.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"), Released({"HUSHBOX", "GLOW"}));
             ExpectNothingChanged(f);
         }},
        // FRHOOK, there at the mark, hooks INT 1Ch again after HUSHBOX:
        // RELEASE refuses and changes nothing; the machine runs on and
        // another program still installs.
        {"AVectorHookedAgainAfterTheMark",
         Lines({{"FRHOOK > NUL", "MARK > M.TXT", "HUSHBOX", "FRHOOK H", "VECDUMP VB.BIN", "ARENA > AB.TXT",
                 "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT", "WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"),
                       ReleaseBanner + "INT 1Ch was hooked again after the mark by FRHOOK;\r\nnothing released.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 4);
             ExpectNothingChanged(f);
             EXPECT_TRUE(HoldsProgram(ParseArena(f.read("AZ.TXT")), "WALLDIAL")) << f.read("W.TXT");
         }},
        // One paragraph given to DOS, one to FRHOOK, after the mark: both
        // stay, and RELEASE says so after the names.
        {"BlocksGivenToDosOrToAnEarlierProgram",
         Lines({{"FRHOOK > NUL", "MARK > M.TXT", "WALLDIAL > NUL", "ARENA > AB.TXT", "FRHOOK D", "FRHOOK K",
                 "RELEASE > R.TXT"},
                CaseExitLines("R")}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"),
                       Released({"WALLDIAL"}) + "Kept 2 blocks that DOS or programs loaded before the mark hold.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 0);
             auto before = ParseArena(f.read("AB.TXT")), after = ParseArena(f.read("AZ.TXT"));
             EXPECT_TRUE(HoldsProgram(after, "FRHOOK")) << f.read("AZ.TXT");
             auto given = [](const std::vector<Block>& blocks) {
                 int n = 0;
                 for (const Block& b : blocks)
                     n += b.size == 1 && (b.owner == 8 || b.name == "FRHOOK");
                 return n;
             };
             EXPECT_EQ(given(after), given(before) + 2) << f.read("AB.TXT") << f.read("AZ.TXT");
         }},
        // /? and any other word: the usage, and nothing changed; the mark
        // still releases HUSHBOX afterwards.
        {"SlashQuestionAndOtherWords",
         Lines({{"MARK > M.TXT", "HUSHBOX", "VECDUMP VB.BIN", "ARENA > AB.TXT", "RELEASE /? > RU.TXT"},
                CaseExitLines("RU"),
                {"MARK /? > MU.TXT"},
                CaseExitLines("MU"),
                {"RELEASE now > RX.TXT"},
                CaseExitLines("RX"),
                {"MARK again > MX.TXT"},
                CaseExitLines("MX"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT", "RELEASE > R.TXT"}}),
         [](const DosFiles& f) {
             std::string release = UsageIn(f.read("RU.TXT"), ReleaseBanner), mark = UsageIn(f.read("MU.TXT"), MarkBanner);
             EXPECT_EQ(release.rfind("Usage: RELEASE\r\n", 0), 0u) << release;
             EXPECT_EQ(mark.rfind("Usage: MARK\r\n", 0), 0u) << mark;
             EXPECT_EQ(CaseExitCode(f, "RU"), 0);
             EXPECT_EQ(CaseExitCode(f, "MU"), 0);
             EXPECT_EQ(f.read("RX.TXT"), ReleaseBanner + "Invalid parameter now\r\n" + release);
             EXPECT_EQ(CaseExitCode(f, "RX"), 5);
             EXPECT_EQ(f.read("MX.TXT"), MarkBanner + "Invalid parameter again\r\n" + mark);
             EXPECT_EQ(CaseExitCode(f, "MX"), 3);
             ExpectNothingChanged(f);
             EXPECT_EQ(f.read("R.TXT"), Released({"HUSHBOX"}));
         }},
        // A stray write into the mark's signature, or into its copy of
        // INT 21h: reported, nothing changed.
        {"ADamagedSignature",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRDAMAGE S", "VECDUMP VB.BIN", "ARENA > AB.TXT", "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT"}}),
         ExpectDamagedMarkRefused},
        {"ADamagedSavedVector",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRDAMAGE T", "VECDUMP VB.BIN", "ARENA > AB.TXT", "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT"}}),
         ExpectDamagedMarkRefused},
        // The owner field of the mark's own header overwritten: reported
        // as damage, not as no mark; nothing changed.
        {"ADamagedHeaderOfTheMark",
         Lines({{"MARK > M.TXT", "HUSHBOX", "ARENA > A0.TXT", "FRBLOCKS O", "VECDUMP VB.BIN", "ARENA > AB.TXT",
                 "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT", "WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"), ReleaseBanner + "The mark at " +
                                            ProgramSegment(ParseArena(f.read("A0.TXT")), "MARK") +
                                            " is damaged; nothing released.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 2);
             ExpectNothingChanged(f);
             ExpectWalldialInstalled(f);
         }},
        // RELEASE typed in the DOS shell of FRRUN, a program loaded after
        // the mark: FRRUN waits for its shell and stays; HUSHBOX goes.
        {"ReleaseInTheShellOfAProgramLoadedAfterTheMark",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRRUN N RELEASE > R.TXT", "WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"), Released({"HUSHBOX"}));
             auto after = ParseArena(f.read("AZ.TXT"));
             EXPECT_FALSE(HoldsProgram(after, "HUSHBOX")) << f.read("AZ.TXT");
             ExpectWalldialInstalled(f);
         }},
        // FRRUN hooked INT 1Ch over HUSHBOX before it opened the shell:
        // refused, as FRRUN puts HUSHBOX's handler back when it ends.
        // Once FRRUN has ended, RELEASE goes ahead.
        {"AHookByTheProgramWhoseShellRunsRelease",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRRUN H RELEASE > R.TXT", "RELEASE > R2.TXT"},
                CaseExitLines("R2"),
                {"WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"),
                       ReleaseBanner +
                           "INT 1Ch leads through FRRUN, still running, into HUSHBOX, which RELEASE would free;\r\n"
                           "nothing released.\r\n");
             EXPECT_EQ(f.read("R2.TXT"), Released({"HUSHBOX"}));
             EXPECT_EQ(CaseExitCode(f, "R2"), 0);
             ExpectWalldialInstalled(f);
         }},
        // FRSIZE, there at the mark with INT 1Ch hooked, shrinks its block
        // after the mark: kept, and said so; its hook stays sound.
        {"AProgramFromBeforeTheMarkThatShrinks",
         Lines({{"FRSIZE > NUL", "MARK > M.TXT", "HUSHBOX", "FRSIZE S"},
                CaseExitLines("S"),
                {"RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(CaseExitCode(f, "S"), 0);
             EXPECT_EQ(f.read("R.TXT"), Released({"HUSHBOX"}) +
                                            "Kept FRSIZE, loaded before the mark; its block has changed size since.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 0);
             EXPECT_TRUE(HoldsProgram(ParseArena(f.read("AZ.TXT")), "FRSIZE")) << f.read("AZ.TXT");
             ExpectWalldialInstalled(f);
         }},
        // A paragraph given to the command interpreter after the mark
        // stays, and is counted.
        {"ABlockGivenToTheShell",
         Lines({{"MARK > M.TXT", "WALLDIAL > NUL", "FRBLOCKS P", "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"),
                       Released({"WALLDIAL"}) + "Kept 1 block that DOS or a program loaded before the mark holds.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 0);
             ExpectWalldialInstalled(f);
         }},
        // A device driver loaded after the mark: freeing it would leave
        // DOS's device chain leading into free memory.  Refused, nothing
        // changed.
        {"ADeviceDriverLoadedAfterTheMark",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRDEVICE", "VECDUMP VB.BIN", "ARENA > AB.TXT", "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT", "WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(f.read("R.TXT"), ReleaseBanner +
                                            "The device driver chain leads into FRDEVICE, loaded after the mark;\r\n"
                                            "nothing released.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 7);
             ExpectNothingChanged(f);
             ExpectWalldialInstalled(f);
         }},
        // 500 blocks after the mark, more than RELEASE can hold: its own
        // message and exit code, nothing changed.
        {"MoreBlocksThanReleaseCanHold",
         Lines({{"MARK > M.TXT", "HUSHBOX", "FRBLOCKS M"},
                CaseExitLines("F"),
                {"VECDUMP VB.BIN", "ARENA > AB.TXT", "RELEASE > R.TXT"},
                CaseExitLines("R"),
                {"VECDUMP V1.BIN", "ARENA > A1.TXT", "WALLDIAL > W.TXT"}}),
         [](const DosFiles& f) {
             EXPECT_EQ(CaseExitCode(f, "F"), 0);
             EXPECT_EQ(f.read("R.TXT"),
                       ReleaseBanner + "More than 500 memory blocks, too many for RELEASE;\r\nnothing released.\r\n");
             EXPECT_EQ(CaseExitCode(f, "R"), 8);
             ExpectNothingChanged(f);
             ExpectWalldialInstalled(f);
         }},
    };
    return cases;
}

// The closing check of every case: no vector leads into free memory.
inline void ExpectNoVectorIntoFreeMemory(const DosFiles& f)
{
    std::vector<std::string> bad = VectorsIntoFreeBlocks(f.read("VZ.BIN"), ParseArena(f.read("AZ.TXT")));
    std::string all;
    for (const std::string& v : bad)
        all += v + "\n";
    EXPECT_TRUE(bad.empty()) << all << f.read("AZ.TXT");
}

inline std::vector<std::string> CaseLines(const MarkReleaseCase& c)
{
    std::vector<std::string> lines = c.lines;
    lines.push_back("VECDUMP VZ.BIN");
    lines.push_back("ARENA > AZ.TXT");
    return lines;
}

}  // namespace kit
