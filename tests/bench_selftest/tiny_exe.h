// Tiny MZ programs made from machine-code bytes, written to temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace selftest {

struct TinyExe {
    std::vector<uint8_t> code;          // the load image; CS = load segment
    uint16_t ip = 0;
    uint16_t ss = 0, sp = 0;            // relative to the load segment; 0:0 = after the image
    uint16_t minExtra = 0x10, maxExtra = 0x10;
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
};

// The .EXE bytes for the program.
std::string MzBytes(const TinyExe& exe);
// Writes it to a fresh file in the temporary directory and returns the path.
std::string WriteExe(const TinyExe& exe, const std::string& name);

}  // namespace selftest

namespace selftest {

// A program that points `vector` at `handler` (placed at offset 50h of its
// image, with 32 bytes of zeroed data at 30h for it) and stays resident,
// keeping its PSP and image. With `chain`, the old vector is kept at
// kHookOldVector and the handler ends with a far jump through it.
TinyExe ResidentHook(uint8_t vector, const std::vector<uint8_t>& handler, bool chain = false);
constexpr uint16_t kHookData = 0x30;
constexpr uint16_t kHookOldVector = 0x32;
constexpr uint16_t kHookHandler = 0x50;
// inc word [cs:kHookData]
const std::vector<uint8_t> kCountCall = {0x2E, 0xFF, 0x06, uint8_t(kHookData), 0x00};

// Code followed by `mov ax,4C00h; int 21h`.
TinyExe Exiting(std::vector<uint8_t> code);

}  // namespace selftest
