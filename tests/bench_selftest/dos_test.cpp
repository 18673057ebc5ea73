// DOS services: output with injected faults, vectors, keep resident,
// terminate, the arena that results.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

#include <functional>

using bench::ArenaEntry;
using bench::Machine;
using bench::RunResult;
using namespace selftest;

namespace {

uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

// Three two-byte writes of "ABCDEF" to the given handles; after each, AX
// and FLAGS are stored at 60h + 4*i of the image.
TinyExe Writer(const uint16_t (&handles)[3])
{
    std::vector<uint8_t> c = {0x0E, 0x1F};  // push cs; pop ds
    for (int i = 0; i < 3; ++i) {
        uint8_t text = uint8_t(0x50 + 2 * i), slot = uint8_t(0x60 + 4 * i);
        std::vector<uint8_t> w = {
            0xB4, 0x40,                                           // mov ah, 40h
            0xBB, uint8_t(handles[i]), uint8_t(handles[i] >> 8),  // mov bx, handle
            0xB9, 0x02, 0x00,                                     // mov cx, 2
            0xBA, text, 0x00,                                     // mov dx, text
            0xCD, 0x21,                                           // int 21h
            0x2E, 0xA3, slot, 0x00,                               // mov [cs:slot], ax
            0x9C, 0x58,                                           // pushf; pop ax
            0x2E, 0xA3, uint8_t(slot + 2), 0x00,                  // mov [cs:slot+2], ax
        };
        c.insert(c.end(), w.begin(), w.end());
    }
    TinyExe exe = Exiting(c);
    exe.code.resize(0x70, 0);
    std::string text = "ABCDEF";
    std::copy(text.begin(), text.end(), exe.code.begin() + 0x50);
    return exe;
}

struct WriteResult { uint16_t ax; bool carry; };

WriteResult Result(const Machine& m, const RunResult& r, int i)
{
    uint32_t slot = At(uint16_t(r.psp + 0x10), uint16_t(0x60 + 4 * i));
    return {m.Read16(slot), (m.Read16(slot + 2) & 1) != 0};
}

struct WriteCase {
    const char* name;
    uint16_t handles[3];
    std::function<void(Machine&)> setup;
    std::string out, err;
    WriteResult results[3];
};

class Output : public ::testing::TestWithParam<WriteCase> {};

}  // namespace

TEST_P(Output, BytesAndResultsOfEachWrite)
{
    const WriteCase& c = GetParam();
    Machine m;
    c.setup(m);
    std::string path = WriteExe(Writer(c.handles), "WRITER.EXE");
    for (int run = 0; run < 2; ++run) {  // the count starts again with each run
        RunResult r = m.Run(path);
        ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Result(m, r, i).ax, c.results[i].ax) << "write " << i + 1;
            EXPECT_EQ(Result(m, r, i).carry, c.results[i].carry) << "write " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dos, Output, ::testing::Values(
    WriteCase{"plain", {1, 1, 1}, [](Machine&) {}, "ABCDEF", "", {{2, false}, {2, false}, {2, false}}},
    WriteCase{"fail_second", {1, 1, 1}, [](Machine& m) { m.FailWrite(2, 0x1D); }, "ABEF", "",
              {{2, false}, {0x1D, true}, {2, false}}},
    WriteCase{"fail_first", {1, 1, 1}, [](Machine& m) { m.FailWrite(1, 5); }, "CDEF", "",
              {{5, true}, {2, false}, {2, false}}},
    WriteCase{"short_third", {1, 1, 1}, [](Machine& m) { m.ShortWrite(3); }, "ABCDE", "",
              {{2, false}, {2, false}, {1, false}}},
    // Only handle 1 writes are counted: the third write to handle 1 is the second.
    WriteCase{"handles", {2, 1, 7}, [](Machine& m) { m.FailWrite(2, 0x1D); }, "CD", "AB",
              {{2, false}, {2, false}, {6, true}}}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return i.param.name; });

