/*
 * Runs DOS command lines in DOSBox inside a temporary folder that serves as drive C, and reads
 * back the files and screen dumps left there. Programs are copied in first; each run then writes a
 * fresh configuration and waits for DOSBox to end. A run is either headless or on a private X
 * display, where a callback types keys through xdotool while DOSBox is running. Results stay
 * readable until the session is destroyed.
 */
#include "dosbox_session.h"

#include "programs.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit {

bool DosboxAvailable()
{
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

bool DosboxTypingAvailable()
{
    return DosboxAvailable() && std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

uint8_t ScreenCapture::Char(int column, int row) const
{
    // Columns and rows count from 1, and each cell is a character byte followed by its attribute:
    // column 3 of row 2 is at (80 + 2) * 2 = 164, its attribute at 165. at() throws when the
    // capture is too short, as an empty one is.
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
    // Only trailing spaces go; zero bytes and leading spaces stay, so they count in FindRow's
    // comparison.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

int ScreenCapture::FindRow(const std::string& text) const
{
    // The whole trimmed row must match, so a text ending in a space is never found, and an empty
    // text finds the first blank row. Rows start at 1, which leaves 0 free for "not found".
    for (int row = 1; row <= 25; ++row)
        if (Row(row) == text)
            return row;
    return 0;
}

DosboxSession::DosboxSession()
{
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/dosbox-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ + "/c");
    fs::create_directories(root_ + "/home");
}

DosboxSession::~DosboxSession()
{
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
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

void DosboxSession::WriteConfiguration(const std::vector<std::string>& lines) const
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
    // Without this DOSBox would stay at its prompt after the last line, and both kinds of run
    // would end only by their timeout.
    conf << "exit\n";
}

bool DosboxSession::Run(const std::vector<std::string>& lines, int timeoutSeconds)
{
    WriteConfiguration(lines);
    // The separate HOME keeps the user's own DOSBox settings out of the run. When time runs out,
    // timeout exits with 124, so a hung guest returns false like any other failure.
    std::string command = "cd '" + root_ + "' && HOME='" + root_ +
                          "/home' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                          std::to_string(timeoutSeconds) + " dosbox -conf dosbox.conf -noconsole"
                          " >dosbox.log 2>&1";
    int status = std::system(command.c_str());
    return status == 0;
}

// Starts a process running /bin/sh -c `command`; its id, or -1.
static pid_t StartShell(const std::string& command)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        // Reached only when the exec failed. _exit skips the parent's exit handlers and buffered
        // output, which the child has copies of.
        _exit(127);
    }
    return pid;
}

// Waits for the process to end, up to `seconds`; kills it after that.
// True when it ended by itself with status 0.
static bool WaitOrKill(pid_t pid, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed process, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An X server of its own for one run, on the first free display (Xvfb
// picks it and writes its number to a pipe).  It must not reset when its
// last client leaves: SDL looks at the display once and closes it before
// it opens it for good, and on a busy machine the second opening could
// come in while the server resets.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& log)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            if (FILE* f = std::fopen(log.c_str(), "w"))
                dup2(fileno(f), 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
                   (char*)nullptr);
            _exit(127);
        }
        // The parent must drop its write end: if Xvfb dies before printing a number, the read
        // below then sees the end of the pipe instead of blocking forever, and Ready() stays
        // false.
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number_ += c;
        close(fds[0]);
    }
    ~VirtualDisplay()
    {
        // The check matters, since kill with -1 would signal every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return pid_ > 0 && !number_.empty(); }
    std::string Name() const { return ":" + number_; }

private:
    pid_t pid_ = -1;
    std::string number_;
};

bool DosboxSession::RunTyping(const std::vector<std::string>& lines,
                              const std::function<void(const KeyTyping&)>& type, int timeoutSeconds)
{
    WriteConfiguration(lines);
    // Declared before DOSBox starts, so that the display is taken down only after DOSBox has
    // ended, on the return and the exception path alike.
    VirtualDisplay display(root_ + "/xvfb.log");
    if (!display.Ready())
        return false;
    // exec makes the shell become DOSBox, so the process id is DOSBox's own and a kill reaches it
    // directly.
    pid_t dosbox = StartShell("cd '" + root_ + "' && exec env HOME='" + root_ + "/home' DISPLAY=" + display.Name() +
                              " SDL_AUDIODRIVER=dummy dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1");
    if (dosbox < 0)
        return false;
    try {
        type(KeyTyping(display.Name(), root_ + "/c"));
    } catch (...) {
        // A script that throws, as Xdotool does on failure, must not leave DOSBox running in a
        // folder about to be deleted.
        kill(dosbox, SIGKILL);
        waitpid(dosbox, nullptr, 0);
        throw;
    }
    // The timeout starts only now; time spent in the typing callback does not count towards it.
    return WaitOrKill(dosbox, timeoutSeconds);
}

bool KeyTyping::WaitFor(const std::string& dosName, int seconds) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The name is used as given, without HostName's upper-casing, so it has to match the file's
    // spelling on the host.
    while (!fs::exists(driveC_ + "/" + dosName)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The line that wrote it may still be closing the file; the next one
    // then starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

void KeyTyping::Chord(const std::vector<std::string>& keys) const
{
    std::string down, up;
    for (const std::string& k : keys) {
        down += " " + k;
        // Each key goes in front, so releases run backwards: ctrl, alt, Delete go down in that
        // order and come up as Delete, alt, ctrl.
        up = " " + k + up;
    }
    Xdotool("keydown --delay 30" + down + " keyup --delay 30" + up);
}

void KeyTyping::Chord(const std::vector<std::string>& keys, const std::vector<std::string>& releases) const
{
    std::string down, up;
    for (const std::string& k : keys)
        down += " " + k;
    // The caller sets the release order here; a key left out of the releases stays down after the
    // call.
    for (const std::string& k : releases)
        up += " " + k;
    Xdotool("keydown --delay 30" + down + " keyup --delay 30" + up);
}

void KeyTyping::Xdotool(const std::string& words) const
{
    // With no window manager the keyboard goes to the window under the
    // pointer: DOSBox's, at the display's top left.
    std::string command = "DISPLAY=" + display_ + " xdotool mousemove 100 100 " + words;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("xdotool failed: " + command);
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
    // A missing file gives an empty capture instead of an exception; the first Char on it then
    // throws.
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
            // Text that ends in a line break adds no empty last line, while blank lines inside are
            // kept: "a", CR LF, CR LF, "b" gives "a", "" and "b". A lone LF does not split.
            if (start < text.size())
                lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace kit
