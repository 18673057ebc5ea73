#include "dos_session.h"

#include "programs.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit {

namespace {

const char* const Qemu = "qemu-system-i386";

// Fixed, so that clocks on the screen are known and no run meets midnight.
const char* const BootTime = "2024-03-04T12:00:00";

// Between two key events, so that the keyboard controller has handed the
// last byte over before the next arrives (pacing only: nothing is measured
// by it).
const auto KeyPause = std::chrono::milliseconds(40);

// The floppy as the stand-in reads it (tests/bootdos/dos.asm).
const size_t SectorSize = 512;
const size_t FloppySize = 1474560;
const size_t DirectoryEntries = SectorSize / 16 - 1;   // one sector, a zero entry ends it
// The port of the files the guest writes (dos.asm's FilePort).
const char* const FilePort = "0xea";

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Upper(const std::string& s)
{
    std::string u;
    for (char c : s)
        u += (char)std::toupper((unsigned char)c);
    return u;
}

// "GLOW.EXE" -> "GLOW    EXE", as the directory holds it.
std::string DirectoryName(const std::string& dosName)
{
    std::string name = Upper(dosName);
    auto dot = name.find('.');
    std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || ext.size() > 3)
        throw std::runtime_error("not an 8.3 name: " + dosName);
    stem.resize(8, ' ');
    ext.resize(3, ' ');
    return stem + ext;
}

void PutWord(std::string& image, size_t at, size_t value)
{
    image[at] = (char)(value & 0xFF);
    image[at + 1] = (char)(value >> 8 & 0xFF);
}

// Boot sector and stand-in, the directory after them, then each file from
// the start of a sector.
std::string MakeFloppy(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string image = ReadBinary(BOOTDOS_IMAGE);
    if (image.size() % SectorSize)
        throw std::runtime_error("the stand-in's image is not whole sectors");
    if (files.size() > DirectoryEntries)
        throw std::runtime_error("too many files for the floppy's directory");
    const size_t directory = image.size();
    image.resize(directory + SectorSize, '\0');
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string bytes = files[i].second;
        if (bytes.size() > 0xFFFF)
            throw std::runtime_error(files[i].first + " is too large for the stand-in");
        const size_t entry = directory + i * 16;
        image.replace(entry, 11, DirectoryName(files[i].first));
        PutWord(image, entry + 12, image.size() / SectorSize);
        PutWord(image, entry + 14, bytes.size());
        image += bytes;
        image.resize((image.size() + SectorSize - 1) / SectorSize * SectorSize, '\0');
    }
    if (image.size() > FloppySize)
        throw std::runtime_error("the files do not fit the floppy");
    image.resize(FloppySize, '\0');
    return image;
}

// The file port's records: 'C' name 0 creates a file, 'W' name 0 length
// (two bytes) bytes appends to it.  A record cut short by the machine's end
// keeps what came.
std::map<std::string, std::string> ParseFileRecords(const std::string& stream)
{
    std::map<std::string, std::string> files;
    size_t at = 0;
    while (at < stream.size()) {
        const char kind = stream[at++];
        const size_t end = stream.find('\0', at);
        if (end == std::string::npos || (kind != 'C' && kind != 'W'))
            break;
        const std::string name = stream.substr(at, end - at);
        at = end + 1;
        if (kind == 'C') {
            files[name].clear();
            continue;
        }
        if (at + 2 > stream.size())
            break;
        const size_t length = (uint8_t)stream[at] | (uint8_t)stream[at + 1] << 8;
        at += 2;
        files[name] += stream.substr(at, length);
        at += length;
    }
    return files;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool QemuAvailable()
{
    return std::system((std::string("command -v ") + Qemu + " >/dev/null 2>&1").c_str()) == 0;
}

const char* Describe(BootEnd end)
{
    switch (end) {
    case BootEnd::Finished: return "the command list ran to its end";
    case BootEnd::Rebooted: return "the machine rebooted";
    case BootEnd::TimedOut: return "the guest hung (host safety timeout)";
    case BootEnd::Failed: return "QEMU failed";
    }
    return "?";
}

bool DosGuest::Poll()
{
    if (ended_)
        return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = status;
        return false;
    }
    if (Now() > deadline_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ended_ = true;
        status_ = -1;
        return false;
    }
    return true;
}