TEST(Dos, VectorsSetAndGet)
{
    Machine m;
    m.SetVectorRaw(0x1C, {0x1111, 0x2222});
    TinyExe exe = Exiting({
        0xB8, 0x34, 0x12, 0x8E, 0xD8,  // mov ax,1234h; mov ds,ax
        0xBA, 0x78, 0x56,              // mov dx,5678h
        0xB8, 0x60, 0x25, 0xCD, 0x21,  // mov ax,2560h; int 21h
        0xB8, 0x1C, 0x35, 0xCD, 0x21,  // mov ax,351Ch; int 21h
        0x2E, 0x89, 0x1E, 0x40, 0x00,  // mov [cs:40h], bx
        0x2E, 0x8C, 0x06, 0x42, 0x00,  // mov [cs:42h], es
    });
    exe.code.resize(0x50, 0);
    RunResult r = m.Run(WriteExe(exe, "VECTORS.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(m.Vector(0x60).segment, 0x1234);
    EXPECT_EQ(m.Vector(0x60).offset, 0x5678);
    EXPECT_EQ(m.Read32(At(uint16_t(r.psp + 0x10), 0x40)), 0x22221111u);
}

TEST(Dos, VersionListOfListsPspAndUnknownFunctions)
{
    Machine m;
    TinyExe exe = Exiting({
        0xB4, 0x30, 0xCD, 0x21, 0x2E, 0xA3, 0x40, 0x00,  // ah=30h; [40h] = ax
        0xB4, 0x52, 0xCD, 0x21,                          // ah=52h
        0x2E, 0x89, 0x1E, 0x42, 0x00,                    // [42h] = bx
        0x2E, 0x8C, 0x06, 0x44, 0x00,                    // [44h] = es
        0xB4, 0x62, 0xCD, 0x21,                          // ah=62h
        0x2E, 0x89, 0x1E, 0x46, 0x00,                    // [46h] = bx
        0xB4, 0x99, 0xCD, 0x21, 0x2E, 0xA3, 0x48, 0x00,  // ah=99h; [48h] = ax
        0x9C, 0x58, 0x2E, 0xA3, 0x4A, 0x00,              // [4Ah] = flags
    });
    exe.code.resize(0x50, 0);
    RunResult r = m.Run(WriteExe(exe, "SERVICES.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint32_t data = At(uint16_t(r.psp + 0x10), 0x40);
    EXPECT_EQ(m.Read16(data), 0x0005);  // DOS 5.0
    uint32_t lol = At(m.Read16(data + 4), m.Read16(data + 2));
    EXPECT_EQ(m.Read16(lol - 2), m.FirstArenaSegment());
    EXPECT_EQ(m.FirstArenaSegment(), m.Arena().front().segment);
    EXPECT_EQ(m.Read16(data + 6), r.psp);
    EXPECT_EQ(m.Read16(data + 8), 1);   // invalid function
    EXPECT_TRUE(m.Read16(data + 10) & 1);
    ASSERT_FALSE(m.Log().empty());
    EXPECT_NE(m.Log().back().find("99h"), std::string::npos);
}

TEST(Dos, InitialArenaIsDosThenOneFreeBlock)
{
    Machine m;
    std::vector<ArenaEntry> a = m.Arena();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].kind, 'M');
    EXPECT_EQ(a[0].owner, 0x0008);
    EXPECT_EQ(a[1].segment, a[0].segment + a[0].size + 1);
    EXPECT_EQ(a[1].kind, 'Z');
    EXPECT_EQ(a[1].owner, 0);
    EXPECT_EQ(a[1].segment + a[1].size, 0x9FFF);  // the last paragraph before A000h
}

TEST(Dos, TerminateFreesProgramAndEnvironment)
{
    Machine m;
    std::vector<ArenaEntry> before = m.Arena();
    RunResult r = m.Run(WriteExe(Exiting({}), "EXIT.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    std::vector<ArenaEntry> after = m.Arena();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].segment, before[i].segment);
        EXPECT_EQ(after[i].kind, before[i].kind);
        EXPECT_EQ(after[i].owner, before[i].owner);
        EXPECT_EQ(after[i].size, before[i].size);
    }
}

struct KeepCase { uint16_t dx; uint16_t kept; };

class KeepResident : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepResident, ShrinksTheBlockAndTheNextProgramFollows)
{
    Machine m;
    TinyExe tsr = ResidentHook(0x60, {0xCF});  // 38 paragraphs: PSP, 6 of image, 16 extra
    tsr.code[11] = uint8_t(GetParam().dx);
    tsr.code[12] = uint8_t(GetParam().dx >> 8);
    RunResult r = m.Run(WriteExe(tsr, "KEEP.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    EXPECT_EQ(r.blockParagraphs, 38);
    EXPECT_EQ(r.keptParagraphs, GetParam().kept);
    EXPECT_EQ(m.Vector(0x60).segment, r.psp + 0x10);

    std::vector<ArenaEntry> a = m.Arena();
    ASSERT_EQ(a.size(), 4u);
    uint16_t env = m.Read16(At(r.psp, 0x2C));
    EXPECT_EQ(a[1].segment, env - 1);  // the environment stays
    EXPECT_EQ(a[1].owner, r.psp);
    EXPECT_EQ(a[2].segment, r.psp - 1);
    EXPECT_EQ(a[2].kind, 'M');
    EXPECT_EQ(a[2].owner, r.psp);
    EXPECT_EQ(a[2].size, GetParam().kept);
    EXPECT_EQ(a[3].segment, r.psp + GetParam().kept);  // the rest, merged with what followed
    EXPECT_EQ(a[3].kind, 'Z');
    EXPECT_EQ(a[3].owner, 0);
    EXPECT_EQ(a[3].segment + a[3].size, 0x9FFF);

    // The next program's environment and block come right after the kept block.
    RunResult next = m.Run(WriteExe(Exiting({}), "NEXT.EXE"));
    ASSERT_EQ(next.end, RunResult::End::Exited) << next.fault;
    EXPECT_EQ(m.Read16(At(next.psp, 0x2C)) - 1, r.psp + GetParam().kept);
    EXPECT_EQ(m.Read16(At(next.psp, 0x16)), m.Read16(At(r.psp, 0x16)));  // same parent
    EXPECT_EQ(m.Arena().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Dos, KeepResident, ::testing::Values(
    KeepCase{22, 22},   // PSP and image
    KeepCase{37, 37},   // all but one paragraph: the rest is a bare header
    KeepCase{2, 6},     // DOS keeps at least 6 paragraphs
    KeepCase{0x100, 38} // more than the block: the block as it is
));

TEST(Dos, TwoResidentProgramsStackUp)
{
    Machine m;
    std::string path = WriteExe(ResidentHook(0x60, {0xCF}), "TSR.EXE");
    RunResult first = m.Run(path);
    RunResult second = m.Run(path);
    ASSERT_EQ(second.end, RunResult::End::Resident) << second.fault;
    std::vector<ArenaEntry> a = m.Arena();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[2].owner, first.psp);
    EXPECT_EQ(a[3].owner, second.psp);  // second environment
    EXPECT_EQ(a[4].owner, second.psp);
    EXPECT_EQ(a[4].segment, second.psp - 1);
    EXPECT_EQ(a[5].kind, 'Z');
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, 'M');
        EXPECT_EQ(a[i + 1].segment, a[i].segment + a[i].size + 1);
    }
}

TEST(Dos, CallsGoThroughTheVectorSoHooksSeeThem)
{
    Machine m;
    RunResult tsr = m.Run(WriteExe(ResidentHook(0x21, kCountCall, true), "HOOK21.EXE"));
    ASSERT_EQ(tsr.end, RunResult::End::Resident) << tsr.fault;
    uint32_t counter = At(uint16_t(tsr.psp + 0x10), kHookData);
    EXPECT_EQ(m.Read16(counter), 1);  // its own keep-resident call
    TinyExe exe;
    exe.code = {0xB4, 0x30, 0xCD, 0x21, 0xB8, 0x07, 0x4C, 0xCD, 0x21};  // version; exit 7
    RunResult r = m.Run(WriteExe(exe, "CALLER.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(m.Read16(counter), 3);
}

// Function 4Ah asked to grow the program's own block (38 paragraphs) to
// BX, then keep-resident asking for more than any block: what is kept is
// the block as 4Ah left it.  Blocked: a block of its own follows it.
struct GrowCase { const char* name; bool blocked; uint16_t bx; bool carry; uint16_t bxAfter; uint16_t kept; };

class Grow : public ::testing::TestWithParam<GrowCase> {};

TEST_P(Grow, IntoTheFreeBlockAfterIt)
{
    const GrowCase& c = GetParam();
    Machine m;
    TinyExe exe;
    if (c.blocked)   // a block of its own right after its block first
        exe.code = {0xB4, 0x48, 0xBB, 0x01, 0x00, 0xCD, 0x21};   // mov ah, 48h; mov bx, 1; int 21h
    exe.code.insert(exe.code.end(), {
        0xB4, 0x4A, 0xBB, uint8_t(c.bx), uint8_t(c.bx >> 8),  // mov ah, 4Ah; mov bx, n
        0xCD, 0x21,                                           // int 21h (ES = PSP)
        0x2E, 0x89, 0x1E, 0x40, 0x00,                         // mov [cs:40h], bx
        0x9C, 0x58, 0x2E, 0xA3, 0x42, 0x00,                   // pushf; pop ax; mov [cs:42h], ax
        0xB8, 0x00, 0x31, 0xBA, 0xFF, 0xFF, 0xCD, 0x21,       // keep resident, DX = FFFFh
    });
    exe.code.resize(0x60, 0);   // 6 paragraphs, as the resident ones above
    RunResult r = m.Run(WriteExe(exe, "GROW.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Resident) << r.fault;
    ASSERT_EQ(r.blockParagraphs, 38);
    uint32_t data = (r.psp + 0x10) * 16u;
    EXPECT_EQ((m.Read16(data + 0x42) & 1) != 0, c.carry);
    if (c.carry && c.bxAfter) {
        EXPECT_EQ(m.Read16(data + 0x40), c.bxAfter);
    } else if (c.carry) {
        EXPECT_GT(m.Read16(data + 0x40), 38) << "the most it could grow to";
    }
    EXPECT_EQ(r.keptParagraphs, c.kept);
    std::vector<ArenaEntry> a = m.Arena();
    for (size_t i = 0; i + 1 < a.size(); ++i)
        EXPECT_EQ(a[i + 1].segment, a[i].segment + a[i].size + 1) << "the chain is broken";
    EXPECT_EQ(a.back().kind, 'Z');
}

INSTANTIATE_TEST_SUITE_P(Dos, Grow, ::testing::Values(
    GrowCase{"some", false, 200, false, 0, 200},
    GrowCase{"more_than_there_is", false, 0xFFFF, true, 0, 38},
    GrowCase{"blocked", true, 39, true, 38, 38}
), [](const ::testing::TestParamInfo<GrowCase>& i) { return std::string(i.param.name); });

// A program that takes a block and moves its stack into it: the block is
// listed, and the watch of the deepest stack use follows the stack there.
TEST(Dos, StackWatchFollowsTheStackIntoABlockTheProgramTook)
{
    Machine m;
    RunResult r = m.Run(WriteExe(Exiting({
        0xB4, 0x48,         // mov ah, 48h
        0xBB, 0x20, 0x00,   // mov bx, 20h
        0xCD, 0x21,         // int 21h
        0xFA,               // cli
        0x8E, 0xD0,         // mov ss, ax
        0xBC, 0x00, 0x02,   // mov sp, 200h     the block's top
        0xFB,               // sti
        0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50,   // push ax, eight times: 16 bytes
    }), "MOVESTK.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    ASSERT_EQ(r.allocations.size(), 1u);
    EXPECT_EQ(r.allocations[0].paragraphs, 0x20);
    EXPECT_EQ(r.stackMovedTo, r.allocations[0].segment);
    // The 16 bytes pushed and the frame of the exit call's INT 21h.
    EXPECT_EQ(r.deepestStackUse, 16u + 6u);
}
