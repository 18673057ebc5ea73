// All six programs resident together, in several load orders, between two
// tick handlers of other programs: every tick reaches every handler in the
// documented order (the last installed first, each calling the one before
// it), each program still does its job, a second start of any of them is
// refused and changes nothing, and the memory arena stays whole.  Also the
// whole suite with a tick that comes in while GLOW's work has the BIOS
// keyboard service enable interrupts.
#include "bench_helpers.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <map>

using End = bench::RunResult::End;

namespace {

uint32_t CountAt(int32_t seconds)
{
    uint32_t inHour = (uint32_t)seconds % 3600;
    return (uint32_t)seconds / 3600 << 16 | (inHour * 65536 + 3599) / 3600;
}

struct Member {
    const char* program;
    const char* tail;            // valid parameters
    const char* idString;
    bool ticks;                  // on INT 1Ch
    bool screenConsole;          // its messages go straight to the screen
    const std::string& removalHint;
};

const Member Members[] = {
    {"NAGBELLS", "20", "NAGBELLS", true, true, kit::RemovalHint},
    {"SANDGLAS", "1", "SANDGLAS", true, true, kit::RemovalHint},
    {"HUSHBOX", "", "HUSHBOX", true, true, kit::RemovalHint},
    {"GLOW", " c n s", "GLOW display", true, false, kit::RemovalHint},
    {"WALLDIAL", "", "WALLDIAL", true, false, kit::RemovalHint},
    {"STAYUP", "", "STAYUP", false, false, kit::RemovalHintSlash},
};

const Member& Find(const std::string& program)
{
    for (const Member& m : Members)
        if (program == m.program)
            return m;
    throw std::runtime_error("no member " + program);
}

constexpr int32_t Installed = 36000;   // 10:00:00
constexpr uint8_t ForeignFirst = 1, ForeignLast = 2;
enum : uint8_t { Ctrl = 0x04, Alt = 0x08, Scroll = 0x10, Num = 0x20, Caps = 0x40 };

// The suite resident in one load order.
struct Suite {
    bench::Machine m;
    std::vector<std::string> order;
    std::map<std::string, bench::RunResult> runs;
    std::map<std::string, kit::Placement> at;

    explicit Suite(const std::vector<std::string>& loadOrder, bench::MachineOptions options = {})
        : m(options), order(loadOrder)
    {
        m.SetTickCount(CountAt(Installed));
        m.InstallForeignTickHandler(ForeignFirst);
        for (const std::string& p : order) {
            bench::RunResult r = m.Run(kit::ProgramPath(p), Find(p).tail);
            EXPECT_EQ(r.end, End::Resident) << p << ": " << r.fault;
            runs[p] = r;
            at[p] = kit::Place(p, r.psp);
        }
        m.InstallForeignTickHandler(ForeignLast);
    }

    bool Before(const std::string& a, const std::string& b) const
    {
        for (const std::string& p : order) {
            if (p == a)
                return true;
            if (p == b)
                return false;
        }
        return false;
    }

    // The code segments and foreign ids a tick passes, as the bench traces
    // them: down the chain from the last installed, each program's code
    // entered again when it comes back from the BIOS (GLOW asks it for the
    // shift flags) and when the handler it called returns.
    std::vector<uint32_t> ExpectedTrace() const
    {
        std::vector<uint32_t> down = {ForeignLast}, up;
        for (auto p = order.rbegin(); p != order.rend(); ++p) {
            if (!Find(*p).ticks)
                continue;
            down.push_back(at.at(*p).code);
            if (*p == "GLOW")
                down.push_back(at.at(*p).code);
            up.insert(up.begin(), at.at(*p).code);
        }
        down.push_back(ForeignFirst);
        down.insert(down.end(), up.begin(), up.end());
        return down;
    }

