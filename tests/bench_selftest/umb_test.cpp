// Upper memory: the DOS 5 link between the conventional chain and the
// upper chain, and loading high.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::ArenaEntry;
using bench::Machine;
using bench::MachineOptions;
using bench::RunResult;
using namespace selftest;

namespace {

// A real-mode address: sixteen times the segment plus the offset, so At(0xC800, 0) is C8000h. The
// unsigned factor widens the sum to 32 bits, past what a segment register holds.
uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

MachineOptions Upper()
{
    MachineOptions o;
    o.upperMemory = true;
    return o;
}

// Sets the link to `link` (58h/03h), stores AX and FLAGS of that at 40h and
// 42h, then the link state read back (58h/02h) at 44h.
std::string LinkProgram(uint8_t link)
{
    // The code is 27 bytes and Exiting adds 5, so the image ends at 20h and the results at 40h to
    // 44h overwrite no instruction. AX is saved before the popped flags replace it, and the MOV in
    // between leaves the flags as INT 21h returned them.
    return WriteExe(Exiting({
                        0xB8, 0x03, 0x58, 0xBB, link, 0x00, 0xCD, 0x21,  // 5803h, bx=link
                        0x2E, 0xA3, 0x40, 0x00,                          // [40h] = ax
                        0x9C, 0x58, 0x2E, 0xA3, 0x42, 0x00,              // [42h] = flags
                        0xB8, 0x02, 0x58, 0xCD, 0x21,                    // 5802h
                        0x2E, 0xA2, 0x44, 0x00,                          // [44h] = al
                    }),
                    "LINK" + std::to_string(link) + ".EXE");
}

// The result points into `a`, so the vector must outlive it. Null means that no block header lies
// at exactly that segment.
const ArenaEntry* Find(const std::vector<ArenaEntry>& a, uint16_t segment)
{
    for (const auto& e : a)
        if (e.segment == segment)
            return &e;
    return nullptr;
}

}  // namespace

TEST(Umb, LinkFlagTurnsTheConventionalEndIntoAPassage)
{
    Machine m(Upper());
    std::vector<ArenaEntry> unlinked = m.Arena();
    ASSERT_EQ(unlinked.back().kind, 'Z');
    // A header takes one paragraph ahead of its block, so segment + size + 1 is where the next
    // header would be. With upper memory present the chain stops short of 9FFFh, the paragraph
    // where the bridge shows up once linked.
    EXPECT_EQ(unlinked.back().segment + unlinked.back().size + 1, 0x9FFF);
    EXPECT_FALSE(m.UmbLinked());

    RunResult r = m.Run(LinkProgram(1));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    // The image starts 10h paragraphs after the PSP, so this is the program's own offset 40h, read
    // after it has ended.
    uint32_t data = At(uint16_t(r.psp + 0x10), 0x40);
    // Bit 0 of FLAGS is carry, which DOS clears on success.
    EXPECT_FALSE(m.Read16(data + 2) & 1);
    EXPECT_EQ(m.Read8(data + 4), 1);
    EXPECT_TRUE(m.UmbLinked());
    std::vector<ArenaEntry> linked = m.Arena();
    const ArenaEntry* bridge = Find(linked, 0x9FFF);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->kind, 'M');
    EXPECT_EQ(bridge->owner, 0x0008);
    const ArenaEntry* upper = Find(linked, uint16_t(bridge->segment + bridge->size + 1));
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->segment, 0xC800);
    EXPECT_EQ(linked.back().kind, 'Z');
    EXPECT_GE(linked.back().segment, 0xC800);
    // Only the last block may be marked Z; one in the middle would cut the chain there.
    for (size_t i = 0; i + 1 < linked.size(); ++i)
        EXPECT_EQ(linked[i].kind, 'M') << std::hex << linked[i].segment;

    ASSERT_EQ(m.Run(LinkProgram(0)).end, RunResult::End::Exited);
    EXPECT_FALSE(m.UmbLinked());
    std::vector<ArenaEntry> again = m.Arena();
    EXPECT_EQ(again.back().kind, 'Z');
    EXPECT_EQ(again.back().segment + again.back().size + 1, 0x9FFF);
}

TEST(Umb, LinkFailsWithoutUpperMemory)
{
    Machine m;
    RunResult r = m.Run(LinkProgram(1));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint32_t data = At(uint16_t(r.psp + 0x10), 0x40);
    // Error 1 is DOS's "invalid function", reported with carry set.
    EXPECT_EQ(m.Read16(data), 1);
    EXPECT_TRUE(m.Read16(data + 2) & 1);
    EXPECT_FALSE(m.UmbLinked());
    EXPECT_EQ(m.Arena().back().segment + m.Arena().back().size, 0x9FFF);
}

TEST(Umb, RunHighTakesTheBlockFromUpperMemory)
{
    Machine m(Upper());
    std::vector<ArenaEntry> conventional = m.Arena();
    RunResult r = m.RunHigh(WriteExe(ResidentHook(0x60, {0xCF}), "HIGH.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    // The header at C800h is followed by three paragraphs of environment from C801h, then the
    // program's own header at C804h, which puts the PSP at C805h.
    EXPECT_EQ(r.psp, 0xC801 + 3 + 1);  // after its environment in the first upper block
    EXPECT_EQ(m.Arena().size(), conventional.size());  // unlinked: the low chain alone
    EXPECT_EQ(m.Read8(At(0xC800, 0)), 'M');
    // The word at offset 1 of a block's header is its owner, here the program itself.
    EXPECT_EQ(m.Read16(At(uint16_t(r.psp - 1), 1)), r.psp);
    EXPECT_EQ(m.Vector(0x60).segment, r.psp + 0x10);
    // Without upper memory the run ends in a fault and does not fall back to conventional memory.
    EXPECT_EQ(Machine().RunHigh(WriteExe(Exiting({}), "X.EXE")).end, RunResult::End::Fault);
}
