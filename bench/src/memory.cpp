// Guest memory: typed little-endian accessors and the write watch.
#include "impl.h"

namespace bench {

uint8_t Machine::Impl::R8(uint32_t a) const
{
    uint8_t v = 0;
    if (a < layout::kMemorySize)
        uc_mem_read(uc, a, &v, 1);
    return v;
}

uint16_t Machine::Impl::R16(uint32_t a) const
{
    return uint16_t(R8(a) | R8(a + 1) << 8);
}

uint32_t Machine::Impl::R32(uint32_t a) const
{
    return R16(a) | uint32_t(R16(a + 2)) << 16;
}

std::string Machine::Impl::RBytes(uint32_t a, size_t n) const
{
    if (a >= layout::kMemorySize)
        return {};
    if (n > layout::kMemorySize - a)
        n = layout::kMemorySize - a;
    std::string s(n, '\0');
    if (n)
        uc_mem_read(uc, a, &s[0], n);
    return s;
}

void Machine::Impl::W8(uint32_t a, uint8_t v)
{
    WBytes(a, &v, 1);
}

void Machine::Impl::W16(uint32_t a, uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    WBytes(a, b, 2);
}

void Machine::Impl::WBytes(uint32_t a, const void* p, size_t n)
{
    if (a >= layout::kMemorySize || n == 0)
        return;
    if (n > layout::kMemorySize - a)
        n = layout::kMemorySize - a;
    uc_mem_write(uc, a, p, n);
    if (phase != Phase::Idle)
        OnWrite(a, int(n));
}

// Keeps the watched writes as merged [begin, end) ranges. Most writes extend
// or repeat a range already there, so that case is checked first.
void Machine::Impl::NoteWrite(uint32_t a, uint32_t n)
{
    uint32_t end = a + n;
    writesDirty = true;
    auto it = writeMap.upper_bound(a);
    if (it != writeMap.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= a) {
            if (prev->second >= end)
                return;
            prev->second = end;
            it = prev;
        } else {
            it = writeMap.emplace(a, end).first;
        }
    } else {
        it = writeMap.emplace(a, end).first;
    }
    // Swallow following ranges that now touch this one.
    auto next = std::next(it);
    while (next != writeMap.end() && next->first <= it->second) {
        if (next->second > it->second)
            it->second = next->second;
        next = writeMap.erase(next);
    }
}

}  // namespace bench