    std::vector<kit::Span> OwnSpans() const
    {
        std::vector<kit::Span> spans;
        for (const auto& [p, r] : runs)
            spans.push_back({kit::Linear(r.psp, 0), kit::Linear(r.psp, 0) + r.keptParagraphs * 16u});
        return spans;
    }
};

// Foreign ids as #n, code segments in hexadecimal.
std::string Trace(const std::vector<uint32_t>& t)
{
    std::string s;
    for (uint32_t v : t) {
        char entry[16];
        std::snprintf(entry, sizeof entry, v < 0x100 ? "#%u" : "%04X", (unsigned)v);
        s += (s.empty() ? "" : " ") + std::string(entry);
    }
    return s;
}

// The arena holds each program's block once, through the end of its stack,
// and nothing else of it (it gave back its environment), and ends in a 'Z' block at the
// top of conventional memory.
std::string ArenaProblem(const Suite& s)
{
    std::vector<bench::ArenaEntry> blocks = s.m.Arena();
    if (blocks.empty() || blocks.back().kind != 'Z' ||
        blocks.back().segment + blocks.back().size + 1u != 0xA000)
        return "the chain does not end in 'Z' at A000h: " + kit::DescribeBlocks(blocks);
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        if (blocks[i].kind != 'M')
            return "a 'Z' inside the chain: " + kit::DescribeBlocks(blocks);
    for (const auto& [p, r] : s.runs) {
        int own = 0, environment = 0;
        for (const bench::ArenaEntry& b : blocks) {
            if (b.owner != r.psp)
                continue;
            if (b.segment == r.psp - 1 && b.size == kit::ParagraphsThroughStack(s.at.at(p)))
                ++own;
            else
                ++environment;
        }
        if (own != 1 || environment != 0 || r.keptParagraphs != kit::ParagraphsThroughStack(s.at.at(p)))
            return p + " does not own its block once and nothing else: " + kit::DescribeBlocks(blocks);
        if (s.m.Read16(kit::Linear(r.psp, 0x2C)) != 0)
            return p + " still names an environment at PSP offset 2Ch";
    }
    return "";
}

std::string Cells(const bench::Machine& m, int first, int last)
{
    std::string s;
    for (int c = first; c <= last; ++c) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%c%02X", c > first ? " " : "", m.ScreenChar(c, 1),
                      m.ScreenAttr(c, 1));
        s += cell;
    }
    return s;
}

std::string CellsOf(const std::string& text, uint8_t attribute)
{
    std::string s;
    for (char c : text) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%c%02X", s.empty() ? "" : " ", c, attribute);
        s += cell;
    }
    return s;
}

// Row 1, columns 73 to 80 after a tick at 10:00:10 with Caps and Scroll
// Lock on: WALLDIAL's clock, and in columns 78 to 80 GLOW's letters if
// GLOW came first, since the handler installed earlier runs later.
std::string ExpectedCorner(const Suite& s)
{
    std::string clock = "10:00:10", cells;
    const char* glow[] = {"S4A", "n02", "C4A"};
    for (int c = 73; c <= 80; ++c) {
        std::string cell = c >= 78 && s.Before("GLOW", "WALLDIAL")
                               ? glow[c - 78]
                               : std::string(1, clock[c - 73]) + "40";
        cells += (c > 73 ? " " : "") + cell;
    }
    return cells;
}

// The tone a program switches on in one tick stays only if HUSHBOX runs
// before it, that is when HUSHBOX was installed after it; otherwise HUSHBOX
// switches it off in the same tick.  (Switching on from silence, the
// speaker may sound the previous pitch for an instant before the new
// divisor is loaded.)
void ExpectTone(const Suite& s, const char* program, uint32_t frequency)
{
    uint64_t tick = s.m.TicksDelivered();
    std::vector<uint32_t> heard;
    for (const bench::ToneChange& t : s.m.Tones())
        if (t.tick == tick)
            heard.push_back(t.frequency);
    auto at = std::find(heard.begin(), heard.end(), frequency);
    ASSERT_NE(at, heard.end()) << program << " did not sound " << frequency << " Hz";
    std::vector<uint32_t> after(at + 1, heard.end());
    if (s.Before(program, "HUSHBOX")) {
        EXPECT_EQ(after, std::vector<uint32_t>{}) << program << ": HUSHBOX ran before it";
        EXPECT_EQ(s.m.CurrentFrequency(), frequency) << program;
    } else {
        EXPECT_EQ(after, std::vector<uint32_t>{0}) << program << ": HUSHBOX switches it off";
        EXPECT_EQ(s.m.CurrentFrequency(), 0u) << program;
    }
}

const std::vector<std::vector<std::string>> LoadOrders = {
    {"NAGBELLS", "SANDGLAS", "HUSHBOX", "GLOW", "WALLDIAL", "STAYUP"},
    {"STAYUP", "WALLDIAL", "GLOW", "HUSHBOX", "SANDGLAS", "NAGBELLS"},
    {"GLOW", "HUSHBOX", "STAYUP", "NAGBELLS", "WALLDIAL", "SANDGLAS"},
    {"HUSHBOX", "WALLDIAL", "NAGBELLS", "STAYUP", "SANDGLAS", "GLOW"},
};

