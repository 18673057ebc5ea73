// The release files: the FreeDOS package zip and the floppy image.
#include "programs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Base names without extension. The tests add .EXE to get the names under BIN/ in the zip and at
// the floppy's root, and look for the bare name in the manual.
const char* const Programs[] = {"NAGBELLS", "SANDGLAS", "HUSHBOX", "GLOW", "WALLDIAL", "STAYUP",
                                "MARK", "RELEASE"};
const std::string SourcePrefix = "SOURCE/RESUTIL/";

// Runs the command through the shell and returns its standard output byte for byte. The exit
// status is not passed on, so callers judge a command by what it printed; a pipe that can't be
// opened gives an empty string.
std::string Output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    size_t n;
    // Appending by count, not as a C string, keeps zero bytes, which the comparisons of whole EXE
    // files depend on.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

struct TemporaryFolder {
    std::string path;
    TemporaryFolder()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/release-test-XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~TemporaryFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string Build(const std::string& name)
{
    return std::string(BUILD_DIR) + "/" + name;
}

// Plain DOS text: every line ends in CR LF, code page 437 (no UTF-8).
void ExpectDosText(const std::string& text, const std::string& what)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on with its next check.
    ASSERT_FALSE(text.empty()) << what;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << what << ": bare LF at " << i;
        if (text[i] == '\r')
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << ": bare CR at " << i;
    }
    // E2h 94h begins the UTF-8 form of U+2500 to U+253F, where the light lines and corners lie.
    EXPECT_EQ(text.find("\xE2\x94"), std::string::npos) << what << " holds UTF-8 box drawing";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << what;
}

// Splits at LF and drops a trailing CR and empty lines, so DOS text and the output of Unix tools
// come out alike: "Begin3\r\n\r\nEnd\r\n" gives "Begin3" and "End".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Every entry of the zip, folders with their closing slash.
std::vector<std::string> ZipNames(const std::string& zip)
{
    return Lines(Output("unzip -Z1 '" + zip + "'"));
}

// An upper-case DOS 8.3 name: one to eight characters, then optionally a
// dot and one to three, each a character DOS allows in a file name.
bool IsDosName(const std::string& name)
{
    // The dot is left out on purpose of the check below: "A.B.C" splits at its first dot into "A"
    // and "B.C", short enough both, and fails on the second dot.
    static const std::string Allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // With no dot an empty extension is fine; with one, as in "NAME.", it is refused. ".GITIGNORE"
    // fails on its empty base.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty()))
        return false;
    for (char c : base + ext)
        if (Allowed.find(c) == std::string::npos)
            return false;
    return true;
}

// Each part of a path in the zip (A/B/C.EXT or a folder A/B/) a DOS name.
bool IsDosPath(std::string path)
{
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    std::istringstream parts(path);
    std::string part;
    int count = 0;
    // A doubled slash inside the path yields an empty part, which IsDosName refuses.
    while (std::getline(parts, part, '/')) {
        if (!IsDosName(part))
            return false;
        ++count;
    }
    // An empty path or a lone "/" has no parts and is no DOS path.
    return count > 0;
}

TEST(Release, DosNameTable)
{
    struct Case { const char* name; bool dos; };
    // The first entry spells out Case because the bare braces after it give the compiler no type
    // to deduce.
    for (Case c : {Case{"MANUAL.TXT", true}, {"A", true}, {"NAGBELLS.EXE", true}, {"COPYING", true},
                   {"RESUTIL.LSM", true}, {"X_1-$.{}~", true}, {"manual.txt", false},
                   {"CMAKELISTS.TXT", false}, {"README.MD", true}, {"README.HTML", false},
                   {".GITIGNORE", false}, {"A.B.C", false}, {"NAME.", false}, {"A B.TXT", false},
                   {"A+B.TXT", false}, {"", false}})
        EXPECT_EQ(IsDosName(c.name), c.dos) << c.name;
    EXPECT_TRUE(IsDosPath("SOURCE/RESUTIL/SOURCES.ZIP"));
    EXPECT_TRUE(IsDosPath("DOC/RESUTIL/"));
    EXPECT_FALSE(IsDosPath("SOURCE/RESUTIL/tests/CMakeLists.txt"));
}