bool DosGuest::Running()
{
    return Poll();
}

bool DosGuest::WaitForMarker(const std::string& line, int occurrence)
{
    for (;;) {
        // Read the file before looking at the process, so that a marker
        // written just before the end still counts.
        std::ifstream in(debugConsole_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int seen = 0;
        std::string::size_type start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            if (text.compare(start, end - start, line) == 0 && ++seen == occurrence)
                return true;
            start = end + 1;
        }
        if (!Poll())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool DosGuest::ConnectQmp(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    while (Poll()) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && connect(fd, (sockaddr*)&address, sizeof address) == 0) {
            qmp_ = fd;
            break;
        }
        if (fd >= 0)
            close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (qmp_ < 0)
        return false;
    const std::string hello = "{\"execute\":\"qmp_capabilities\"}\n";
    if (send(qmp_, hello.data(), hello.size(), MSG_NOSIGNAL) != (ssize_t)hello.size())
        return false;
    return ReadReply();
}

// Reads up to the answer to the last command; events (RESET and the like)
// may come in between.  False when QEMU is gone or refused the command.
bool DosGuest::ReadReply()
{
    std::string reply;
    char c;
    while (read(qmp_, &c, 1) == 1) {
        reply += c;
        if (c != '\n')
            continue;
        if (reply.find("\"return\"") != std::string::npos)
            return true;
        // A key sent while a reset stops the machine (under -no-reboot)
        // finds it stopping: that is the machine's end, not a fault.
        if (reply.find("VM not running") != std::string::npos)
            return false;
        if (reply.find("\"error\"") != std::string::npos)
            throw std::runtime_error("QMP: " + reply);
        reply.clear();
    }
    return false;
}

void DosGuest::SendKey(const std::string& key, bool down)
{
    if (qmp_ < 0 || !Poll())
        return;
    std::string command = std::string(R"({"execute":"input-send-event","arguments":{"events":[)"
                                      R"({"type":"key","data":{"down":)") +
                          (down ? "true" : "false") + R"(,"key":{"type":"qcode","data":")" + key +
                          "\"}}}]}}\n";
    if (send(qmp_, command.data(), command.size(), MSG_NOSIGNAL) != (ssize_t)command.size())
        return;
    ReadReply();
    std::this_thread::sleep_for(KeyPause);
}

void DosGuest::KeyDown(const std::string& key) { SendKey(key, true); }
void DosGuest::KeyUp(const std::string& key) { SendKey(key, false); }

void DosGuest::Press(const std::string& key)
{
    KeyDown(key);
    KeyUp(key);
}

void DosGuest::Chord(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        KeyDown(key);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        KeyUp(*it);
}

