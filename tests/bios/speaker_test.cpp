// Tones on QEMU's timer chip and speaker port, seen from inside the guest:
// SPKPROBE switches a tone on and reads port 61h a tick later; SPKLOG
// samples port 61h and timer channel 2's divisor on every tick and writes
// each change.
#include "dos_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace kit;

namespace {

class DosSpeaker : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
    }
};

struct Change {
    int tick;       // since SPKLOG started
    int port;       // bits 0 to 3 of port 61h
    int divisor;    // 0 while silent
    bool Sounding() const { return (port & 3) == 3; }
};

struct Timeline {
    int start = -1;   // low word of the BIOS tick count at SPKLOG's start
    std::vector<Change> changes;
    int ticks = -1;   // END
};

// The programs count a second as 65536 / 3600 ticks of the BIOS count.
const double TicksPerSecond = 65536.0 / 3600;

Timeline ParseLog(const std::string& text)
{
    Timeline t;
    for (const std::string& line : DosLines(text)) {
        std::istringstream in(line);
        std::string a, b, c;
        in >> a >> b;
        if (a == "START") {
            t.start = std::stoi(b, nullptr, 16);
        } else if (a == "END") {
            t.ticks = std::stoi(b, nullptr, 16);
        } else if (in >> c) {
            t.changes.push_back({std::stoi(a, nullptr, 16), std::stoi(b, nullptr, 16), std::stoi(c, nullptr, 16)});
        }
    }
    return t;
}

std::string Show(const Timeline& t)
{
    std::ostringstream s;
    for (const Change& c : t.changes)
        s << "tick " << c.tick << ": port " << std::hex << c.port << std::dec << ", divisor " << c.divisor
          << (c.divisor ? " (" + std::to_string(1193182 / c.divisor) + " Hz)" : "") << "\n";
    s << "end at tick " << t.ticks << "\n";
    return s.str();
}

// The divisor that a program sets for `hertz`, within 1%: SPKLOG reads it
// a few timer clocks after a reload.
bool ToneOf(const Change& c, int hertz)
{
    const double wanted = 1193181 / hertz;
    return c.Sounding() && std::fabs(c.divisor - wanted) <= wanted / 100;
}

// A tone's on and off, in ticks from the first tone.
struct Tone {
    int on, off, hertz;
};

// The sounding part of a timeline matches the tones exactly, tick for
// tick; returns the tick of the first tone.
int ExpectTones(const Timeline& t, const std::vector<Tone>& tones)
{
    SCOPED_TRACE(Show(t));
    EXPECT_GE(t.changes.size(), 1u);
    if (t.changes.empty())
        return -1;
    EXPECT_FALSE(t.changes[0].Sounding());
    // Tones that follow each other without a pause are one change each.
    std::vector<Change> wanted;
    for (size_t i = 0; i < tones.size(); ++i) {
        wanted.push_back({tones[i].on, 3, 1193181 / tones[i].hertz});
        if (i + 1 == tones.size() || tones[i + 1].on != tones[i].off)
            wanted.push_back({tones[i].off, 0, 0});
    }
    if (t.changes.size() != wanted.size() + 1) {
        ADD_FAILURE() << t.changes.size() - 1 << " changes after the start, wanted " << wanted.size();
        return -1;
    }
    const int first = t.changes[1].tick;
    const int quiet = t.changes[0].port;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Change& c = t.changes[i + 1];
        SCOPED_TRACE("change " + std::to_string(i + 1));
        EXPECT_EQ(c.tick - first, wanted[i].tick);
        EXPECT_EQ(c.port & 0x0C, quiet & 0x0C) << "bits 2 and 3 of port 61h changed";
        if (wanted[i].divisor) {
            EXPECT_TRUE(ToneOf(c, 1193181 / wanted[i].divisor)) << "divisor " << c.divisor << ", wanted "
                                                                 << wanted[i].divisor;
        } else {
            EXPECT_FALSE(c.Sounding());
        }
    }
    return first;
}

