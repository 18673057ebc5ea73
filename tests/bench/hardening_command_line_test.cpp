// Random command tails for the three programs that read theirs (NAGBELLS,
// SANDGLAS, GLOW): whatever the bytes, a run ends in order, writes only its
// own block, the screen and the vectors it is meant to change, and either
// refuses the line leaving nothing behind or installs with the whole block.
// What each line should do is worked out here from the words of the tail,
// independently of the programs; a refused number has its caret checked
// against the column of the character at which the conversion failed.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using End = bench::RunResult::End;

namespace {

// ---- the command line as the programs are to read it ------------------------

std::vector<std::string> TailWords(const std::string& tail)
{
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : tail) {
        if (c > ' ') {
            word += (char)c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

struct Conversion {
    int32_t value = 0;
    int errorAt = 0;   // 1-based; 0 when the text is a number
};

// Blanks, a sign, "$" for hexadecimal, then digits up to the end.
Conversion Convert(const std::string& text)
{
    Conversion c;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i == text.size()) {
        c.errorAt = (int)i + 1;
        return c;
    }
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        int digit = ch >= '0' && ch <= '9'          ? ch - '0'
                    : hex && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                    : hex && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                                    : -1;
        magnitude = magnitude * (hex ? 16 : 10) + (uint64_t)(digit < 0 ? 0 : digit);
        if (digit < 0 || magnitude > (hex ? 0xFFFFFFFFull : 0x7FFFFFFFull)) {
            c.errorAt = (int)i + 1;
            return c;
        }
    }
    uint32_t bits = (uint32_t)magnitude;
    c.value = (int32_t)(negative ? 0u - bits : bits);
    return c;
}

enum class Verdict { Install, Usage, BadSwitch, BadNumber, OutOfRange };

struct Expectation {
    Verdict verdict = Verdict::Usage;
    std::string word;       // the word the message names
    int errorAt = 0;
    int32_t minutes = 0;
    bool display = false;   // NAGBELLS /d
    bool caps = false, num = false, scroll = false;   // GLOW
};

void Minutes(Expectation& e, const std::string& word)
{
    e.word = word;
    Conversion c = Convert(word);
    if (c.errorAt) {
        e.verdict = Verdict::BadNumber;
        e.errorAt = c.errorAt;
    } else if (c.value < 1 || c.value > 1339) {
        e.verdict = Verdict::OutOfRange;
    } else {
        e.verdict = Verdict::Install;
        e.minutes = c.value;
    }
}

// Every switch is checked first, in any letter case; then the first word
// that is no switch is the minutes.
Expectation ExpectNagbells(const std::string& tail)
{
    Expectation e;
    std::vector<std::string> words = TailWords(tail);
    for (const std::string& w : words) {
        if (w[0] != '/')
            continue;
        if (w.size() != 2 || (w[1] != 'd' && w[1] != 'D')) {
            e.verdict = Verdict::BadSwitch;
            e.word = w;
            return e;
        }
        e.display = true;
    }
    for (const std::string& w : words)
        if (w[0] != '/') {
            Minutes(e, w);
            return e;
        }
    return e;   // the usage
}

Expectation ExpectSandglas(const std::string& tail)
{
    Expectation e;
    std::vector<std::string> words = TailWords(tail);
    if (!words.empty())
        Minutes(e, words[0]);
    return e;
}

Expectation ExpectGlow(const std::string& tail)
{
    Expectation e;
    for (const std::string& w : TailWords(tail)) {
        e.caps |= w == "c";
        e.num |= w == "n";
        e.scroll |= w == "s";
    }
    if (e.caps || e.num || e.scroll)
        e.verdict = Verdict::Install;
    return e;
}

// ---- random tails -------------------------------------------------------------

// Mostly the characters the programs look at, with separators of every kind.
std::string RandomCharacters(std::mt19937& rng)
{
    static const char Interesting[] = "0123456789$+-/dDcns";
    auto below = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    uint32_t pick = below(100);
    size_t length = pick < 50 ? below(13) : pick < 80 ? below(41) : below(128);
    std::string s;
    while (s.size() < length) {
        uint32_t kind = below(100);
        if (kind < 12)
            s += kind < 6 ? ' ' : '\t';
        else if (kind < 20)
            s += (char)below(33);   // a control character or a blank
        else if (kind < 65)
            s += Interesting[below(sizeof Interesting - 1)];
        else
            s += (char)below(256);
    }
    return s;
}

// Words that come close to what the programs accept.
std::string RandomWords(std::mt19937& rng)
{
    static const char* const Fixed[] = {"/d", "/D", "/", "/dd", "/d5", "/x", "c", "n", "s", "C",
                                        "cns", "-c", "0", "1", "1339", "1340", "2147483647",
                                        "2147483648", "-2147483648", "$FFFFFFFF", "$100000000",
                                        "$53B", "$53C", "+", "-", "$", "+$", "-0", "1x", "x"};
    auto below = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    auto separators = [&] {
        std::string s;
        for (uint32_t n = 1 + below(3); n; --n)
            s += below(3) == 0 ? '\t' : below(4) == 0 ? (char)below(33) : ' ';
        return s;
    };
    std::string s = below(2) ? separators() : "";
    for (uint32_t n = below(5); n; --n) {
        uint32_t kind = below(10);
        if (kind < 4) {
            s += Fixed[below(sizeof Fixed / sizeof *Fixed)];
        } else if (kind < 8) {
            s += below(3) == 0 ? (below(2) ? "-" : "+") : "";
            bool hex = below(3) == 0;
            s += hex ? "$" : "";
            for (uint32_t d = 1 + below(hex ? 9 : 11); d; --d)
                s += (hex ? "0123456789ABCDEFabcdef" : "0123456789")[below(hex ? 22 : 10)];
        } else {
            for (uint32_t d = 1 + below(4); d; --d)
                s += (char)(33 + below(223));
        }
        s += separators();
    }
    return s.substr(0, 127);
}

// One long word, a number but for a character somewhere: its message
// wraps at column 80, and so does the caret line.
std::string RandomLongWord(std::mt19937& rng)
{
    auto below = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::string s = below(2) ? " " : "";
    s += below(3) == 0 ? "-" : "";
    bool hex = below(3) == 0;
    s += hex ? "$" : "";
    size_t length = 40 + below(88);
    while (s.size() < length)
        s += below(4) ? '0' : (char)('1' + below(9));   // leading zeros keep it in range
    if (below(4))
        s[s.size() - 1 - below((uint32_t)s.size() / 2)] = (char)(33 + below(223));
    return s.substr(0, 127);
}

// ---- one program under test ---------------------------------------------------

struct Subject {
    const char* name;
    bool screenConsole;   // text straight into the screen (else DOS output)
    bool breakStub;       // INT 1Bh hooked as well
    Expectation (*expect)(const std::string&);
};

std::string ScreenText(const bench::Machine& m)
{
    std::string s;
    for (int row = 1; row <= 25; ++row)
        s += m.ScreenRow(row);
    return s;
}

// The caret line under "Error in parameter " and the word: blanks and a
// caret in the column of the character at which the conversion failed, the
// cursor right after it.  Long words wrap at column 80; the caret keeps to
// the same wrapped row of its own line as that character of the error line.
std::string CaretProblem(const bench::Machine& m, const std::string& word, int errorAt)
{
    std::string screen = ScreenText(m);
    std::string line = "Error in parameter " + word;
    size_t at = screen.find(line);
    if (at == std::string::npos || at % 80 != 0)
        return "no error line at the start of a row";
    size_t caretLine = (at / 80 + line.size() / 80 + 1) * 80;
    size_t caret = screen.find_first_not_of(' ', caretLine);
    if (caret == std::string::npos || screen[caret] != '^')
        return "no caret below the error line";
    size_t failing = at + 19 + (size_t)errorAt - 1;   // the character, or one past the word
    if (caret % 80 != failing % 80 || (caret - caretLine) / 80 != (failing - at) / 80)
        return "caret in column " + std::to_string(caret % 80 + 1) + ", expected " +
               std::to_string(failing % 80 + 1);
    size_t cursor = m.CursorRow() * 80u + m.CursorColumn();
    if (cursor != caret + 1)
        return "the cursor is not right after the caret";
    return "";
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What the screen or DOS output shows for the verdict.
std::string MessageProblem(const Subject& s, const Expectation& e, const bench::Machine& m,
                           const bench::RunResult& r)
{
    std::string name = s.name;
    if (!s.screenConsole) {
        std::string preamble = kit::StdoutPreamble("GLOW display");
        std::string expected =
            preamble + (e.verdict == Verdict::Install
                            ? "The glow display has now been installed in memory.\r\n"
                            : "Usage: GLOW c n s\r\n"
                              "            \xB3 \xB3 \xC0\xC4 display Scroll lock status\r\n"
                              "            \xB3 \xC0\xC4 display Numlock status\r\n"
                              "            \xC0\xC4 display Capslock status\r\n");
        return r.out == expected ? "" : "DOS output [" + kit::Printable(r.out) + "]";
    }
    std::string screen = ScreenText(m);
    bool nag = name == "NAGBELLS";
    std::string wanted;
    switch (e.verdict) {
    case Verdict::Install:
        wanted = "The resident timeup counter has now been installed in memory.";
        break;
    case Verdict::Usage:
        wanted = nag ? "Usage NAGBELLS [MinutesBetweenBeeps] [/d]" : "Usage SANDGLAS [MinutesToRunDown]";
        break;
    case Verdict::BadSwitch:
        wanted = "Invalid switch " + e.word;
        break;
    case Verdict::OutOfRange:
        wanted = "Parameter " + e.word + (nag ? " out of range [1-1339]" : " out of range");
        break;
    case Verdict::BadNumber:
        return CaretProblem(m, e.word, e.errorAt);
    }
    if (!Contains(screen, wanted))
        return "the screen lacks [" + kit::Printable(wanted) + "]";
    for (const char* other : {"Error in parameter", "Invalid switch", "out of range"})
        if (!Contains(wanted, other) && Contains(screen, other))
            return std::string("the screen also shows ") + other;
    if (e.verdict == Verdict::Install && Contains(screen, "Usage"))
        return "installed, but the screen shows the usage";
    return "";
}

// The resident state that start-up filled from the command line.
std::string StateProblem(const Subject& s, const Expectation& e, const bench::Machine& m,
                         const kit::Placement& at)
{
    std::string name = s.name;
    char text[96] = "";
    if (name == "NAGBELLS") {
        int32_t interval = (int32_t)m.Read32(at.DataAddress("IntervalSeconds"));
        int display = m.Read8(at.DataAddress("ShowElapsed"));
        if (interval != e.minutes * 60 || display != (int)e.display)
            std::snprintf(text, sizeof text, "interval %d display %d, expected %d and %d",
                          (int)interval, display, (int)e.minutes * 60, (int)e.display);
    } else if (name == "SANDGLAS") {
        int32_t minutes = (int32_t)m.Read32(at.DataAddress("MinutesToRunDown"));
        if (minutes != e.minutes)
            std::snprintf(text, sizeof text, "%d minutes, expected %d", (int)minutes, (int)e.minutes);
    } else {
        int caps = m.Read8(at.DataAddress("ShowCaps")), num = m.Read8(at.DataAddress("ShowNum"));
        int scroll = m.Read8(at.DataAddress("ShowScroll"));
        if (caps != e.caps || num != e.num || scroll != e.scroll)
            std::snprintf(text, sizeof text, "letters c%d n%d s%d, expected c%d n%d s%d", caps, num,
                          scroll, (int)e.caps, (int)e.num, (int)e.scroll);
    }
    return text;
}

// Runs one tail in `m` (a fresh machine, or one in which the last line was
// refused) and returns the first thing that went wrong, or an empty text.
std::string TryTail(const Subject& s, bench::Machine& m, const std::string& tail, bool* installed)
{
    Expectation e = s.expect(tail);
    *installed = false;
    m.SetVideoMode(3);   // a clear screen, the cursor at the top
    bench::FarPtr before1B = m.Vector(0x1B), before1C = m.Vector(0x1C);
    auto arena = m.Arena();
    m.ClearWrites();

    bench::RunResult r = m.Run(kit::ProgramPath(s.name), tail);
    *installed = r.end == End::Resident;
    if (r.end == End::Fault || r.end == End::Hung)
        return (r.end == End::Hung ? "hung: " : "fault: ") + r.fault;
    if (r.exitCode != 0)
        return "exit code " + std::to_string(r.exitCode);

    std::vector<kit::Span> allowed = kit::ProgramSpans(m, r);
    allowed.push_back(kit::VectorSpan(0x1C));
    if (s.breakStub)
        allowed.push_back(kit::VectorSpan(0x1B));
    if (s.screenConsole) {
        allowed.push_back(kit::ColourScreenSpan);
        allowed.push_back(kit::CursorSpan);
    }
    std::string stray = kit::StrayWrite(m, allowed);
    if (!stray.empty())
        return "wrote " + stray;

    // The start-up stack grows down towards the start-up part's own data;
    // other programs' interrupts need room below its deepest point.
    kit::Placement at = kit::Place(s.name, r.psp);
    uint32_t room = kit::StartUpStackRoom(at);
    if (r.deepestStackUse + kit::StartUpHeadroom > room)
        return "start-up used " + std::to_string(r.deepestStackUse) + " bytes of stack, " +
               std::to_string(room) + " are free";

    std::string message = MessageProblem(s, e, m, r);
    if (!message.empty())
        return message;

    if (e.verdict != Verdict::Install) {
        if (r.end != End::Exited)
            return "refused, but went resident";
        if (!(m.Vector(0x1B) == before1B) || !(m.Vector(0x1C) == before1C))
            return "refused, but a vector changed";
        if (!kit::SameBlocks(m.Arena(), arena))
            return "refused, but the arena changed: " + kit::DescribeBlocks(m.Arena());
        return "";
    }
    if (r.end != End::Resident)
        return "accepted, but did not go resident";
    if (r.keptParagraphs != kit::ParagraphsThroughStack(at))
        return "kept " + std::to_string(r.keptParagraphs) + " paragraphs, not " +
               std::to_string(kit::ParagraphsThroughStack(at));
    if (!(m.Vector(0x1C) == at.Handler("TickHandler")) ||
        !(kit::ReadFarPointer(m, at.DataAddress("OldInt1C")) == before1C))
        return "INT 1Ch not hooked as it should be";
    if (s.breakStub && !(m.Vector(0x1B) == at.Handler("BreakStub")))
        return "INT 1Bh not hooked as it should be";
    if (!s.breakStub && !(m.Vector(0x1B) == before1B))
        return "INT 1Bh changed";
    return StateProblem(s, e, m, at);
}

struct Tally {
    int installed = 0, refused = 0;
    std::vector<std::string> failures;
};

Tally TryTails(const Subject& s, const std::vector<std::string>& tails)
{
    Tally t;
    std::unique_ptr<bench::Machine> m;
    for (const std::string& tail : tails) {
        if (!m)
            m.reset(new bench::Machine);
        bool installed = false;
        std::string problem = TryTail(s, *m, tail, &installed);
        if (!problem.empty())
            t.failures.push_back(std::string(s.name) + " \"" + kit::Printable(tail) + "\": " + problem);
        // A refusal leaves nothing behind, so the same PC serves the next
        // line; anything else starts afresh.
        if (installed || !problem.empty())
            m.reset();
        ++(installed ? t.installed : t.refused);
    }
    return t;
}

const Subject Nagbells = {"NAGBELLS", true, true, ExpectNagbells};
const Subject Sandglas = {"SANDGLAS", true, true, ExpectSandglas};
const Subject Glow = {"GLOW", false, false, ExpectGlow};

// A run costs a few milliseconds in the emulator: a thousand tails per
// program keep each of these tests to some seconds; HARDENING_TAILS=5000
// (say) tries more.
int TailCount()
{
    const char* n = std::getenv("HARDENING_TAILS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1000;
}

void TryRandomTails(const Subject& s, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> tails;
    for (int i = 0, n = TailCount(); i < n; ++i)
        tails.push_back(i % 5 == 4 ? RandomLongWord(rng) : i % 2 ? RandomWords(rng) : RandomCharacters(rng));
    Tally t = TryTails(s, tails);
    std::printf("%s: %d random tails installed, %d refused\n", s.name, t.installed, t.refused);
    for (size_t i = 0; i < t.failures.size() && i < 12; ++i)
        ADD_FAILURE() << t.failures[i];
    EXPECT_EQ(t.failures.size(), 0u);
}

TEST(HardeningCommandLine, NagbellsRandomTailsEndInOrderAndKeepToTheirOwnMemory)
{
    TryRandomTails(Nagbells, 19921010);
}

TEST(HardeningCommandLine, SandglasRandomTailsEndInOrderAndKeepToTheirOwnMemory)
{
    TryRandomTails(Sandglas, 19921011);
}

TEST(HardeningCommandLine, GlowRandomTailsEndInOrderAndKeepToTheirOwnMemory)
{
    TryRandomTails(Glow, 19921012);
}

// Fixed tails at the edges the random ones reach only by chance: caret
// lines that wrap, an error line that fills its row exactly, separators of
// every kind inside the tail, signs and hexadecimal at the limits of 32 bits.
const std::vector<std::string> EdgeTails = {
    "",
    std::string(" \t\r\n\x01\x1F ", 7),
    std::string(127, '9'),
    std::string(60, '0') + "x",                            // "Error in parameter " and 61 characters
    std::string(59, '0') + "x",
    std::string(100, '0') + "x" + std::string(26, '1'),    // the caret in the second row
    " " + std::string(126, '0'),                           // 127 characters, no carriage return
    std::string(126, ' ') + "c",
    "-$FFFFFFFF", "$FFFFFAC5", "+$53B", "-0", "$", "-", "+$", "$1G",
    std::string("5\0x", 3), "1\r2", "/D\t/d\t7", "7 /d /dd", "c\x7Fn", "\xFF" "c s", "/c n",
};

TEST(HardeningCommandLine, EdgeTailsForEachProgram)
{
    for (const Subject* s : {&Nagbells, &Sandglas, &Glow}) {
        Tally t = TryTails(*s, EdgeTails);
        for (const std::string& failure : t.failures)
            ADD_FAILURE() << failure;
    }
}

}  // namespace
