// The tree holds nothing that only a DOS kernel's kit would bring: no
// kernel, system file or shell by its name, no boot sector image.  What
// the tests boot is their own (tests/bootdos, built from nasm sources);
// everything of anyone else's comes from the package registries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

// Why the file looks like part of a DOS kernel's kit, or "" when it does not.
std::string KitFileReason(const fs::path& path)
{
    static const char* const SystemNames[] = {"KERNEL.SYS", "IO.SYS",     "MSDOS.SYS",
                                              "IBMBIO.COM", "IBMDOS.COM", "COMMAND.COM"};
    const std::string name = Upper(path.filename().string());
    for (const char* n : SystemNames)
        if (name == n)
            return "a DOS kernel's or shell's name";
    if (name.rfind("BOOTSECT", 0) == 0)
        return "a boot sector's name";
    // A boot sector: a jump at the start and the signature 55h AAh at the
    // end of the first 512 bytes (a disk image starts with one too).
    std::ifstream in(path, std::ios::binary);
    char sector[512];
    if (in.read(sector, sizeof sector) && ((uint8_t)sector[0] == 0xEB || (uint8_t)sector[0] == 0xE9) &&
        (uint8_t)sector[510] == 0x55 && (uint8_t)sector[511] == 0xAA)
        return "a boot sector image";
    return "";
}

bool InGitCheckout(const std::string& root)
{
    return std::system(("git -C '" + root + "' rev-parse --is-inside-work-tree >/dev/null 2>&1").c_str()) == 0;
}

// The files of the tree, relative to `root`: what git tracks or would take
// (untracked and not ignored) in a checkout, else every file outside build
// folders, node_modules and .git.
std::vector<std::string> TreeFiles(const std::string& root)
{
    std::vector<std::string> files;
    if (InGitCheckout(root)) {
        FILE* pipe = popen(("git -C '" + root + "' ls-files -z --cached --others --exclude-standard").c_str(), "r");
        if (!pipe)
            return files;
        std::string name;
        int c;
        while ((c = fgetc(pipe)) != EOF) {
            if (c) {
                name += (char)c;
            } else {
                if (fs::is_regular_file(root + "/" + name))   // not one deleted meanwhile
                    files.push_back(name);
                name.clear();
            }
        }
        pclose(pipe);
        return files;
    }
    const fs::path top(root);
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == ".git" || name == "node_modules" || name.rfind("build", 0) == 0 ||
                                   fs::equivalent(it->path(), BUILD_DIR))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), top).string());
    }
    return files;
}

std::vector<std::string> KitFiles(const std::string& root)
{
    std::vector<std::string> found;
    for (const std::string& file : TreeFiles(root)) {
        std::string reason = KitFileReason(root + "/" + file);
        if (!reason.empty())
            found.push_back(file + " (" + reason + ")");
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Tree, HoldsNoFileOfADosKernelKit)
{
    std::vector<std::string> found = KitFiles(SOURCE_DIR);
    std::string list;
    for (const std::string& f : found)
        list += "  " + f + "\n";
    EXPECT_TRUE(found.empty()) << "files a DOS kernel's kit would bring:\n" << list;
}

void Write(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The check itself, on a tree outside git with a kit's kind of files in it
// and beside it files that only look alike.
TEST(Tree, TheCheckFindsKernelShellAndBootSectorFiles)
{
    char name[] = "/tmp/tree-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string root = name;
    std::string boot(512, '\0');
    boot[0] = (char)0xEB;
    boot[1] = 0x3C;
    boot[2] = (char)0x90;
    boot[510] = 0x55;
    boot[511] = (char)0xAA;
    Write(root + "/kit/kernel.sys", "MZ");
    Write(root + "/kit/COMMAND.COM", "MZ");
    Write(root + "/kit/bootsect.dat", "");
    Write(root + "/images/floppy.img", boot + std::string(1024, '\0'));
    Write(root + "/src/boot.asm", "org 7C00h\n");
    Write(root + "/src/KERNEL.TXT", "notes");
    Write(root + "/src/signature.bin", std::string(510, 'x') + "\x55\xAA");   // no jump first
    Write(root + "/build/dos/IO.SYS", "");
    Write(root + "/web/node_modules/pkg/MSDOS.SYS", "");
    std::vector<std::string> found = KitFiles(root);
    std::system(("rm -rf '" + root + "'").c_str());
    EXPECT_EQ(found, (std::vector<std::string>{"images/floppy.img (a boot sector image)",
                                               "kit/COMMAND.COM (a DOS kernel's or shell's name)",
                                               "kit/bootsect.dat (a boot sector's name)",
                                               "kit/kernel.sys (a DOS kernel's or shell's name)"}));
}

}  // namespace
