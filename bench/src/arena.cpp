// The DOS memory arena: one-paragraph headers ('M', or 'Z' for the last
// block; owner PSP or 0 when free; size in paragraphs) kept as real bytes in
// guest memory, walked and split the way DOS does.
#include "impl.h"

namespace bench {

using namespace layout;

namespace {
constexpr int kWalkGuard = 4096;
bool ValidKind(char k) { return k == 'M' || k == 'Z'; }
}  // namespace

Machine::Impl::Block Machine::Impl::ReadBlock(uint16_t seg) const
{
    uint32_t a = Linear(seg, 0);
    return {seg, char(R8(a)), R16(a + 1), R16(a + 3)};
}

void Machine::Impl::WriteBlock(const Block& b)
{
    uint32_t a = Linear(b.seg, 0);
    W8(a, uint8_t(b.kind));
    W16(a + 1, b.owner);
    W16(a + 3, b.size);
}

std::vector<Machine::Impl::Block> Machine::Impl::Walk(uint16_t from) const
{
    std::vector<Block> chain;
    uint32_t seg = from;
    for (int guard = 0; guard < kWalkGuard && seg < 0x10000; ++guard) {
        Block b = ReadBlock(uint16_t(seg));
        if (!ValidKind(b.kind))
            break;
        chain.push_back(b);
        if (b.kind == 'Z')
            break;
        seg += b.size + 1u;
    }
    return chain;
}

void Machine::Impl::InstallArena()
{
    // List of lists, with the first arena segment just in front of it.
    uint32_t lol = Linear(kDosSegment, kLolOffset);
    W16(lol - 2, kFirstArena);
    for (int i = 0; i < 0x0C; i += 2)
        W16(lol + i, 0xFFFF);       // DPB, SFT, CLOCK$, CON: not modelled
    W16(lol + 0x10, 512);           // largest sector size
    W8(lol + 0x20, 1);              // block devices
    W8(lol + 0x21, 5);              // LASTDRIVE=E
    // The NUL device header heads the driver chain; CON, in DOS's data
    // too, ends it.
    W16(lol + 0x22, kModelConDevice);
    W16(lol + 0x24, kDosSegment);
    W16(lol + 0x26, 0x8004);        // character device, NUL
    WBytes(lol + 0x2C, "NUL     ", 8);
    uint32_t con = Linear(kDosSegment, kModelConDevice);
    W16(con, 0xFFFF);
    W16(con + 2, 0xFFFF);
    W16(con + 4, 0x8013);           // character device, standard input and output
    WBytes(con + 10, "CON     ", 8);
    // An entry table as SHARE finds it in DOS's data: each entry leads to
    // DOS's own "nothing to do" routine until SHARE points it at itself.
    for (uint16_t i = 0; i < kModelShareEntries; ++i) {
        W16(Linear(kDosSegment, kModelShareTable + 4 * i), kIretStub);
        W16(Linear(kDosSegment, kModelShareTable + 4 * i + 2), kBiosSegment);
    }
    W8(lol + 0x43, 3);              // boot drive C:
    W8(lol + 0x63, 0);              // upper memory not linked
    W16(lol + 0x66, opt.upperMemory ? kUmbGap : 0xFFFF);  // first upper block

    // The shell's PSP: what a program's parent field points to.
    uint32_t shell = Linear(kShellPsp, 0);
    W8(shell, 0xCD);
    W8(shell + 1, 0x20);
    W16(shell + 2, kConventionalEnd);
    W16(shell + 0x16, kShellPsp);

    // DOS's own block, holding the foreground context: an idle `jmp $`
    // and the stack an interrupt finds.
    WriteBlock({kFirstArena, 'M', 0x0008, kDosBlockParas});
    W8(Linear(kForegroundCs, kForegroundIp), 0xEB);
    W8(Linear(kForegroundCs, kForegroundIp + 1), 0xFE);

    uint16_t free = kFirstArena + kDosBlockParas + 1;
    if (!opt.upperMemory) {
        WriteBlock({free, 'Z', 0, uint16_t(kConventionalEnd - free - 1)});
        return;
    }
    // DOS 5 with upper memory: the conventional chain ends at 9FFEh, a
    // DOS-owned block at 9FFFh spans the adapter area up to the first
    // upper block, and the last conventional block says 'M' only while the
    // upper part is linked.
    WriteBlock({free, 'Z', 0, uint16_t(kUmbGap - free - 1)});
    WriteBlock({kUmbGap, 'M', 0x0008, uint16_t(kUmbStart - kUmbGap - 1)});
    WBytes(Linear(kUmbGap, 8), "SC\0\0\0\0\0\0", 8);
    WriteBlock({kUmbStart, 'Z', 0, uint16_t(kUmbEnd - kUmbStart - 1)});
}

uint16_t Machine::Impl::LargestFree(bool high) const
{
    uint16_t largest = 0;
    for (const Block& b : Walk(high ? kUmbStart : kFirstArena))
        if (b.owner == 0 && b.size > largest)
            largest = b.size;
    return largest;
}

// First fit, as DOS's default strategy does. The block found is split when
// larger: the rest becomes a free block that inherits the 'Z' mark.
uint16_t Machine::Impl::Allocate(uint16_t paras, uint16_t owner, bool high, uint16_t* largest)
{
    if (high && !opt.upperMemory)
        return 0;
    if (largest)
        *largest = LargestFree(high);
    for (Block b : Walk(high ? kUmbStart : kFirstArena)) {
        if (b.owner != 0 || b.size < paras)
            continue;
        if (b.size > paras) {
            WriteBlock({uint16_t(b.seg + paras + 1), b.kind, 0, uint16_t(b.size - paras - 1)});
            b.kind = 'M';
            b.size = paras;
        }
        b.owner = owner;
        WriteBlock(b);
        return uint16_t(b.seg + 1);
    }
    return 0;
}

void Machine::Impl::Shrink(uint16_t seg, uint16_t paras)
{
    Block b = ReadBlock(uint16_t(seg - 1));
    if (paras >= b.size)
        return;
    WriteBlock({uint16_t(seg + paras), b.kind, 0, uint16_t(b.size - paras - 1)});
    b.kind = 'M';
    b.size = paras;
    WriteBlock(b);
    Coalesce();
}

uint16_t Machine::Impl::Grow(uint16_t seg, uint16_t paras)
{
    Block b = ReadBlock(uint16_t(seg - 1));
    if (b.kind != 'M')
        return b.size;   // the last block: nothing follows
    Block next = ReadBlock(uint16_t(seg + b.size));
    if (!ValidKind(next.kind) || next.owner != 0)
        return b.size;
    uint32_t most = uint32_t(b.size) + next.size + 1;
    if (most < paras)
        return uint16_t(most);
    if (most > paras) {
        WriteBlock({uint16_t(seg + paras), next.kind, 0, uint16_t(most - paras - 1)});
        b.kind = 'M';
    } else {
        b.kind = next.kind;
    }
    b.size = paras;
    WriteBlock(b);
    return paras;
}

void Machine::Impl::FreeOwnedBy(uint16_t owner)
{
    for (uint16_t start : {kFirstArena, kUmbStart}) {
        if (start == kUmbStart && !opt.upperMemory)
            continue;
        for (Block b : Walk(start)) {
            if (b.owner == owner) {
                b.owner = 0;
                WriteBlock(b);
            }
        }
    }
    Coalesce();
}

// Free blocks absorb the free blocks that follow them.
void Machine::Impl::Coalesce()
{
    for (uint16_t start : {kFirstArena, kUmbStart}) {
        if (start == kUmbStart && !opt.upperMemory)
            continue;
        uint32_t seg = start;
        for (int guard = 0; guard < kWalkGuard && seg < 0x10000; ++guard) {
            Block b = ReadBlock(uint16_t(seg));
            if (b.kind != 'M')
                break;
            if (b.owner == 0) {
                Block next = ReadBlock(uint16_t(seg + b.size + 1));
                if (ValidKind(next.kind) && next.owner == 0) {
                    b.size = uint16_t(b.size + next.size + 1);
                    b.kind = next.kind;
                    WriteBlock(b);
                    continue;
                }
            }
            seg += b.size + 1u;
        }
    }
}

// The block that ends where the 9FFFh bridge starts carries the link.
void Machine::Impl::SetUmbLink(bool linked)
{
    umbLinked = linked;
    W8(Linear(kDosSegment, kLolOffset + 0x63), linked ? 1 : 0);
    uint32_t seg = kFirstArena;
    for (int guard = 0; guard < kWalkGuard && seg < kUmbGap; ++guard) {
        Block b = ReadBlock(uint16_t(seg));
        if (!ValidKind(b.kind))
            break;
        if (seg + b.size + 1u == kUmbGap) {
            b.kind = linked ? 'M' : 'Z';
            WriteBlock(b);
            return;
        }
        seg += b.size + 1u;
    }
}

}  // namespace bench
