// A run of DOSBox (headless) with a temporary folder as drive C:.  DOSBox
// always exits 0, so results come back as files on that drive; it writes a
// configuration file into $HOME on its first run, so HOME is temporary too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

bool DosboxAvailable();

struct ScreenCapture {
    std::string bytes;   // 4,000 bytes: 25 rows of 80 cells, character then attribute
    bool Valid() const { return bytes.size() == 4000; }
    uint8_t Char(int column, int row) const;   // both from 1
    uint8_t Attr(int column, int row) const;
    std::string Row(int row) const;           // the 80 characters, trailing blanks cut
    std::string Text(int column, int row, int length) const;
    // The first row that reads exactly `text`, or 0.
    int FindRow(const std::string& text) const;
};

class DosboxSession {
public:
    DosboxSession();
    ~DosboxSession();
    DosboxSession(const DosboxSession&) = delete;
    DosboxSession& operator=(const DosboxSession&) = delete;

    // Copies build/dos/NAME.EXE to C:\.
    void Install(const std::string& program);
    // Copies build/dos/foreign/NAME.COM (a neighbour of the tests' own) to C:\.
    void InstallForeign(const std::string& program);
    // Runs the lines as the autoexec (after mounting C: and switching to it),
    // then exits.  Returns false when DOSBox did not finish in time.
    bool Run(const std::vector<std::string>& lines, int timeoutSeconds = 60);
    bool Exists(const std::string& dosName) const;
    std::string ReadFile(const std::string& dosName) const;
    ScreenCapture ReadScreen(const std::string& dosName) const;
    const std::string& Folder() const { return root_; }

private:
    std::string root_;
};

// Splits DOS text output into lines at CR LF (a final line without its end
// is kept).
std::vector<std::string> DosLines(const std::string& text);

}  // namespace kit
