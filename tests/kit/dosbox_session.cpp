#include "dosbox_session.h"

#include "programs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {

bool DosboxAvailable()
{
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

uint8_t ScreenCapture::Char(int column, int row) const
{
    return (uint8_t)bytes.at(((row - 1) * 80 + (column - 1)) * 2);
}

uint8_t ScreenCapture::Attr(int column, int row) const
{
    return (uint8_t)bytes.at(((row - 1) * 80 + (column - 1)) * 2 + 1);
}

std::string ScreenCapture::Text(int column, int row, int length) const
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += (char)Char(column + i, row);
    return s;
}

std::string ScreenCapture::Row(int row) const
{
    std::string s = Text(1, row, 80);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

int ScreenCapture::FindRow(const std::string& text) const
{
    for (int row = 1; row <= 25; ++row)
        if (Row(row) == text)
            return row;
    return 0;
}

DosboxSession::DosboxSession()
{
    char pattern[] = "/tmp/dosbox-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ + "/c");
    fs::create_directories(root_ + "/home");
}

DosboxSession::~DosboxSession()
{
    std::error_code ignored;
    if (!std::getenv("KEEP_DOSBOX_FOLDERS"))
        fs::remove_all(root_, ignored);
}

void DosboxSession::Install(const std::string& program)
{
    fs::copy_file(ProgramPath(program), root_ + "/c/" + program + ".EXE",
                  fs::copy_options::overwrite_existing);
}

void DosboxSession::InstallForeign(const std::string& program)
{
    fs::copy_file(ForeignProgramPath(program), root_ + "/c/" + program + ".COM",
                  fs::copy_options::overwrite_existing);
}

bool DosboxSession::Run(const std::vector<std::string>& lines, int timeoutSeconds)
{
    std::ofstream conf(root_ + "/dosbox.conf");
    conf << "[sdl]\noutput=surface\n"
            "[dosbox]\nmemsize=16\n"
            "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 10000\n"
            "[mixer]\nnosound=true\n"
            "[autoexec]\n"
            "mount c " << root_ << "/c\n"
            "c:\n";
    for (const std::string& line : lines)
        conf << line << "\n";
    conf << "exit\n";
    conf.close();
    std::string command = "cd '" + root_ + "' && HOME='" + root_ +
                          "/home' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                          std::to_string(timeoutSeconds) + " dosbox -conf dosbox.conf -noconsole"
                          " >dosbox.log 2>&1";
    int status = std::system(command.c_str());
    return status == 0;
}

static std::string HostName(const std::string& root, const std::string& dosName)
{
    // DOSBox writes new files in upper case.
    std::string upper;
    for (char c : dosName)
        upper += (char)std::toupper((unsigned char)c);
    return root + "/c/" + upper;
}

bool DosboxSession::Exists(const std::string& dosName) const
{
    return fs::exists(HostName(root_, dosName));
}

std::string DosboxSession::ReadFile(const std::string& dosName) const
{
    return ReadBinary(HostName(root_, dosName));
}

ScreenCapture DosboxSession::ReadScreen(const std::string& dosName) const
{
    ScreenCapture s;
    if (Exists(dosName))
        s.bytes = ReadFile(dosName);
    return s;
}

std::vector<std::string> DosLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace kit
