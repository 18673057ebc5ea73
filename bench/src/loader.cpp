// Loading an MZ .EXE as DOS's EXEC does: environment block, program block,
// PSP, image with relocations applied, entry registers.
#include "impl.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace bench {

using namespace layout;

namespace {

uint16_t Word(const std::string& s, size_t at)
{
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

// "dir/hushbox.exe" -> "HUSHBOX.EXE"
std::string DosName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    for (char& c : name)
        c = char(std::toupper(uint8_t(c)));
    return name;
}

}  // namespace

bool Machine::Impl::Load(const std::string& path, const std::string& tail, bool high,
                         RunResult* result, Registers* entry)
{
    auto fail = [&](const std::string& why) {
        result->end = RunResult::End::Fault;
        result->fault = "cannot load " + path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot open the file");
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 28 || !((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M')))
        return fail("not an MZ executable");

    uint16_t lastPage = Word(file, 0x02), pages = Word(file, 0x04);
    uint16_t relocations = Word(file, 0x06), headerParas = Word(file, 0x08);
    uint16_t minExtra = Word(file, 0x0A), maxExtra = Word(file, 0x0C);
    uint16_t ss = Word(file, 0x0E), sp = Word(file, 0x10);
    uint16_t ip = Word(file, 0x14), cs = Word(file, 0x16);
    uint16_t relocTable = Word(file, 0x18);

    // Pages of 512 bytes; the last one holds lastPage bytes (0: all of it).
    size_t size = size_t(pages) * 512 - (lastPage ? 512 - lastPage : 0);
    size_t start = size_t(headerParas) * 16;
    if (pages == 0 || size > file.size() || start > size)
        return fail("header sizes do not fit the file");
    if (relocTable + size_t(relocations) * 4 > file.size())
        return fail("relocation table beyond the end of the file");
    std::string image = file.substr(start, size - start);
    uint32_t imageParas = uint32_t((image.size() + 15) / 16);

    // Environment: strings, an empty one to end them, then a count word
    // and the program's full name.
    std::string name = DosName(path);
    std::string env = std::string("PATH=C:\\") + '\0' + "COMSPEC=C:\\COMMAND.COM" + '\0' + '\0';
    env += '\x01';
    env += '\0';
    env += "C:\\" + name + '\0';
    uint16_t envParas = uint16_t((env.size() + 15) / 16);
    bool envHigh = high && LargestFree(true) >= envParas;
    uint16_t envSeg = Allocate(envParas, 0x0008, envHigh, nullptr);
    if (!envSeg)
        return fail("not enough memory for the environment");

    // The program block: PSP, image, then the extra the header asks for;
    // with a range DOS gives as much of it as the largest block allows.
    uint16_t largest = LargestFree(high);
    uint32_t need = 16 + imageParas;
    uint32_t extra = minExtra;
    if (minExtra != maxExtra) {
        uint32_t room = largest > need ? largest - need : 0;
        extra = std::max<uint32_t>(minExtra, std::min<uint32_t>(maxExtra, room));
    }
    uint32_t paras = need + extra;
    uint16_t psp = paras <= 0xFFFF ? Allocate(uint16_t(paras), 0x0008, high, nullptr) : 0;
    if (!psp) {
        Block e = ReadBlock(uint16_t(envSeg - 1));
        e.owner = 0;
        WriteBlock(e);
        Coalesce();
        return fail("not enough memory (" + std::to_string(paras) + " paragraphs wanted, " +
                    std::to_string(largest) + " free)");
    }
    for (uint16_t seg : {envSeg, psp}) {
        Block b = ReadBlock(uint16_t(seg - 1));
        b.owner = psp;
        WriteBlock(b);
    }
    // DOS 4 and later keep the owner's name in bytes 8-15 of its block header.
    std::string shortName = name.substr(0, std::min<size_t>(name.find('.'), 8));
    shortName.resize(8, '\0');
    WBytes(Linear(uint16_t(psp - 1), 8), shortName.data(), 8);
    WBytes(Linear(envSeg, 0), env.data(), env.size());

    // The image at PSP+10h, segment fixups added to the load segment.
    uint16_t load = uint16_t(psp + 0x10);
    WBytes(Linear(load, 0), image.data(), image.size());
    for (uint16_t i = 0; i < relocations; ++i) {
        uint16_t offset = Word(file, relocTable + i * 4u);
        uint16_t segment = Word(file, relocTable + i * 4u + 2);
        uint32_t at = Linear(uint16_t(load + segment), offset);
        W16(at, uint16_t(R16(at) + load));
    }

    // The PSP, field by field.
    uint32_t p = Linear(psp, 0);
    std::string zero(256, '\0');
    WBytes(p, zero.data(), zero.size());
    W8(p + 0x00, 0xCD);                        // 00h: int 20h
    W8(p + 0x01, 0x20);
    W16(p + 0x02, uint16_t(psp + paras));      // 02h: segment just past the block
    const uint8_t cpm[] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
    WBytes(p + 0x05, cpm, sizeof cpm);         // 05h: CP/M-style far call into DOS
    for (int v = 0; v < 3; ++v)                // 0Ah, 0Eh, 12h: INT 22h/23h/24h as found
        WBytes(p + 0x0A + v * 4u, RBytes((0x22 + v) * 4u, 4).data(), 4);
    W16(p + 0x16, currentPsp);                 // 16h: parent PSP
    const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    WBytes(p + 0x18, handles, sizeof handles); // 18h: job file table (CON, CON, CON, AUX, PRN)
    W16(p + 0x2C, envSeg);                     // 2Ch: environment segment
    W16(p + 0x32, 20);                         // 32h: handle table size
    W16(p + 0x34, 0x0018);                     // 34h: handle table pointer
    W16(p + 0x36, psp);
    W16(p + 0x38, 0xFFFF);                     // 38h: previous PSP (none)
    W16(p + 0x3A, 0xFFFF);
    W16(p + 0x40, 0x0005);                     // 40h: DOS version to return, 5.0
    const uint8_t dosCall[] = {0xCD, 0x21, 0xCB};
    WBytes(p + 0x50, dosCall, sizeof dosCall); // 50h: int 21h; retf
    std::string blankFcb(11, ' ');
    WBytes(p + 0x5D, blankFcb.data(), 11);     // 5Ch: first FCB, drive 0, blank name
    WBytes(p + 0x6D, blankFcb.data(), 11);     // 6Ch: second FCB
    // 80h: command tail, length byte then the characters and a CR; a full
    // 127-character tail leaves no room for the CR inside the PSP.
    std::string t = tail.substr(0, 127);
    W8(p + 0x80, uint8_t(t.size()));
    WBytes(p + 0x81, t.data(), t.size());
    if (t.size() < 127)
        W8(p + 0x81 + uint32_t(t.size()), 0x0D);

    uc_ctl_remove_cache(uc, uint64_t(Linear(uint16_t(psp - 1), 0)),
                        uint64_t(Linear(psp, 0)) + paras * 16ull);

    result->psp = psp;
    result->blockParagraphs = uint16_t(paras);
    result->largestBlockParagraphs = uint16_t(paras);
    result->environment = envSeg;
    result->environmentParagraphs = uint16_t(envParas);
    currentPsp = psp;

    *entry = Registers{};
    entry->eax = 0;  // both FCB drives valid
    entry->ecx = 0x00FF;
    entry->edx = psp;
    entry->esi = ip;
    entry->edi = sp;
    entry->ebp = 0x091C;
    entry->ds = entry->es = psp;
    entry->fs = entry->gs = 0;
    entry->ss = uint16_t(load + ss);
    entry->esp = sp;
    entry->cs = uint16_t(load + cs);
    entry->eip = ip;
    entry->flags = 0x0202;
    return true;
}

}  // namespace bench