std::string Named(const std::vector<std::string>& order)
{
    std::string s;
    for (const std::string& p : order)
        s += (s.empty() ? "" : ", ") + p;
    return s;
}

TEST(HardeningCoexistence, AllSixInEachLoadOrderShareEveryTickAndKeepWorking)
{
    for (const std::vector<std::string>& order : LoadOrders) {
        SCOPED_TRACE("loaded " + Named(order));
        Suite s(order);
        bench::Machine& m = s.m;
        EXPECT_EQ(ArenaProblem(s), "");
        // The keyboard chain: STAYUP over the BIOS.
        EXPECT_EQ(m.Vector(0x09), s.at["STAYUP"].Handler("KeyboardHandler"));

        // A tick at 10:00:10 reaches every handler, in order.
        m.SetShiftFlags(Caps | Scroll);
        bench::Delivery d = m.TickAt(CountAt(Installed + 10));
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(Trace(m.TickTrace()), Trace(s.ExpectedTrace()));
        EXPECT_EQ(Cells(m, 57, 64), CellsOf("00:00:50", 0x10)) << "SANDGLAS counts down";
        EXPECT_EQ(Cells(m, 73, 80), ExpectedCorner(s));
        EXPECT_EQ(m.CurrentFrequency(), 0u);

        // SANDGLAS's first beep, four ticks after its time ran out.
        m.TickAt(CountAt(Installed + 61));
        for (int i = 0; i < 3; ++i)
            m.Tick();
        EXPECT_EQ(m.CurrentFrequency(), 0u);
        m.Tick();
        ExpectTone(s, "SANDGLAS", 400);
        for (int i = 0; i < 96; ++i)
            m.Tick();
        EXPECT_EQ(Cells(m, 57, 57), "01C") << "SANDGLAS ended in light red";

        // NAGBELLS's burst, twenty minutes after installation.
        m.TickAt(CountAt(Installed + 20 * 60 + 1));
        ExpectTone(s, "NAGBELLS", 220);
        for (uint32_t step = 2; step <= 6; ++step) {
            m.Tick();
            ExpectTone(s, "NAGBELLS", 200 + 20 * step);
        }
        m.Tick();
        EXPECT_EQ(m.CurrentFrequency(), 0u);

        // STAYUP over the keyboard.
        m.SetShiftFlags(Ctrl | Alt);
        EXPECT_FALSE(m.Key(0x53).biosKeyboardEntered);
        EXPECT_TRUE(m.Key(0x1E).biosKeyboardEntered);
        EXPECT_EQ(m.RebootRequests(), 0);

        // A second start of each is refused and changes nothing.
        for (const Member& member : Members) {
            SCOPED_TRACE(std::string("second start of ") + member.program);
            m.SetVideoMode(3);
            auto arena = m.Arena();
            bench::FarPtr v09 = m.Vector(0x09), v1B = m.Vector(0x1B), v1C = m.Vector(0x1C);
            m.ClearWrites();
            bench::RunResult r = m.Run(kit::ProgramPath(member.program), member.tail);
            EXPECT_EQ(r.end, End::Exited) << r.fault;
            EXPECT_EQ(r.exitCode, 0);
            std::string refusal = std::string(member.idString) + " has already been installed.";
            if (member.screenConsole) {
                // NAGBELLS leads with an empty line, the others with a BEL.
                std::vector<std::string> rows = {refusal, member.removalHint, "", ""};
                if (std::string(member.program) == "NAGBELLS")
                    rows.insert(rows.begin(), "");
                EXPECT_EQ(kit::Rows(m, 1, (int)rows.size()), rows);
            } else {
                EXPECT_EQ(r.out, "\a" + refusal + "\r\n" + member.removalHint + "\r\n");
            }
            EXPECT_TRUE(kit::SameBlocks(m.Arena(), arena)) << kit::DescribeBlocks(m.Arena());
            EXPECT_EQ(m.Vector(0x09), v09);
            EXPECT_EQ(m.Vector(0x1B), v1B);
            EXPECT_EQ(m.Vector(0x1C), v1C);
            std::vector<kit::Span> allowed = kit::ProgramSpans(m, r);
            allowed.insert(allowed.end(), {kit::ColourScreenSpan, kit::CursorSpan, kit::VectorSpan(0x1B)});
            EXPECT_EQ(kit::StrayWrite(m, allowed), "");
        }
        EXPECT_EQ(ArenaProblem(s), "");

        // And every handler is still on the chain.
        m.SetShiftFlags(Caps | Scroll);
        m.ClearWrites();
        d = m.TickAt(CountAt(Installed + 10));
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(Trace(m.TickTrace()), Trace(s.ExpectedTrace()));
        EXPECT_EQ(Cells(m, 73, 80), ExpectedCorner(s));
        bench::ArenaEntry dos = m.Arena().front();
        std::vector<kit::Span> allowed = s.OwnSpans();
        allowed.insert(allowed.end(), {kit::ColourScreenSpan, {0x46C, 0x471},
                                       {kit::Linear(dos.segment, 16),
                                        kit::Linear((uint16_t)(dos.segment + 1 + dos.size), 0)}});
        EXPECT_EQ(kit::StrayWrite(m, allowed), "");
    }
}

