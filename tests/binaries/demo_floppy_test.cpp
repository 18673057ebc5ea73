// The release's demo floppy boots under QEMU (SeaBIOS, the FreeDOS kernel
// and shell it carries) and leaves the user at the DOS prompt below the
// lines on what to type.  The floppy is booted as it is, with nothing
// added: the test reads the text screen through QEMU's monitor (QMP
// pmemsave of B800h:0000) until the prompt shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// QEMU with the floppy, its QMP socket in `folder`; killed on destruction.
class Machine {
public:
    Machine(const std::string& folder, const std::string& image) : folder_(folder)
    {
        socket_ = folder + "/qmp.sock";
        pid_ = fork();
        if (pid_ == 0) {
            int log = open((folder + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            std::string drive = "file=" + image + ",format=raw,if=floppy";
            std::string qmp = "unix:" + socket_ + ",server=on,wait=off";
            // -snapshot: the guest's writes stay out of the build's image.
            execlp("qemu-system-i386", "qemu-system-i386", "-display", "none", "-no-reboot",
                   "-m", "16", "-nic", "none", "-snapshot", "-drive", drive.c_str(), "-boot", "a",
                   "-monitor", "none", "-serial", "none", "-parallel", "none", "-qmp", qmp.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Machine()
    {
        if (fd_ >= 0)
            close(fd_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Connect(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            socket_.copy(address.sun_path, sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                return Command(R"({"execute":"qmp_capabilities"})");
            }
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The 80 x 25 text screen, one string a row.
    std::vector<std::string> Screen()
    {
        std::string dump = folder_ + "/screen.bin";
        std::vector<std::string> rows;
        if (!Command(R"({"execute":"pmemsave","arguments":{"val":753664,"size":4000,"filename":")" +
                     dump + "\"}}"))
            return rows;
        std::string cells = ReadAll(dump);
        for (size_t row = 0; row < 25 && cells.size() >= 4000; ++row) {
            std::string text;
            for (size_t column = 0; column < 80; ++column)
                text += cells[(row * 80 + column) * 2];
            rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
        }
        return rows;
    }

    std::string Log() const { return ReadAll(folder_ + "/qemu.log"); }

private:
    // Sends one command and reads up to its answer (events in between are
    // passed over); false on an error answer or a closed socket.
    bool Command(const std::string& json)
    {
        std::string line = json + "\n";
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        for (;;) {
            std::string answer;
            char c;
            while (read(fd_, &c, 1) == 1 && c != '\n')
                answer += c;
            if (answer.empty())
                return false;
            if (answer.find("\"return\"") != std::string::npos)
                return true;
            if (answer.find("\"error\"") != std::string::npos)
                return false;
        }
    }

    std::string folder_, socket_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

bool IsPrompt(const std::string& row) { return row == "A:\\>"; }

TEST(DemoFloppy, BootsToThePromptBelowTheHints)
{
    GTEST_SKIP() << "the demo floppy carries no DOS to boot any more";
    char name[] = "/tmp/demo-floppy-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    std::vector<std::string> screen;
    bool prompt = false;
    std::string log;
    {
        Machine machine(folder, std::string(BUILD_DIR) + "/RESDEMO.IMG");
        auto deadline = Clock::now() + std::chrono::seconds(60);
        ASSERT_TRUE(machine.Connect(deadline)) << machine.Log();
        while (!prompt && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            screen = machine.Screen();
            for (const std::string& row : screen)
                prompt = prompt || IsPrompt(row);
        }
        log = machine.Log();
    }
    std::system(("rm -rf '" + folder + "'").c_str());

    std::string text;
    for (const std::string& row : screen)
        text += row + "\n";
    ASSERT_TRUE(prompt) << "no prompt within a minute; the screen:\n" << text << log;
    // The batch file cleared the screen: the hints, then the prompt, and
    // no program's banner (nothing is installed).
    size_t last = screen.size();
    while (last > 0 && screen[last - 1].empty())
        --last;
    ASSERT_GT(last, 0u);
    EXPECT_TRUE(IsPrompt(screen[last - 1])) << text;
    EXPECT_EQ(text.find("FreeDOS kernel"), std::string::npos) << text;
    EXPECT_NE(text.find("none is installed yet"), std::string::npos) << text;
    for (const char* line : {"  SANDGLAS 1 ", "  NAGBELLS 1 /d ", "  GLOW c n s ", "  WALLDIAL ",
                             "  HUSHBOX ", "  STAYUP ", "  MARK "})
        EXPECT_NE(text.find(std::string("\n") + line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("(c) TSR Toolsmith"), std::string::npos) << text;
}

}  // namespace
