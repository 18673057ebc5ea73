// Machines that are not as they should be: a damaged memory arena, a
// resident copy found only in the last block, a monochrome or graphics
// video mode when a program starts, and a standard output that fails while
// a second start writes its refusal.
#include "bench_helpers.h"
#include "expected.h"
#include "neighbours.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

struct Member {
    const char* program;
    const char* tail;   // valid parameters
};

const Member Members[] = {
    {"NAGBELLS", "5"}, {"SANDGLAS", "5"}, {"HUSHBOX", ""},
    {"GLOW", " c"},    {"WALLDIAL", ""},  {"STAYUP", ""},
};

// ---- damaged arena chains --------------------------------------------------------

void WriteHeader(bench::Machine& m, uint16_t segment, char kind, uint16_t owner, uint16_t size)
{
    m.Write8(kit::Linear(segment, 0), (uint8_t)kind);
    m.Write16(kit::Linear(segment, 1), owner);
    m.Write16(kit::Linear(segment, 3), size);
}

constexpr uint16_t DosOwner = 0x0008;
constexpr uint16_t HoleParagraphs = 0x400;   // room for any of the programs

// The arena as a test lays it out: DOS's block, a block held for later
// (`hole`), a one-paragraph marker block, then free memory up to A000h,
// where the first copy goes.  Freeing the held block afterwards gives the
// second start room in front of the marker and the copy.
struct Layout {
    uint16_t dos, hole, marker, copyEnvironment = 0, copyPsp = 0;
};

Layout Prepare(bench::Machine& m)
{
    Layout l;
    l.dos = m.FirstArenaSegment();
    bench::ArenaEntry first = m.Arena().front();
    l.hole = (uint16_t)(l.dos + first.size + 1);
    l.marker = (uint16_t)(l.hole + HoleParagraphs + 1);
    uint16_t rest = (uint16_t)(l.marker + 1);
    WriteHeader(m, l.hole, 'M', DosOwner, HoleParagraphs);
    WriteHeader(m, l.marker, 'M', DosOwner, 0);
    WriteHeader(m, rest, 'Z', 0, (uint16_t)(0xA000 - rest - 1));
    return l;
}

void InstallCopy(bench::Machine& m, const Member& p, Layout& l)
{
    bench::RunResult r = m.Run(kit::ProgramPath(p.program), p.tail);
    ASSERT_EQ(r.end, End::Resident) << r.fault;
    l.copyPsp = r.psp;
    l.copyEnvironment = r.environment;   // given back by now
    ASSERT_GT(l.copyEnvironment, l.marker);
    WriteHeader(m, l.hole, 'M', 0, HoleParagraphs);   // free for the second start
}

// The size that makes the header at `segment` lead back, in 16-bit
// arithmetic, to the earlier header at `to`.
uint16_t BackTo(uint16_t to, uint16_t segment)
{
    return (uint16_t)(to - segment - 1);
}

enum class Seen { Copy, Nothing };

struct Damage {
    const char* what;
    bool copy;                               // a copy resident before the second start
    void (*apply)(bench::Machine&, const Layout&);
    Seen seen;
};

const Damage Damages[] = {
    // Detection stops at a header of neither kind: what lies behind it, the
    // copy included, cannot be seen, and a second copy goes resident.
    {"a header of neither kind in front of the copy", true,
     [](bench::Machine& m, const Layout& l) { m.Write8(kit::Linear(l.marker, 0), 'X'); },
     Seen::Nothing},
    {"a header of neither kind behind the copy", true,
     [](bench::Machine& m, const Layout&) {
         bench::ArenaEntry last = m.Arena().back();
         WriteHeader(m, last.segment, 'M', 0, 0x20);
         m.Write8(kit::Linear((uint16_t)(last.segment + 0x21), 0), 0);
     },
     Seen::Copy},
    // A header that leads back to the start of the chain ends the walk.
    {"a chain that loops back in front of the copy", true,
     [](bench::Machine& m, const Layout& l) {
         WriteHeader(m, l.marker, 'M', DosOwner, BackTo(l.dos, l.marker));
     },
     Seen::Nothing},
    {"a chain that loops back, no copy resident", false,
     [](bench::Machine& m, const Layout& l) {
         WriteHeader(m, l.marker, 'M', DosOwner, BackTo(l.dos, l.marker));
     },
     Seen::Nothing},
    {"a chain that loops back to its middle, no copy resident", false,
     [](bench::Machine& m, const Layout& l) {
         bench::ArenaEntry last = m.Arena().back();
         WriteHeader(m, last.segment, 'M', 0, BackTo(l.marker, last.segment));
     },
     Seen::Nothing},
    // The last block of the chain is still compared.  (A resident copy
    // gives back its environment: its own block is the only one it has.)
    {"the copy's own block last in the chain", true,
     [](bench::Machine& m, const Layout& l) {
         m.Write8(kit::Linear((uint16_t)(l.copyPsp - 1), 0), 'Z');
     },
     Seen::Copy},
};