DosSession::DosSession()
{
    char pattern[] = "/tmp/bios-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

DosSession::~DosSession()
{
    std::error_code ignored;
    if (!std::getenv("KEEP_DOS_FOLDERS"))
        fs::remove_all(root_, ignored);
}

void DosSession::Install(const std::string& program)
{
    InstallFile(ProgramPath(program), program + ".EXE");
}

void DosSession::InstallForeign(const std::string& program)
{
    InstallFile(ForeignProgramPath(program), program + ".COM");
}

void DosSession::InstallFile(const std::string& hostPath, const std::string& dosName)
{
    floppy_.emplace_back(dosName, hostPath);
}

void DosSession::Install(std::initializer_list<const char*> programs)
{
    for (const char* p : programs)
        Install(p);
}

BootEnd DosSession::Run(const std::vector<std::string>& lines, const Keyboard& keyboard,
                        int timeoutSeconds)
{
    std::string commands;
    for (const std::string& line : lines)
        commands += line + "\r\n";
    std::vector<std::pair<std::string, std::string>> files = {{"COMMANDS", commands}};
    for (const auto& [dosName, hostPath] : floppy_)
        files.emplace_back(dosName, ReadBinary(hostPath));
    const std::string image = root_ + "/fd.img";
    {
        std::ofstream out(image, std::ios::binary);
        out << MakeFloppy(files);
        if (!out)
            return BootEnd::Failed;
    }

    DosGuest guest;
    guest.debugConsole_ = root_ + "/debugcon.txt";
    const std::string qmpSocket = root_ + "/qmp.sock";
    std::vector<std::string> args = {
        Qemu, "-display", "none", "-no-reboot", "-m", "16", "-nic", "none",
        "-drive", "file=" + image + ",format=raw,if=floppy", "-boot", "a",
        "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
        // A real keyboard controller keeps a byte in port 60h until the
        // next one has come in from the keyboard; QEMU does only with this.
        "-global", "i8042.kbd-throttle=on",
        // About a million instructions a second of guest time, and no
        // sleeping while the guest waits for an interrupt.
        "-icount", "shift=10,sleep=off",
        "-rtc", std::string("base=") + BootTime + ",clock=vm",
        "-debugcon", "file:" + guest.debugConsole_,
        "-chardev", "file,id=files,path=" + root_ + "/files.bin",
        "-device", std::string("isa-debugcon,iobase=") + FilePort + ",chardev=files",
        "-monitor", "none", "-serial", "none", "-parallel", "none"};
    if (keyboard) {
        args.push_back("-qmp");
        args.push_back("unix:" + qmpSocket + ",server=on,wait=off");
    }
    guest.deadline_ = Now() + timeoutSeconds;
    pid_t pid = fork();
    if (pid < 0)
        return BootEnd::Failed;
    if (pid == 0) {
        int log = open((root_ + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    guest.pid_ = pid;

    if (keyboard) {
        if (guest.ConnectQmp(qmpSocket))
            keyboard(guest);
    }
    while (guest.Poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (guest.qmp_ >= 0)
        close(guest.qmp_);

    // Whatever the end, every byte written has come out.
    written_ = ParseFileRecords(ReadWhole(root_ + "/files.bin"));
    if (guest.status_ == -1)
        return BootEnd::TimedOut;
    if (!WIFEXITED(guest.status_))
        return BootEnd::Failed;
    switch (WEXITSTATUS(guest.status_)) {
    case 0: return BootEnd::Rebooted;
    case 1: return BootEnd::Finished;   // the stand-in writes 0: status 2 x 0 + 1
    default: return BootEnd::Failed;
    }
}

bool DosSession::Exists(const std::string& dosName) const
{
    return written_.count(Upper(dosName)) > 0;
}

std::string DosSession::ReadFile(const std::string& dosName) const
{
    auto it = written_.find(Upper(dosName));
    if (it == written_.end())
        throw std::runtime_error("the guest wrote no " + dosName);
    return it->second;
}

ScreenCapture DosSession::ReadScreen(const std::string& dosName) const
{
    ScreenCapture s;
    if (Exists(dosName))
        s.bytes = ReadFile(dosName);
    return s;
}

std::vector<std::string> DosSession::Markers() const
{
    std::vector<std::string> lines;
    std::ifstream in(root_ + "/debugcon.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string DosSession::Log() const
{
    std::string log;
    const std::string qemu = ReadWhole(root_ + "/qemu.log");
    if (!qemu.empty())
        log += "qemu:\n" + qemu + "\n";
    log += "files written:";
    for (const auto& [name, bytes] : written_)
        log += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    log += "\ndebug console:\n";
    for (const std::string& line : Markers())
        log += "  " + line + "\n";
    return log;
}

}  // namespace kit
