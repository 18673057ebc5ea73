// The release files: the FreeDOS package zip and the floppy image.
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

using namespace kit;

namespace {

const char* const Programs[] = {"NAGBELLS", "SANDGLAS", "HUSHBOX", "GLOW", "WALLDIAL", "STAYUP",
                                "MARK", "RELEASE"};
const std::string SourcePrefix = "SOURCE/RESUTIL/";

std::string Output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

std::string Build(const std::string& name)
{
    return std::string(BUILD_DIR) + "/" + name;
}

// Plain DOS text: every line ends in CR LF, code page 437 (no UTF-8).
void ExpectDosText(const std::string& text, const std::string& what)
{
    ASSERT_FALSE(text.empty()) << what;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << what << ": bare LF at " << i;
        if (text[i] == '\r')
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << ": bare CR at " << i;
    }
    EXPECT_EQ(text.find("\xE2\x94"), std::string::npos) << what << " holds UTF-8 box drawing";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << what;
}

TEST(Release, ZipIsLaidOutAsAFreeDosPackage)
{
    std::string zip = Build("RESUTIL.ZIP");
    std::string listing = Output("unzip -Z1 '" + zip + "'");
    std::set<std::string> files;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() != '/' && line.rfind(SourcePrefix, 0) != 0)
            files.insert(line);
    std::set<std::string> expected = {"APPINFO/RESUTIL.LSM", "DOC/RESUTIL/MANUAL.TXT"};
    for (const char* p : Programs)
        expected.insert(std::string("BIN/") + p + ".EXE");
    EXPECT_EQ(files, expected);
    for (const char* p : Programs)
        EXPECT_EQ(Output("unzip -p '" + zip + "' BIN/" + p + ".EXE"), ReadBinary(ProgramPath(p))) << p;

    std::string lsm = Output("unzip -p '" + zip + "' APPINFO/RESUTIL.LSM");
    ExpectDosText(lsm, "LSM");
    EXPECT_EQ(lsm.rfind("Begin3\r\n", 0), 0u);
    for (const char* field : {"\r\nTitle:", "\r\nVersion:", "\r\nDescription:", "\r\nEnd"})
        EXPECT_NE(lsm.find(field), std::string::npos) << field;

    std::string manual = Output("unzip -p '" + zip + "' DOC/RESUTIL/MANUAL.TXT");
    ExpectDosText(manual, "manual");
    // The usage drawings in code page 437: one byte each.
    EXPECT_NE(manual.find("Display \xC4\xD9"), std::string::npos);
    EXPECT_NE(manual.find("\xB3 \xB3 \xC0\xC4 display Scroll lock status"), std::string::npos);
    for (const char* p : Programs)
        EXPECT_NE(manual.find(p), std::string::npos) << p;
    EXPECT_NE(manual.find("MIT"), std::string::npos);
    EXPECT_NE(lsm.find("\r\nCopying-policy: MIT\r\n"), std::string::npos);
}

// The sources travel with the programs, each file as the tree holds it.
TEST(Release, ZipCarriesTheSourceTreeAndTheLicence)
{
    std::string zip = Build("RESUTIL.ZIP");
    std::string listing = Output("unzip -Z1 '" + zip + "'");
    std::set<std::string> sources;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(SourcePrefix, 0) == 0 && line.back() != '/')
            sources.insert(line.substr(SourcePrefix.size()));
    for (const char* f : {"LICENSE", "README.md", "CMakeLists.txt", "cmake/dos_program.cmake",
                          "frame/entry.S", "frame/dos.ld.S", "mark/mark.cpp", "release/release.cpp",
                          "docs/MANUAL.TXT.in", "tests/CMakeLists.txt", "bench/src/dos.cpp"})
        EXPECT_EQ(sources.count(f), 1u) << f;
    for (const std::string& f : sources) {
        ASSERT_EQ(f.find("build/"), std::string::npos) << "build output in the sources: " << f;
        EXPECT_EQ(Output("unzip -p '" + zip + "' '" + SourcePrefix + f + "'"),
                  ReadBinary(std::string(SOURCE_DIR) + "/" + f))
            << f;
    }
    std::string licence = Output("unzip -p '" + zip + "' " + SourcePrefix + "LICENSE");
    EXPECT_EQ(licence.rfind("MIT License", 0), 0u);
}

TEST(Release, FloppyImageHoldsTheProgramsAndTheManual)
{
    std::string image = Build("RESUTIL.IMG");
    EXPECT_EQ(ReadBinary(image).size(), 1474560u);
    std::string listing = Output("mdir -b -i '" + image + "' ::/");
    for (const char* p : Programs) {
        EXPECT_NE(listing.find(std::string(p) + ".EXE"), std::string::npos) << listing;
        EXPECT_EQ(Output("mtype -i '" + image + "' ::/" + p + ".EXE"), ReadBinary(ProgramPath(p))) << p;
    }
    EXPECT_NE(listing.find("MANUAL.TXT"), std::string::npos) << listing;
    std::string manual = Output("mtype -i '" + image + "' ::/MANUAL.TXT");
    ExpectDosText(manual, "manual on the floppy");
}

}  // namespace