TEST(HardeningArena, DamagedChainsAndACopyInTheLastBlock)
{
    for (const Damage& damage : Damages) {
        for (const Member& p : Members) {
            SCOPED_TRACE(std::string(p.program) + ", " + damage.what);
            bench::Machine m;
            Layout l = Prepare(m);
            if (damage.copy) {
                InstallCopy(m, p, l);
                if (::testing::Test::HasFatalFailure())
                    return;
            } else {
                WriteHeader(m, l.hole, 'M', 0, HoleParagraphs);
            }
            damage.apply(m, l);
            bench::FarPtr v09 = m.Vector(0x09), v1C = m.Vector(0x1C);
            bench::RunResult r = m.Run(kit::ProgramPath(p.program), p.tail);
            ASSERT_NE(r.end, End::Hung) << r.fault;
            ASSERT_NE(r.end, End::Fault) << r.fault;
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_GT(r.psp, l.hole) << "started in the room in front of the marker";
            EXPECT_LT(r.psp, l.marker);
            if (damage.seen == Seen::Copy) {
                EXPECT_EQ(r.end, End::Exited) << "the copy was not found";
                EXPECT_EQ(m.Vector(0x09), v09);
                EXPECT_EQ(m.Vector(0x1C), v1C);
            } else {
                EXPECT_EQ(r.end, End::Resident);
                EXPECT_EQ(r.keptParagraphs, kit::ParagraphsThroughStack(kit::Place(p.program, r.psp)));
            }
        }
    }
}

// ---- video modes for the screen console -------------------------------------------

// The rows that lines of text take on a screen `columns` wide: a line
// wraps at the right edge, and a line that fills its last row exactly is
// followed by an empty row, as the cursor has wrapped before the line end.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, size_t columns)
{
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        size_t at = 0;
        do {
            rows.push_back(line.substr(at, columns));
            at += columns;
        } while (at < line.size());
        if (!line.empty() && line.size() % columns == 0)
            rows.push_back("");
    }
    return rows;
}

struct ModeCase {
    uint8_t mode;
    uint8_t page;                   // the active page
    uint8_t modeAfter;
    uint8_t attributeUnderCursor;   // before the start; the text takes it without blink
    uint8_t textAttribute;
};

const ModeCase ModeCases[] = {
    {0x07, 0, 0x07, 0x8F, 0x0F},   // monochrome text at B000h
    {0x12, 0, 0x03, 0x00, 0x07},   // graphics: mode 3 first, which clears the screen
    {0x13, 0, 0x03, 0x00, 0x07},
    {0x04, 0, 0x03, 0x00, 0x07},
    {0x01, 0, 0x01, 0x9E, 0x1E},   // 40 columns of colour text
    {0x02, 0, 0x02, 0x70, 0x70},
    {0x03, 1, 0x03, 0x4F, 0x4F},   // page 1 shown, at B800h:1000h
};

struct Console {
    const char* program;
    const char* tail;
    const char* installed;
};

const Console Consoles[] = {
    {"NAGBELLS", "5", "The resident timeup counter has now been installed in memory."},
    {"SANDGLAS", "5", "The resident timeup counter has now been installed in memory."},
    {"HUSHBOX", "", "The resident hushbox has now been installed in memory."},
};

std::vector<std::string> InstalledLines(const Console& c)
{
    return {kit::BannerLine(c.program), kit::Affiliation, kit::Contact, "", c.installed};
}