// SPKPROBE 1 switches the speaker on, waits for the next tick and reads
// port 61h: without HUSHBOX the tone still sounds, with it the tick's work
// has switched it off, and left the other bits alone.
TEST_F(DosSpeaker, HushboxSilencesAToneWithinATick)
{
    DosSession dos;
    dos.Install({"HUSHBOX", "SPKPROBE"});
    ASSERT_EQ(dos.Run({"SPKPROBE 1 > BEFORE.TXT", "HUSHBOX", "SPKPROBE 1 > AFTER.TXT"}), BootEnd::Finished)
        << dos.Log();
    auto port = [&](const std::string& file) {
        std::string text = dos.ReadFile(file);
        EXPECT_EQ(text.rfind("61H ", 0), 0u) << text;
        return text.size() >= 6 ? std::stoul(text.substr(4, 2), nullptr, 16) : 0xFFul;
    };
    const unsigned before = port("BEFORE.TXT"), after = port("AFTER.TXT");
    EXPECT_EQ(before & 3, 3u);
    EXPECT_EQ(after & 3, 0u);
    EXPECT_EQ(after & 0x0C, before & 0x0C);
}

// The program is started between a first SPKLOG (which only notes the tick
// count) and the one that logs.  A count of `seconds` whole seconds is over
// more than seconds - 1 and at most `seconds` seconds after the start,
// `delay` ticks more for the first tone.
void ExpectFirstToneAfter(const DosSession& dos, const Timeline& t, int first, int seconds, int delay)
{
    Timeline before = ParseLog(dos.ReadFile("BEFORE.TXT"));
    ASSERT_GE(before.start, 0);
    ASSERT_GE(t.start, 0);
    const int afterProgramStart = first;                                          // ticks, at least
    const int afterEarlierLog = (uint16_t)(t.start - before.start) + first;        // ticks, at most
    EXPECT_LE(afterProgramStart, (int)(seconds * TicksPerSecond) + 1 + delay);
    EXPECT_GT(afterEarlierLog, (int)((seconds - 1) * TicksPerSecond) + delay);
}

// NAGBELLS 1: the first tick at which 61 whole seconds have passed starts
// 220 Hz, each of the next five ticks 20 Hz higher, the seventh tick
// silence; nothing more within the next minute.
TEST_F(DosSpeaker, NagbellsSoundsSixRisingTonesAfterItsMinute)
{
    DosSession dos;
    dos.Install({"NAGBELLS", "SPKLOG"});
    ASSERT_EQ(dos.Run({"SPKLOG 0 > BEFORE.TXT", "NAGBELLS 1", "SPKLOG 1400 > LOG.TXT"}), BootEnd::Finished)
        << dos.Log();
    Timeline t = ParseLog(dos.ReadFile("LOG.TXT"));
    EXPECT_GE(t.ticks, 1400);
    std::vector<Tone> burst;
    for (int step = 1; step <= 6; ++step)
        burst.push_back({step - 1, step, 200 + 20 * step});
    int first = ExpectTones(t, burst);
    ExpectFirstToneAfter(dos, t, first, 61, 0);
}

// SANDGLAS 1: once the minute is up, 19 beeps of three ticks at 400 Hz with
// two silent ticks between them, a last one of one tick, then silence and
// the red 00:00:00.
TEST_F(DosSpeaker, SandglasBeepsAt400HzWhenItsMinuteIsUp)
{
    DosSession dos;
    dos.Install({"SANDGLAS", "SPKLOG", "SCRCAP"});
    ASSERT_EQ(dos.Run({"CLS", "SPKLOG 0 > BEFORE.TXT", "SANDGLAS 1", "SPKLOG 1300 > LOG.TXT",
                       "SCRCAP 1 END.BIN"}),
              BootEnd::Finished)
        << dos.Log();
    Timeline t = ParseLog(dos.ReadFile("LOG.TXT"));
    std::vector<Tone> beeps;
    for (int k = 0; k < 19; ++k)
        beeps.push_back({5 * k, 5 * k + 3, 400});
    beeps.push_back({95, 96, 400});
    int first = ExpectTones(t, beeps);
    // The beeping starts with the 61st second, the first tone four ticks
    // later.
    ExpectFirstToneAfter(dos, t, first, 61, 4);

    ScreenCapture end = dos.ReadScreen("END.BIN");
    ASSERT_TRUE(end.Valid());
    EXPECT_EQ(end.Text(57, 1, 8), "00:00:00");
    for (int column = 57; column <= 64; ++column)
        EXPECT_EQ(end.Attr(column, 1), 0x1C) << "column " << column;
}

}  // namespace
