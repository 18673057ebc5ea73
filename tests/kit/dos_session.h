// A boot of the tests' stand-in for DOS (tests/bootdos) in QEMU, plain
// emulation with Debian's SeaBIOS, from a floppy made for the test: the
// boot sector and the stand-in, the programs and tools installed and
// COMMANDS, the test's command lines.  After the last one the stand-in
// leaves QEMU through its debug-exit device; under -no-reboot a reset
// (Ctrl-Alt-Del) ends QEMU too, with another status, so a test tells a
// reboot from a normal end.  The files the programs write come back on a
// port of their own, byte by byte as they are written, so a reboot loses
// none.
//
// Time in the guest runs on instruction counting, and while the guest
// waits (HLT) QEMU jumps ahead to the next timer interrupt: a minute of
// BIOS ticks passes in a second or two.  Tests wait on the BIOS tick count
// inside the guest (SCRCAP, SPKLOG), never on the host's clock.
//
// Keys go in through QMP input-send-event, one event at a time, into the
// emulated keyboard controller and so through the BIOS's own INT 09h
// handler.  The guest says where it is by DEBUGCON lines (port E9h); a
// keyboard script waits for them.
#pragma once

#include "dosbox_session.h"   // ScreenCapture, DosLines

#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kit {

// QEMU is installed.
bool QemuAvailable();

enum class BootEnd {
    Finished,   // the stand-in ran the last command line
    Rebooted,   // the machine was reset
    TimedOut,   // the host's safety net ended a hung guest
    Failed,     // QEMU did not start, or the stand-in could not run
};
const char* Describe(BootEnd end);
inline void PrintTo(BootEnd end, std::ostream* os) { *os << Describe(end); }

// The running machine, as a keyboard script sees it.
class DosGuest {
public:
    // Waits until the debug console holds `line` for the `occurrence`-th
    // time.  False when the machine ended (or the safety net ran out)
    // before that.
    bool WaitForMarker(const std::string& line, int occurrence = 1);
    // QMP key events; a key is a QEMU "qcode": "a", "shift", "ctrl", "alt",
    // "delete" (the grey Del, E0h 53h), "kp_decimal" (the keypad Del, 53h),
    // "caps_lock", "num_lock", "scroll_lock", "ret", ...
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void Press(const std::string& key);                    // down, then up
    void Chord(const std::vector<std::string>& keys);      // down in order, up in reverse
    bool Running();

private:
    friend class DosSession;
    bool ConnectQmp(const std::string& path);
    bool ReadReply();
    void SendKey(const std::string& key, bool down);
    bool Poll();   // reaps QEMU if it ended; true while it runs

    int pid_ = -1;
    int qmp_ = -1;
    int status_ = -1;   // wait status once reaped
    bool ended_ = false;
    double deadline_ = 0;
    std::string debugConsole_;
};

class DosSession {
public:
    DosSession();
    ~DosSession();
    DosSession(const DosSession&) = delete;
    DosSession& operator=(const DosSession&) = delete;

    // Puts build/dos/NAME.EXE onto the floppy.
    void Install(const std::string& program);
    void Install(std::initializer_list<const char*> programs);
    // Puts build/dos/foreign/NAME.COM onto the floppy.
    void InstallForeign(const std::string& program);
    // Puts any host file onto the floppy under `dosName`.
    void InstallFile(const std::string& hostPath, const std::string& dosName);

    using Keyboard = std::function<void(DosGuest&)>;
    // Boots with `lines` as the command list ("NAME tail", "> FILE" or
    // "> NUL" after it, or CLS), runs the keyboard script meanwhile, and
    // waits for the end.  The files written can be read afterwards.
    BootEnd Run(const std::vector<std::string>& lines, const Keyboard& keyboard = {},
                int timeoutSeconds = 60);

    bool Exists(const std::string& dosName) const;
    std::string ReadFile(const std::string& dosName) const;
    ScreenCapture ReadScreen(const std::string& dosName) const;
    // Every line the guest wrote to the debug console.
    std::vector<std::string> Markers() const;
    // QEMU's own messages and the debug console, for failure reports.
    std::string Log() const;

private:
    std::string root_;
    std::vector<std::pair<std::string, std::string>> floppy_;   // DOS name, host path
    std::map<std::string, std::string> written_;                // DOS name, bytes
};

}  // namespace kit