TEST(HardeningVideo, TheScreenConsoleWritesInTheModeItFindsOrInModeThree)
{
    for (const Console& c : Consoles) {
        for (const ModeCase& mc : ModeCases) {
            char name[48];
            std::snprintf(name, sizeof name, "%s in mode %02Xh, page %d", c.program, mc.mode, mc.page);
            SCOPED_TRACE(name);
            bench::Machine m;
            m.SetVideoMode(mc.mode);
            bool mono = mc.mode == 7, graphics = mc.modeAfter != mc.mode;
            uint32_t page = (mono ? 0xB0000 : 0xB8000) + mc.page * 0x1000u;
            if (mc.page) {
                m.Write8(0x462, mc.page);
                m.Write16(0x44E, (uint16_t)(mc.page * 0x1000));
            }
            if (!graphics)
                m.Write8(page + 1, mc.attributeUnderCursor);
            m.ClearWrites();
            bench::RunResult r = m.Run(kit::ProgramPath(c.program), c.tail);
            ASSERT_EQ(r.end, End::Resident) << r.fault;
            EXPECT_EQ(m.VideoMode(), mc.modeAfter);
            size_t columns = mc.modeAfter <= 1 ? 40 : 80;
            std::vector<std::string> lines = InstalledLines(c);
            lines.push_back("");
            std::vector<std::string> expected = Wrapped(lines, columns);
            EXPECT_EQ(kit::Rows(m, 1, (int)expected.size()), expected);
            EXPECT_EQ(m.CursorRow() + 1, (int)expected.size());
            EXPECT_EQ(m.CursorColumn(), 0);
            for (int column = 1; column <= (int)expected[0].size(); ++column)
                ASSERT_EQ(m.ScreenAttr(column, 1), mc.textAttribute) << "column " << column;

            // Only that page's memory; a mode set also rewrites the BIOS's
            // video fields and clears the whole colour adapter memory.
            std::vector<kit::Span> allowed = kit::ProgramSpans(m, r);
            allowed.insert(allowed.end(), {kit::VectorSpan(0x1B), kit::VectorSpan(0x1C)});
            if (!graphics)
                allowed.insert(allowed.end(), {{page, page + 4000}, kit::CursorSpan});
            else
                allowed.insert(allowed.end(), {{0xB8000, 0xBC000}, {0x449, 0x489}});
            EXPECT_EQ(kit::StrayWrite(m, allowed), "");
        }
    }
}

// The console started with the cursor on the last row, with rows 1 to 24
// reading "row 1" to "row 24" and the last row blank in yellow on blue.
void StartOnTheLastRow(bench::Machine& m)
{
    for (int row = 1; row <= 24; ++row) {
        std::string text = "row " + std::to_string(row);
        for (size_t i = 0; i < text.size(); ++i)
            m.Write8(0xB8000 + (row - 1) * 160 + i * 2, (uint8_t)text[i]);
    }
    for (int column = 0; column < 80; ++column)
        m.Write8(0xB8000 + 24 * 160 + column * 2 + 1, 0x1E);
    m.Write8(0x451, 24);   // the cursor in row 25, column 1
}

// Each line end past the last row asks the BIOS to scroll the whole page
// up one line and to blank the new line in the console's colours.
TEST(HardeningVideo, TheScreenConsoleAsksTheBiosToScrollFromTheLastRow)
{
    for (const Console& c : Consoles) {
        SCOPED_TRACE(c.program);
        bench::Machine m;
        StartOnTheLastRow(m);
        kit::WatchVideoCalls(m, 0x06);   // scroll up
        bench::RunResult r = m.Run(kit::ProgramPath(c.program), c.tail);
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        std::vector<std::string> scrolls;
        for (const kit::VideoCall& s : kit::NotedVideoCalls(m)) {
            char note[64];
            std::snprintf(note, sizeof note, "AX %04X BH %02X CX %04X DX %04X", s.ax, s.bx >> 8, s.cx,
                          s.dx);
            scrolls.push_back(note);
        }
        // One a line: the banner's two, the contact line, the empty line and
        // the installed message.
        EXPECT_EQ(scrolls, std::vector<std::string>(5, "AX 0601 BH 1E CX 0000 DX 184F"));
        EXPECT_EQ(m.CursorRow(), 24);
        EXPECT_EQ(m.CursorColumn(), 0);
    }
}