// A BIOS that enables interrupts inside INT 16h lets a tick in while
// GLOW's work asks for the shift flags.  With the whole suite resident the
// nested tick runs down the whole chain again; GLOW, which finds itself on
// its own tick stack, only passes it on.  Every register comes back, every
// handler does its work on the next tick (nothing is left marked busy: a
// nested entry knows itself by the stack it finds), and nothing outside the
// programs, the screen and the interrupted stack is written.
TEST(HardeningCoexistence, ANestedTickWithAllSixResidentCorruptsNothing)
{
    bench::MachineOptions options;
    options.tickInsideKeyboardService = true;
    // GLOW first: the nested tick runs all the others again.
    Suite s({"GLOW", "WALLDIAL", "STAYUP", "HUSHBOX", "NAGBELLS", "SANDGLAS"}, options);
    bench::Machine& m = s.m;
    std::mt19937 rng(7);
    bench::ArenaEntry dos = m.Arena().front();
    std::vector<kit::Span> allowed = s.OwnSpans();
    allowed.insert(allowed.end(),
                   {kit::ColourScreenSpan, {0x46C, 0x471},
                    {kit::Linear(dos.segment, 16), kit::Linear((uint16_t)(dos.segment + 1 + dos.size), 0)}});
    uint32_t stack = 0;
    m.SetTickCount(CountAt(Installed + 5));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        uint8_t flags = (uint8_t)rng() & (Caps | Num | Scroll);
        m.SetShiftFlags(flags);
        m.SetPort61((uint8_t)rng());
        m.SetForegroundRegisters(kit::RandomRegisters(rng));
        int nested = m.NestedTicks();
        m.ClearWrites();
        bench::Delivery d = m.Tick();
        ASSERT_TRUE(d.completed) << d.problem;
        EXPECT_TRUE(d.registersPreserved) << d.differences;
        EXPECT_EQ(m.NestedTicks(), nested + 1);
        int first = 0, last = 0;
        for (uint32_t entry : m.TickTrace()) {
            first += entry == ForeignFirst;
            last += entry == ForeignLast;
        }
        EXPECT_EQ(first, 2) << Trace(m.TickTrace());
        EXPECT_EQ(last, 2) << Trace(m.TickTrace());
        EXPECT_EQ(kit::StrayWrite(m, allowed), "");
        // GLOW, installed before WALLDIAL, runs after it: its letters stand.
        std::string letters;
        letters += flags & Scroll ? 'S' : 's';
        letters += flags & Num ? 'N' : 'n';
        letters += flags & Caps ? 'C' : 'c';
        EXPECT_EQ(Cells(m, 73, 77), CellsOf("10:00", 0x40)) << "WALLDIAL's clock";
        EXPECT_EQ(kit::Row(m, 1).substr(77), letters);
        EXPECT_EQ(kit::Row(m, 1).substr(56, 6), "00:00:") << "SANDGLAS counts down";
        EXPECT_EQ(m.Port61() & 3, 0) << "HUSHBOX ran";
        if (i == 0)
            stack = d.stackBytes;
        EXPECT_EQ(d.stackBytes, stack);
    }
    std::printf("a tick with a nested tick through the whole suite: %u bytes of the interrupted "
                "stack\n",
                stack);
}

}  // namespace
