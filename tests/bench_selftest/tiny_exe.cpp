#include "tiny_exe.h"

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace selftest {

namespace {
void Put16(std::string& s, size_t at, uint16_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}
}  // namespace

std::string MzBytes(const TinyExe& exe)
{
    // Header: 28 bytes, the relocation table, padded to whole paragraphs.
    size_t headerBytes = 0x1C + exe.relocations.size() * 4;
    uint16_t headerParas = uint16_t((headerBytes + 15) / 16);
    std::string file(headerParas * 16u, '\0');
    file += std::string(exe.code.begin(), exe.code.end());
    size_t total = file.size();
    uint16_t imageParas = uint16_t((exe.code.size() + 15) / 16);
    file[0] = 'M';
    file[1] = 'Z';
    Put16(file, 0x02, uint16_t(total % 512));
    Put16(file, 0x04, uint16_t((total + 511) / 512));
    Put16(file, 0x06, uint16_t(exe.relocations.size()));
    Put16(file, 0x08, headerParas);
    Put16(file, 0x0A, exe.minExtra);
    Put16(file, 0x0C, exe.maxExtra);
    bool defaultStack = exe.ss == 0 && exe.sp == 0;
    Put16(file, 0x0E, defaultStack ? imageParas : exe.ss);
    Put16(file, 0x10, defaultStack ? uint16_t(exe.minExtra * 16) : exe.sp);
    Put16(file, 0x14, exe.ip);
    Put16(file, 0x16, 0);
    Put16(file, 0x18, 0x1C);
    for (size_t i = 0; i < exe.relocations.size(); ++i) {
        Put16(file, 0x1C + i * 4, exe.relocations[i].first);
        Put16(file, 0x1E + i * 4, exe.relocations[i].second);
    }
    return file;
}

std::string WriteExe(const TinyExe& exe, const std::string& name)
{
    // One folder per test process; DOS sees only the file's own name.
    std::string dir = "/tmp/bench_selftest." + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << MzBytes(exe);
    return path;
}

}  // namespace selftest

namespace selftest {

TinyExe ResidentHook(uint8_t vector, const std::vector<uint8_t>& handler, bool chain)
{
    TinyExe exe;
    exe.code.assign(kHookHandler, 0x90);
    std::vector<uint8_t> code = handler;
    if (chain)
        code.insert(code.end(), {0x2E, 0xFF, 0x2E, uint8_t(kHookOldVector), 0x00});
    uint16_t keep = uint16_t(16 + (kHookHandler + code.size() + 15) / 16);
    const uint8_t start[] = {
        0x0E, 0x1F,                                             // push cs; pop ds
        0xBA, uint8_t(kHookHandler), 0x00,                      // mov dx, handler
        0xB8, vector, 0x25,                                     // mov ax, 25xxh
        0xCD, 0x21,                                             // int 21h
        0xBA, uint8_t(keep), uint8_t(keep >> 8),                // mov dx, keep
        0xB8, 0x00, 0x31,                                       // mov ax, 3100h
        0xCD, 0x21,                                             // int 21h
    };
    std::copy(std::begin(start), std::end(start), exe.code.begin());
    if (chain) {
        // The old vector first: 35h, then ES:BX kept for the far jump.
        const uint8_t keepOld[] = {
            0xB8, vector, 0x35, 0xCD, 0x21,                          // mov ax, 35xxh; int 21h
            0x2E, 0x89, 0x1E, uint8_t(kHookOldVector), 0x00,         // mov [cs:old], bx
            0x2E, 0x8C, 0x06, uint8_t(kHookOldVector + 2), 0x00,     // mov [cs:old+2], es
        };
        exe.code.insert(exe.code.begin(), std::begin(keepOld), std::end(keepOld));
        exe.code.resize(kHookHandler);
    }
    std::fill(exe.code.begin() + kHookData, exe.code.begin() + kHookHandler, 0);
    exe.code.insert(exe.code.end(), code.begin(), code.end());
    return exe;
}

TinyExe Exiting(std::vector<uint8_t> code)
{
    TinyExe exe;
    code.insert(code.end(), {0xB8, 0x00, 0x4C, 0xCD, 0x21});
    exe.code = code;
    return exe;
}

}  // namespace selftest
