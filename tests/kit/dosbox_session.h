// A run of DOSBox (headless) with a temporary folder as drive C:.  DOSBox
// always exits 0, so results come back as files on that drive; it writes a
// configuration file into $HOME on its first run, so HOME is temporary too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

bool DosboxAvailable();
// DOSBox, Xvfb and xdotool: what typing into DOSBox's window needs.
bool DosboxTypingAvailable();

// Real key events for a DOSBox window on a display of its own, sent with
// xdotool (X's test extension); DOSBox turns them into scan codes at its
// keyboard controller.  Key names are X's (ctrl, alt, shift, Delete,
// KP_Delete, Caps_Lock, Return, a ...).
class KeyTyping {
public:
    KeyTyping(std::string display, std::string driveC) : display_(std::move(display)), driveC_(std::move(driveC)) {}
    // Waits until a batch line has written `dosName` to C:, the point in
    // the batch the next keys belong after.  False after `seconds`.
    bool WaitFor(const std::string& dosName, int seconds = 30) const;
    // The keys pressed in this order and let go in the reverse, as a
    // typist's hand does.
    void Chord(const std::vector<std::string>& keys) const;
    void Press(const std::string& key) const { Chord({key}); }
    // The keys pressed in this order and let go in the order of `releases`.
    void Chord(const std::vector<std::string>& keys, const std::vector<std::string>& releases) const;

private:
    void Xdotool(const std::string& words) const;
    std::string display_, driveC_;
};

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
    // The same with DOSBox's window on a virtual X display (Xvfb) while
    // `type` runs on the host beside it, typing into it.
    bool RunTyping(const std::vector<std::string>& lines, const std::function<void(const KeyTyping&)>& type,
                   int timeoutSeconds = 60);
    bool Exists(const std::string& dosName) const;
    std::string ReadFile(const std::string& dosName) const;
    ScreenCapture ReadScreen(const std::string& dosName) const;
    const std::string& Folder() const { return root_; }

private:
    void WriteConfiguration(const std::vector<std::string>& lines) const;
    std::string root_;
};

// Splits DOS text output into lines at CR LF (a final line without its end
// is kept).
std::vector<std::string> DosLines(const std::string& text);

}  // namespace kit