TEST(Release, ZipIsLaidOutAsAFreeDosPackage)
{
    std::string zip = Build("RESUTIL.ZIP");
    std::set<std::string> files;
    for (const std::string& name : ZipNames(zip))
        if (name.back() != '/')
            files.insert(name);
    std::set<std::string> expected = {"APPINFO/RESUTIL.LSM", "DOC/RESUTIL/MANUAL.TXT",
                                      SourcePrefix + "SOURCES.ZIP"};
    for (const char* p : Programs)
        expected.insert(std::string("BIN/") + p + ".EXE");
    // Comparing whole sets reports a stray file as well as a missing one.
    EXPECT_EQ(files, expected);
    for (const char* p : Programs)
        EXPECT_EQ(Output("unzip -p '" + zip + "' BIN/" + p + ".EXE"), ReadBinary(ProgramPath(p))) << p;

    std::string lsm = Output("unzip -p '" + zip + "' APPINFO/RESUTIL.LSM");
    ExpectDosText(lsm, "LSM");
    // One Begin3 ... End record: Begin3 first, End last, fields between.
    std::vector<std::string> record = Lines(lsm);
    // Three lines at least, so front and back exist and something stands between them.
    ASSERT_GE(record.size(), 3u);
    EXPECT_EQ(record.front(), "Begin3");
    EXPECT_EQ(record.back(), "End");
    EXPECT_EQ(std::count(record.begin(), record.end(), "Begin3"), 1);
    EXPECT_EQ(std::count(record.begin(), record.end(), "End"), 1);
    // The leading CR LF ties each field to the start of a line; none can be the first, which is
    // Begin3.
    for (const char* field : {"\r\nTitle:", "\r\nVersion:", "\r\nEntered-date:", "\r\nDescription:",
                              "\r\nAuthor:", "\r\nCopying-policy:"})
        EXPECT_NE(lsm.find(field), std::string::npos) << field;

    std::string manual = Output("unzip -p '" + zip + "' DOC/RESUTIL/MANUAL.TXT");
    ExpectDosText(manual, "manual");
    // The usage drawings in code page 437: one byte each.
    EXPECT_NE(manual.find("Display \xC4\xD9"), std::string::npos);
    // B3h is the vertical line, C0h the lower left corner, C4h the horizontal line. The blank
    // after \xC4 also ends the escape: a hex digit there would be read as part of it.
    EXPECT_NE(manual.find("\xB3 \xB3 \xC0\xC4 display Scroll lock status"), std::string::npos);
    for (const char* p : Programs)
        EXPECT_NE(manual.find(p), std::string::npos) << p;
    EXPECT_NE(manual.find("MIT"), std::string::npos);
    EXPECT_NE(lsm.find("\r\nCopying-policy: MIT\r\n"), std::string::npos);
}

// DOS unpacks every name as it stands: upper-case 8.3 names only, and no
// two the same.
TEST(Release, EveryNameInTheZipIsADosName)
{
    std::vector<std::string> names = ZipNames(Build("RESUTIL.ZIP"));
    ASSERT_FALSE(names.empty());
    std::set<std::string> seen;
    for (const std::string& name : names) {
        EXPECT_TRUE(IsDosPath(name)) << name;
        // insert gives false in second when the name is already in the set.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    }
}

// The sources travel as one archive with every file the repository tracks,
// under its repository path, each as the tree holds it.
TEST(Release, SourcesZipHoldsEveryTrackedFile)
{
    TemporaryFolder folder;
    std::string inner = folder.path + "/SOURCES.ZIP";
    // unzip lists an archive from a file, so the inner zip is first written out to the temporary
    // folder.
    ASSERT_EQ(std::system(("unzip -p '" + Build("RESUTIL.ZIP") + "' '" + SourcePrefix +
                           "SOURCES.ZIP' > '" + inner + "'").c_str()), 0);
    std::vector<std::string> names = ZipNames(inner);
    std::set<std::string> sources(names.begin(), names.end());
    EXPECT_EQ(sources.size(), names.size()) << "a name twice";

    // Outside a checkout git prints nothing to standard output, the list is empty and the
    // comparison with the tree is skipped.
    std::vector<std::string> tracked = Lines(Output("git -C '" SOURCE_DIR "' ls-files 2>/dev/null"));
    if (tracked.empty())
        GTEST_SKIP() << "not a git checkout";
    // git lists files only, so a folder entry in the archive would fail here.
    EXPECT_EQ(sources, std::set<std::string>(tracked.begin(), tracked.end()));
    for (const std::string& f : tracked)
        EXPECT_EQ(Output("unzip -p '" + inner + "' '" + f + "'"),
                  ReadBinary(std::string(SOURCE_DIR) + "/" + f))
            << f;
    // rfind from position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(Output("unzip -p '" + inner + "' LICENSE").rfind("MIT License", 0), 0u);
}

// The names at a floppy's root, as DOS sees them.
std::set<std::string> FloppyNames(const std::string& image)
{
    std::set<std::string> names;
    // A line such as "::/GLOW.EXE" loses its first three characters; one without that prefix is
    // kept whole.
    for (const std::string& line : Lines(Output("mdir -b -i '" + image + "' ::/")))
        names.insert(line.rfind("::/", 0) == 0 ? line.substr(3) : line);
    return names;
}

std::string FloppyFile(const std::string& image, const std::string& name)
{
    return Output("mtype -i '" + image + "' '::/" + name + "'");
}

TEST(Release, FloppyImageHoldsTheProgramsAndTheManual)
{
    std::string image = Build("RESUTIL.IMG");
    // The size of a 1.44 MB floppy: 80 tracks x 2 sides x 18 sectors x 512 bytes.
    EXPECT_EQ(ReadBinary(image).size(), 1474560u);
    std::set<std::string> expected = {"MANUAL.TXT"};
    for (const char* p : Programs)
        expected.insert(std::string(p) + ".EXE");
    EXPECT_EQ(FloppyNames(image), expected);
    for (const char* p : Programs)
        EXPECT_EQ(FloppyFile(image, std::string(p) + ".EXE"), ReadBinary(ProgramPath(p))) << p;
    ExpectDosText(FloppyFile(image, "MANUAL.TXT"), "manual on the floppy");
}

}  // namespace
