// What the rules say a tick of SANDGLAS and of NAGBELLS does, for the tests
// that tick the programs and compare, and the readings of the cells and the
// speaker they compare with.
#pragma once

#include "bench_helpers.h"

#include <cstdint>
#include <string>

namespace kit {

constexpr uint32_t HighWord24 = 0x180000;   // the first fall-back
constexpr uint32_t BiosDay = 0x1800B0;      // the BIOS starts afresh here
constexpr int64_t Day = 86400;

// ---- what the rules say a tick does ------------------------------------

// The speaker as the rules leave it after a tick, and whether the tick
// had any business with it.
struct Speaker {
    uint32_t hertz = 0;
    bool touched = false;   // this tick
    bool switchedOff = false;   // this tick's only work on it was to switch it off
    void On(uint32_t h) { hertz = h, touched = true, switchedOff = false; }
    void Off() { hertz = 0, touched = true, switchedOff = true; }
};

// How a model measures the seconds from its start to now, for a count-down
// or interval of `length` seconds.
using ElapsedRule = int64_t (*)(int64_t start, int64_t now, int64_t length);

// On a time line that runs on across days (the caller adds 86,400 for each
// time the tick count went up through 180000h): the BIOS roll-over takes
// back the seconds the high word's reaching 24 had counted, and a
// difference of -1 to -9 seconds counts as none.
inline int64_t ElapsedOnLine(int64_t start, int64_t now, int64_t)
{
    int64_t elapsed = now - start;
    return elapsed < 0 && elapsed >= -9 ? 0 : elapsed;
}

// On the clock alone, start and now SecondsOfDay values: -1 to -9 seconds
// count as none; a larger step back is midnight when the time from the
// start on the next day is one the count can have reached (its length and
// the 9 seconds of the roll-over), and a clock set back otherwise.  The
// programs allow a little more than that for their burst or beep phase; a
// caller that sets the clock keeps clear of the seconds between.
inline int64_t ElapsedOnClock(int64_t start, int64_t now, int64_t length)
{
    int64_t elapsed = now - start;
    if (elapsed < 0 && elapsed >= -9)
        return 0;
    if (elapsed < 0 && elapsed + Day <= length + 9)
        return elapsed + Day;
    return elapsed;
}

struct CountDownModel {
    CountDownModel(int64_t seconds, int64_t now) : length(seconds), start(now) {}
    int64_t length, start;
    ElapsedRule elapsed = ElapsedOnLine;
    int beepTicks = 0;
    bool held = false, done = false;
    std::string text;    // the cells 57 to 64
    int attribute = -1;
    Speaker speaker;
    bool beeping = false;   // this tick was a beep tick
    bool finishing = false; // this tick showed the red end
    bool shown = false;     // this tick wrote the cells
    int64_t remaining = 0;  // RemainingSeconds: the last one worked out
    int colour = 0;         // CountColour: the foreground of the cells

    void Tick(int64_t now)
    {
        speaker.touched = speaker.switchedOff = false;
        beeping = finishing = shown = false;
        if (done)
            return;
        if (beepTicks >= 100) {
            speaker.Off();
            text = "00:00:00", attribute = 0x1C, colour = 12;
            done = finishing = shown = true;
            return;
        }
        int64_t left = length - elapsed(start, now, length);
        remaining = left;
        if (left >= 0) {
            if (beepTicks > 0 && !held) {
                held = true;
                speaker.Off();
            }
            text = Hms((int32_t)left), attribute = 0x10;
            shown = true;
            return;
        }
        held = false;
        beeping = true;
        ++beepTicks;
        if (beepTicks % 5 == 0)
            speaker.On(400);
        if (beepTicks % 5 == 3)
            speaker.Off();
    }
};

struct ReminderModel {
    ReminderModel(int64_t seconds, int64_t now) : interval(seconds), start(now) {}
    int64_t interval, start;
    ElapsedRule elapsedRule = ElapsedOnLine;
    int step = 0;
    bool held = false;
    std::string text;   // the cells 73 to 80
    Speaker speaker;
    bool negative = false;   // this tick's elapsed time is below 0: the text stays
    int64_t elapsedSeconds = 0;   // ElapsedSeconds: this tick's elapsed time

    void Tick(int64_t now)
    {
        speaker.touched = speaker.switchedOff = false;
        int64_t elapsed = elapsedRule(start, now, interval);
        elapsedSeconds = elapsed;
        negative = elapsed < 0;
        if (elapsed >= 0)
            text = Hms((int32_t)elapsed);
        if (elapsed > interval) {
            held = false;
            if (++step > 6) {
                start = now;
                step = 0;
                speaker.Off();
            } else {
                speaker.On(200 + 20 * step);
            }
        } else if (step != 0 && !held) {
            held = true;
            speaker.Off();
        }
    }
};

// ---- the program in the bench --------------------------------------------

inline std::string Cells(const bench::Machine& m, int first)
{
    std::string s;
    for (int column = first; column < first + 8; ++column)
        s += (char)m.ScreenChar(column, 1);
    return s;
}

inline int CellsAttribute(const bench::Machine& m, int first)
{
    int a = m.ScreenAttr(first, 1);
    for (int column = first + 1; column < first + 8; ++column)
        if (m.ScreenAttr(column, 1) != a)
            return -1;
    return a;
}

// What one tick did to the speaker's ports (61h, 42h, 43h).
struct PortWork {
    int reads61 = 0, writes61 = 0, timer = 0;
    bool lastWriteSilent = false;
    bool Any() const { return reads61 + writes61 + timer > 0; }
};

inline PortWork SpeakerPorts(const bench::Machine& m)
{
    PortWork w;
    for (const bench::PortAccess& p : m.Ports()) {
        if (p.port == 0x61 && p.write) {
            ++w.writes61;
            w.lastWriteSilent = (p.value & 0x03) == 0;
        } else if (p.port == 0x61) {
            ++w.reads61;
        } else if (p.port == 0x42 || p.port == 0x43) {
            ++w.timer;
        }
    }
    return w;
}

// How the speaker ports of this tick differ from the rules, or "".
inline std::string SpeakerDiffers(const bench::Machine& m, const Speaker& rules)
{
    PortWork ports = SpeakerPorts(m);
    if (m.CurrentFrequency() != rules.hertz)
        return "sounds " + std::to_string(m.CurrentFrequency()) + " Hz, the rules " +
               std::to_string(rules.hertz);
    if (ports.Any() != rules.touched)
        return ports.Any() ? "touches the speaker, the rules leave it" : "leaves the speaker, the rules touch it";
    if (rules.switchedOff &&
        !(ports.reads61 == 1 && ports.writes61 == 1 && ports.lastWriteSilent && ports.timer == 0))
        return "not one plain tone-off";
    return "";
}

}  // namespace kit
