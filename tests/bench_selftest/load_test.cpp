// Loading an .EXE: the blocks DOS gives it, the PSP, the entry registers.
#include "tiny_exe.h"

#include "bench/machine.h"

#include <gtest/gtest.h>

using bench::Machine;
using bench::RunResult;
using namespace selftest;

namespace {

// Stores DS, ES, SS, SP, CS and FLAGS at entry into its image at 40h.
TinyExe EntryRecorder()
{
    TinyExe exe;
    exe.code = {
        0x2E, 0x8C, 0x1E, 0x40, 0x00,  // mov [cs:40h], ds
        0x2E, 0x8C, 0x06, 0x42, 0x00,  // mov [cs:42h], es
        0x2E, 0x8C, 0x16, 0x44, 0x00,  // mov [cs:44h], ss
        0x2E, 0x89, 0x26, 0x46, 0x00,  // mov [cs:46h], sp
        0x2E, 0x8C, 0x0E, 0x48, 0x00,  // mov [cs:48h], cs
        0x9C, 0x58,                    // pushf; pop ax
        0x2E, 0xA3, 0x4A, 0x00,        // mov [cs:4Ah], ax
        0xB8, 0x00, 0x4C, 0xCD, 0x21,  // mov ax,4C00h; int 21h
    };
    exe.code.resize(0x50, 0x90);
    return exe;
}

uint32_t At(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

}  // namespace

TEST(Load, ExitCodeComesBack)
{
    Machine m;
    TinyExe exe;
    exe.code = {0xB8, 0x03, 0x4C, 0xCD, 0x21};  // mov ax,4C03h; int 21h
    RunResult r = m.Run(WriteExe(exe, "EXIT3.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.instructions, 3u);  // the two, then the DOS stand-in's int
}

TEST(Load, EntryRegistersFollowTheHeader)
{
    Machine m;
    TinyExe exe = EntryRecorder();
    exe.ss = 5;
    exe.sp = 0xF0;
    RunResult r = m.Run(WriteExe(exe, "ENTRY.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint16_t load = uint16_t(r.psp + 0x10);
    EXPECT_EQ(m.Read16(At(load, 0x40)), r.psp);       // DS
    EXPECT_EQ(m.Read16(At(load, 0x42)), r.psp);       // ES
    EXPECT_EQ(m.Read16(At(load, 0x44)), load + 5);    // SS
    EXPECT_EQ(m.Read16(At(load, 0x46)), 0xF0);        // SP
    EXPECT_EQ(m.Read16(At(load, 0x48)), load);        // CS
    EXPECT_TRUE(m.Read16(At(load, 0x4A)) & 0x0200);   // IF
    EXPECT_EQ(r.deepestStackUse, 6u);                 // the frame of its int 21h
}

TEST(Load, PspAndEnvironment)
{
    Machine m;
    RunResult r = m.Run(WriteExe(EntryRecorder(), "entry.exe"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint32_t psp = At(r.psp, 0);
    EXPECT_EQ(m.Read16(psp), 0x20CD);                                  // int 20h
    EXPECT_EQ(m.Read16(psp + 2), r.psp + r.blockParagraphs);           // end of block
    EXPECT_EQ(m.ReadBytes(psp + 0x50, 3), std::string("\xCD\x21\xCB"));
    uint16_t env = m.Read16(psp + 0x2C);
    const char kEnv[] = "PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\ENTRY.EXE";
    std::string expected(kEnv, sizeof kEnv);  // with the final NUL
    EXPECT_EQ(m.ReadBytes(At(env, 0), expected.size()), expected);
    // DOS names the owner in its block header.
    EXPECT_EQ(m.ReadBytes(At(uint16_t(r.psp - 1), 8), 8), std::string("ENTRY\0\0\0", 8));
}

TEST(Load, RelocationsAddTheLoadSegment)
{
    Machine m;
    TinyExe exe = Exiting({
        0xB8, 0x00, 0x00,        // mov ax, seg 0 (fixed up)
        0x2E, 0xA3, 0x10, 0x00,  // mov [cs:10h], ax
    });
    exe.code.resize(0x14, 0x90);
    exe.code[0x12] = 0x03;       // a far pointer's segment 3, fixed up too
    exe.code[0x13] = 0x00;
    exe.relocations = {{1, 0}, {2, 1}};
    RunResult r = m.Run(WriteExe(exe, "RELOC.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint16_t load = uint16_t(r.psp + 0x10);
    EXPECT_EQ(m.Read16(At(load, 0x10)), load);
    EXPECT_EQ(m.Read16(At(load, 0x12)), load + 3);
}

struct BlockCase { uint16_t min, max; int expected; };  // -1: up to 9FFFh

class BlockSize : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSize, IsPspImageAndExtra)
{
    Machine m;
    TinyExe exe = EntryRecorder();  // 5 paragraphs of image
    exe.minExtra = GetParam().min;
    exe.maxExtra = GetParam().max;
    exe.ss = 5;
    exe.sp = 0x10;
    RunResult r = m.Run(WriteExe(exe, "BLOCK.EXE"));
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    int expected = GetParam().expected < 0 ? 0xA000 - r.psp : GetParam().expected;
    EXPECT_EQ(r.blockParagraphs, expected);
}

INSTANTIATE_TEST_SUITE_P(Load, BlockSize, ::testing::Values(
    BlockCase{0x10, 0x10, 16 + 5 + 0x10},
    BlockCase{0, 0, 16 + 5},
    BlockCase{0x10, 0x40, 16 + 5 + 0x40},
    BlockCase{0x10, 0xFFFF, -1}));

struct TailCase { std::string tail; std::string stored; bool cr; };

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, LengthBytesAndCarriageReturn)
{
    Machine m;
    RunResult r = m.Run(WriteExe(EntryRecorder(), "TAIL.EXE"), GetParam().tail);
    ASSERT_EQ(r.end, RunResult::End::Exited) << r.fault;
    uint32_t psp = At(r.psp, 0);
    const std::string& stored = GetParam().stored;
    EXPECT_EQ(m.Read8(psp + 0x80), stored.size());
    EXPECT_EQ(m.ReadBytes(psp + 0x81, stored.size()), stored);
    if (GetParam().cr) {
        EXPECT_EQ(m.Read8(psp + 0x81 + uint32_t(stored.size())), 0x0D);
    }
    EXPECT_EQ(m.Read8(psp + 0x100), 0x2E);  // the image starts intact
}

INSTANTIATE_TEST_SUITE_P(Load, CommandTail, ::testing::Values(
    TailCase{"", "", true},
    TailCase{" /d 20", " /d 20", true},
    TailCase{std::string(" \x00\xFF\x0D x", 6), std::string(" \x00\xFF\x0D x", 6), true},
    TailCase{std::string(127, 'a'), std::string(127, 'a'), false},
    TailCase{std::string(200, 'b'), std::string(127, 'b'), false}));

TEST(Load, MissingOrBrokenFilesAreFaults)
{
    Machine m;
    RunResult missing = m.Run("/nonexistent/NOPE.EXE");
    EXPECT_EQ(missing.end, RunResult::End::Fault);
    EXPECT_NE(missing.fault.find("cannot open"), std::string::npos);
    std::string bad = MzBytes(EntryRecorder());
    bad[4] = char(0x40);  // 64 pages: far more than the file holds
    std::string path = WriteExe(EntryRecorder(), "BAD.EXE");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bad.data(), 1, bad.size(), f);
    std::fclose(f);
    EXPECT_EQ(m.Run(path).end, RunResult::End::Fault);
    EXPECT_EQ(m.Arena().size(), 2u);  // nothing left allocated
}
