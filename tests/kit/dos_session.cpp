#include "dos_session.h"

#include "programs.h"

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

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WriteDosText(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\r\n";
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The name mcopy gave a file of the floppy in the host folder.
std::string HostName(const std::string& root, const std::string& dosName)
{
    std::string name;
    for (char c : dosName)
        name += (char)std::toupper((unsigned char)c);
    fs::path upper = root + "/out/" + name;
    if (fs::exists(upper))
        return upper;
    // mtools may give short names in lower case.
    std::string lower;
    for (char c : dosName)
        lower += (char)std::tolower((unsigned char)c);
    return root + "/out/" + lower;
}

// What tells the kernels' floppies apart.
struct BootKit {
    const char* folder;
    // Copied first, in this order: MS-DOS 4's boot sector loads IO.SYS and
    // MSDOS.SYS only as the first two entries of the root directory (and a
    // volume label would take the first), so that floppy has none.
    std::vector<std::string> systemFiles;
    const char* volumeLabel;   // nullptr: none
    bool hiddenSystemFiles;    // as SYS leaves them
    const char* shell;
    // First lines of AUTOEXEC.BAT.  MS-DOS 4's shell prompts "A>" unless
    // told otherwise; FreeCOM's default is already $P$G, so the screens the
    // tests read show the same prompt under both.
    std::vector<std::string> batchStart;
};

const BootKit& KitOf(Kernel kernel)
{
    static const BootKit freedos = {FREEDOS_KIT_DIR, {"KERNEL.SYS"}, "FREEDOS", false,
                                    "SHELL=A:\\COMMAND.COM /E:512 /P", {}};
    static const BootKit msdos = {MSDOS_KIT_DIR, {"IO.SYS", "MSDOS.SYS"}, nullptr, true,
                                  "SHELL=A:\\COMMAND.COM A:\\ /E:512 /P", {"PROMPT $P$G"}};
    return kernel == Kernel::MsDos4 ? msdos : freedos;
}

// Every kit carries SHA256SUMS; a boot from files that do not match it
// would test something else than the kit says.
bool KitMatchesItsChecksums(Kernel kernel)
{
    static int checked[2] = {-1, -1};
    int& known = checked[kernel == Kernel::MsDos4];
    if (known < 0)
        known = Shell(std::string("cd ") + Quoted(KitOf(kernel).folder) +
                      " && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1");
    return known;
}

}  // namespace

const char* KernelName(Kernel kernel)
{
    return kernel == Kernel::MsDos4 ? "MS-DOS 4.00" : "FreeDOS";
}

bool QemuAvailable()
{
    if (!Shell(std::string("command -v ") + Qemu + " >/dev/null 2>&1 && command -v mformat >/dev/null 2>&1"))
        return false;
    if (!KitMatchesItsChecksums(SuiteKernel()))
        throw std::runtime_error(std::string("the ") + KernelName(SuiteKernel()) +
                                 " kit does not match its SHA256SUMS");
    return true;
}

const char* Describe(BootEnd end)
{
    switch (end) {
    case BootEnd::Finished: return "the batch file ran to its end";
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

DosSession::DosSession(Kernel kernel) : kernel_(kernel)
{
    char pattern[] = "/tmp/dos-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ + "/floppy");
    fs::create_directories(root_ + "/out");
}

DosSession::~DosSession()
{
    std::error_code ignored;
    if (!std::getenv("KEEP_DOS_FOLDERS"))
        fs::remove_all(root_, ignored);
}

void DosSession::Install(const std::string& program)
{
    fs::copy_file(ProgramPath(program), root_ + "/floppy/" + program + ".EXE",
                  fs::copy_options::overwrite_existing);
}

void DosSession::InstallForeign(const std::string& program)
{
    InstallFile(ForeignProgramPath(program), program + ".COM");
}

void DosSession::InstallFile(const std::string& hostPath, const std::string& dosName)
{
    fs::copy_file(hostPath, root_ + "/floppy/" + dosName, fs::copy_options::overwrite_existing);
}

void DosSession::Install(std::initializer_list<const char*> programs)
{
    for (const char* p : programs)
        Install(p);
}

BootEnd DosSession::Run(const std::vector<std::string>& lines, const Keyboard& keyboard,
                        int timeoutSeconds)
{
    const std::string floppy = root_ + "/floppy";
    const BootKit& kit = KitOf(kernel_);
    fs::copy_file(std::string(kit.folder) + "/COMMAND.COM", floppy + "/COMMAND.COM",
                  fs::copy_options::overwrite_existing);
    std::vector<std::string> config = {"FILES=20", "BUFFERS=20", kit.shell};
    config.insert(config.end(), config_.begin(), config_.end());
    WriteDosText(floppy + "/CONFIG.SYS", config);
    std::vector<std::string> batch = kit.batchStart;
    batch.insert(batch.end(), lines.begin(), lines.end());
    batch.push_back("QEMUEXIT");
    WriteDosText(floppy + "/AUTOEXEC.BAT", batch);
    Install("QEMUEXIT");

    const std::string image = root_ + "/fd.img";
    const std::string log = " >>" + Quoted(root_ + "/mtools.log") + " 2>&1";
    std::string make = "mformat -i " + Quoted(image) + " -C -f 1440 -B " +
                       Quoted(std::string(kit.folder) + "/BOOTSECT.BIN") +
                       (kit.volumeLabel ? std::string(" -v ") + kit.volumeLabel : "") + " ::" + log;
    std::string systemNames;
    for (const std::string& file : kit.systemFiles) {
        make += " && mcopy -i " + Quoted(image) + " " + Quoted(std::string(kit.folder) + "/" + file) +
                " ::" + file + log;
        systemNames += " ::" + file;
    }
    if (kit.hiddenSystemFiles)
        make += " && mattrib -i " + Quoted(image) + " +s +h +r" + systemNames + log;
    make += " && mcopy -i " + Quoted(image) + " " + Quoted(floppy) + "/* ::" + log;
    if (!Shell(make))
        return BootEnd::Failed;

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

    // Whatever the end, the files DOS closed are on the floppy.
    Shell("mcopy -n -i " + Quoted(image) + " '::*' " + Quoted(root_ + "/out") + " >>" +
          Quoted(root_ + "/mtools.log") + " 2>&1");
    if (guest.status_ == -1)
        return BootEnd::TimedOut;
    if (!WIFEXITED(guest.status_))
        return BootEnd::Failed;
    switch (WEXITSTATUS(guest.status_)) {
    case 0: return BootEnd::Rebooted;
    case 1: return BootEnd::Finished;   // QEMUEXIT writes 0: status 2 x 0 + 1
    default: return BootEnd::Failed;
    }
}

bool DosSession::Exists(const std::string& dosName) const
{
    return fs::exists(HostName(root_, dosName));
}

std::string DosSession::ReadFile(const std::string& dosName) const
{
    return ReadBinary(HostName(root_, dosName));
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
    for (const char* file : {"qemu.log", "mtools.log"}) {
        std::ifstream in(root_ + "/" + file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty())
            log += std::string(file) + ":\n" + text + "\n";
    }
    log += "debug console:\n";
    for (const std::string& line : Markers())
        log += "  " + line + "\n";
    return log;
}

}  // namespace kit
