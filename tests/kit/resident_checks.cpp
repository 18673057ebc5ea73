/*
 * Turns a run's starts into batch lines and checks the arena listings and the screen that those
 * lines leave behind. The file names carry the 1-based number of the start (A1.TXT, I1.TXT,
 * R1.TXT), and the header's ReadBack and checks open them by the same names, so both sides must
 * change together. The listing checks work on text alone. ExpectRowOne and ExpectLastHooks need
 * ReadBack to have filled the run first.
 */
#include "resident_checks.h"

#include "programs.h"

#include <algorithm>
#include <cctype>

namespace kit {

// Adds the space only when there are parameters: GLOW with "c n s" gives "GLOW c n s", STAYUP with
// none gives "STAYUP". The same string is later searched for on the captured screen.
std::string Command(const std::string& name, const std::string& args)
{
    return name + (args.empty() ? "" : " " + args);
}

std::vector<std::string> ResidentRun::Lines() const
{
    std::vector<std::string> lines = {"ARENA > BEFORE.TXT"};
    for (size_t i = 0; i < starts.size(); ++i) {
        const Start& s = starts[i];
        const std::string n = std::to_string(i + 1);
        if (ResidentPrograms().at(s.name).toStdout) {
            lines.push_back(Command(s.name, s.args) + " > I" + n + ".TXT");
        } else {
            // Text written straight to the screen cannot be redirected, so it is captured from a
            // cleared screen, where the command's row is easy to find.
            lines.push_back("CLS");
            lines.push_back(Command(s.name, s.args));
            lines.push_back("SCRCAP 1 I" + n + ".BIN");
        }
        lines.push_back("ARENA > A" + n + ".TXT");
    }
    lines.push_back("CLS");
    // No CLS between these: the single SCREEN.BIN has to hold the refusals of all the programs
    // that write to the screen.
    for (size_t i = 0; i < starts.size(); ++i)
        lines.push_back(Command(starts[i].name, starts[i].again) +
                        (ResidentPrograms().at(starts[i].name).toStdout ? " > R" + std::to_string(i + 1) + ".TXT"
                                                                        : ""));
    lines.push_back("SCRCAP " + std::to_string(settleTicks) + " SCREEN.BIN");
    lines.push_back("ARENA > FINAL.TXT");
    return lines;
}

void ExpectWholeChain(const std::string& listing, const std::string& before)
{
    auto blocks = ParseArena(listing);
    ASSERT_FALSE(blocks.empty());
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b].kind, 'M') << listing;
        // A block is one header paragraph plus its size: a header at 0800h with size 10h puts the
        // next at 0811h.
        EXPECT_EQ(blocks[b + 1].segment, blocks[b].segment + blocks[b].size + 1) << listing;
    }
    EXPECT_EQ(blocks.back().kind, 'Z') << listing;
    // Counting the header with each block makes the sum independent of how memory is split: a free
    // block of 100 paragraphs (101) cut into 40 and 59 still gives 41 + 60 = 101.
    uint32_t spanned = 0, spannedBefore = 0;
    for (const Block& b : blocks)
        spanned += b.size + 1u;
    for (const Block& b : ParseArena(before))
        spannedBefore += b.size + 1u;
    EXPECT_EQ(spanned, spannedBefore) << "the chain no longer spans the memory it spanned at the start";
}

void ExpectOnlyItsBlock(const Start& start, const std::string& listing, bool belowVideoMemory)
{
    auto blocks = ParseArena(listing);
    EXPECT_EQ(CountBlocksNamed(blocks, start.name, ResidentParagraphs(start.name)), 1) << listing;
    const Block* block = ProgramBlock(blocks, start.name);
    ASSERT_NE(block, nullptr) << listing;
    if (belowVideoMemory) {
        EXPECT_LT(block->segment, 0xA000) << listing;
    }
    // The PSP follows the block's header, so its segment is also the owner value. A second block
    // with that owner would be memory the program failed to give back.
    EXPECT_EQ(CountBlocksOwnedBy(blocks, block->segment + 1), 1) << listing;
    EXPECT_EQ(ArenaEnvironment(listing, block->segment + 1), 0) << listing;
    for (const Hook& h : ResidentPrograms().at(start.name).hooks)
        EXPECT_EQ(ArenaVector(listing, h.vector), HandlerAddress(*block, start.name, h.handler))
            << "vector " << std::hex << h.vector << "\n" << listing;
}

void ExpectRowOne(const ResidentRun& run, const std::vector<CellWriter>& writers)
{
    const ScreenCapture& s = run.screen;
    ASSERT_TRUE(s.Valid());
    // The 0-based load position. A program that was not started gets starts.size(), which the test
    // against `loaded` below rejects.
    auto rank = [&](const std::string& name) {
        return std::find_if(run.starts.begin(), run.starts.end(),
                            [&](const Start& start) { return start.name == name; }) -
               run.starts.begin();
    };
    const long loaded = (long)run.starts.size();
    for (int column = 1; column <= 80; ++column) {
        const CellWriter* owner = nullptr;
        // The earliest-loaded writer that covers the column wins: with GLOW at rank 1 and WALLDIAL
        // at rank 3, a shared cell is GLOW's.
        for (const CellWriter& w : writers)
            if (rank(w.name) < loaded && column >= w.first && column < w.first + (int)w.pattern.size() &&
                (!owner || rank(w.name) < rank(owner->name)))
                owner = &w;
        const char shown = (char)s.Char(column, 1);
        SCOPED_TRACE("row 1: \"" + s.Text(1, 1, 80) + "\", column " + std::to_string(column));
        if (!owner) {
            EXPECT_EQ(shown, ' ');
            EXPECT_EQ(s.Attr(column, 1), 0x07);
            continue;
        }
        const char wanted = owner->pattern[column - owner->first];
        if (wanted == '?')
            EXPECT_TRUE(std::isdigit((unsigned char)shown)) << owner->name;
        else
            EXPECT_EQ(shown, wanted) << owner->name;
        EXPECT_EQ(s.Attr(column, 1), owner->attribute) << owner->name;
    }
}

// Meant for runs of all six programs: each one in the table must have its block, and each of the
// three vectors needs a program that hooks it.
void ExpectLastHooks(const ResidentRun& run)
{
    auto blocks = ParseArena(run.finalArena);
    for (const auto& [name, program] : ResidentPrograms())
        EXPECT_EQ(CountBlocksNamed(blocks, name, ResidentParagraphs(name)), 1) << name << "\n" << run.finalArena;
    for (int vector : {0x09, 0x1B, 0x1C}) {
        const Start* last = nullptr;
        const char* handler = nullptr;
        for (const Start& s : run.starts)
            for (const Hook& h : ResidentPrograms().at(s.name).hooks)
                if (h.vector == vector) {
                    // Later starts overwrite earlier ones. In LettersOverTheClockOrder vector 1Ch
                    // ends on NAGBELLS, since STAYUP, started after it, hooks only 09h.
                    last = &s;
                    handler = h.handler;
                }
        ASSERT_NE(last, nullptr);
        const Block* block = ProgramBlock(blocks, last->name);
        ASSERT_NE(block, nullptr) << last->name;
        EXPECT_EQ(ArenaVector(run.finalArena, vector), HandlerAddress(*block, last->name, handler))
            << "vector " << std::hex << vector << "\n" << run.finalArena;
    }
}

}  // namespace kit