TEST(HardeningVideo, TheScreenConsoleScrollsFromTheLastRow)
{
    for (const Console& c : Consoles) {
        SCOPED_TRACE(c.program);
        bench::Machine m;
        StartOnTheLastRow(m);
        bench::RunResult r = m.Run(kit::ProgramPath(c.program), c.tail);
        ASSERT_EQ(r.end, End::Resident) << r.fault;
        std::vector<std::string> expected;
        for (int row = 6; row <= 24; ++row)
            expected.push_back("row " + std::to_string(row));
        for (const std::string& line : InstalledLines(c))
            expected.push_back(line);
        expected.push_back("");
        EXPECT_EQ(kit::Rows(m, 1, 25), expected);
        EXPECT_EQ(m.CursorRow(), 24);
        EXPECT_EQ(m.CursorColumn(), 0);
        for (int row = 20; row <= 25; ++row)
            for (int column = 1; column <= 80; column += 79)
                EXPECT_EQ(m.ScreenAttr(column, row), 0x1E) << "row " << row << " column " << column;
        EXPECT_EQ(m.ScreenAttr(1, 19), 0x07);
    }
}

// ---- standard output failing during a refusal -----------------------------------

// With a copy resident, a second start writes only its refusal.  Each of
// those writes fails in turn, DOS refusing it or writing a byte less: the
// run ends with the error at once and the resident copy is left as it was.
TEST(HardeningOutput, AFailedWriteOfTheRefusalEndsWithTheErrorAndLeavesTheCopyAlone)
{
    struct Case {
        const char* program;
        const char* tail;
        std::string refusal;
    };
    const Case cases[] = {
        {"GLOW", " c n s", "\aGLOW display has already been installed.\r\n" + kit::RemovalHint + "\r\n"},
        {"WALLDIAL", " 10", "\aWALLDIAL has already been installed.\r\n" + kit::RemovalHint + "\r\n"},
        {"STAYUP", "", "\aSTAYUP has already been installed.\r\n" + kit::RemovalHintSlash + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        bench::Machine m;
        ASSERT_EQ(m.Run(kit::ProgramPath(c.program), c.tail).end, End::Resident);
        auto arena = m.Arena();
        bench::FarPtr v09 = m.Vector(0x09), v1C = m.Vector(0x1C);
        int nth = 1;
        for (;; ++nth) {
            ASSERT_LT(nth, 50);
            SCOPED_TRACE("write " + std::to_string(nth));
            uint16_t code = nth % 2 ? 5 : 101;
            m.FailWrite(code == 101 ? 0 : nth, code);
            m.ShortWrite(code == 101 ? nth : 0);
            bench::RunResult r = m.Run(kit::ProgramPath(c.program), c.tail);
            EXPECT_EQ(r.end, End::Exited) << r.fault;
            EXPECT_TRUE(kit::SameBlocks(m.Arena(), arena)) << kit::DescribeBlocks(m.Arena());
            EXPECT_EQ(m.Vector(0x09), v09);
            EXPECT_EQ(m.Vector(0x1C), v1C);
            if (r.exitCode == 0) {
                EXPECT_EQ(r.out, c.refusal);
                EXPECT_EQ(r.err, "");
                break;
            }
            EXPECT_EQ(r.exitCode, code);
            EXPECT_EQ(r.err, "I/O error " + std::to_string(code) + " writing standard output\r\n");
            EXPECT_EQ(c.refusal.rfind(r.out, 0), 0u) << "only what came before the failure";
            EXPECT_LT(r.out.size(), c.refusal.size());
        }
        EXPECT_GT(nth, 3) << "the refusal takes several writes";
        // The copy goes on working: Ctrl-Alt-Del is swallowed, or the
        // letters or the clock are shown.
        std::string program = c.program;
        m.SetShiftFlags(0x0C);
        EXPECT_TRUE(m.Key(0x53).completed);
        EXPECT_EQ(m.RebootRequests(), program == "STAYUP" ? 0 : 1);
        m.TickAt(12u << 16);
        if (program == "GLOW") {
            EXPECT_EQ(m.ScreenRow(1).substr(77), "snc");
        }
        if (program == "WALLDIAL") {
            EXPECT_EQ(m.ScreenRow(1).substr(72), "12:00:00");
        }
    }
}

}  // namespace
