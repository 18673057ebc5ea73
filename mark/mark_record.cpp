#include "mark_record.h"

#include "pc.h"

#include <stddef.h>

const char MarkSignature[8] = {'R', 'E', 'S', 'U', 'M', 'A', 'R', 'K'};

static const char MarkId[] = "\x04MARK";   // length-prefixed

static void ReadFarBytes(uint16_t segment, uint16_t offset, void* to, uint16_t n)
{
    uint8_t* p = (uint8_t*)to;
    set_fs(segment);
    for (uint16_t i = 0; i < n; ++i)
        p[i] = rdfs8(offset + i);
}

// Byte offset from the PSP of segment:offset, or a value past any block
// when the segment lies below the PSP.
static uint32_t FromPsp(uint16_t psp, uint16_t segment, uint16_t offset)
{
    if (segment < psp)
        return 0xFFFFFFFFu;
    // PSP 1000h and address 1010h:0020h give 10h * 16 + 20h = 120h.
    return (uint32_t)(segment - psp) * 16 + offset;
}

// The `n` bytes at `at` bytes from the PSP lie inside a block of `blockBytes`.
static bool Inside(uint32_t at, uint32_t n, uint32_t blockBytes)
{
    // Subtracting after the first test can't wrap, while at + n could for the FFFFFFFFh of
    // FromPsp.
    return at <= blockBytes && blockBytes - at >= n;
}

static bool HoldsMarkId(const MarkRecord& record, uint16_t psp, uint32_t blockBytes)
{
    if (!Inside(FromPsp(psp, record.dataSegment, 0), sizeof MarkId - 1, blockBytes))
        return false;
    set_fs(record.dataSegment);
    for (uint8_t i = 0; i < sizeof MarkId - 1; ++i)
        if (rdfs8(i) != (uint8_t)MarkId[i])
            return false;
    return true;
}

MarkReading ReadMark(const ChainBlock& block, MarkRecord& record)
{
    if (!HoldsOwnersPsp(block)) {
        // A header whose owner was overwritten: the signature and a record
        // that names the PSP right after the header still tell the mark
        // (RELEASE wipes the signature of a mark it frees).
        uint16_t psp = (uint16_t)(block.segment + 1);
        ReadFarBytes(psp, MarkRecordOffset, &record, sizeof record);
        for (uint8_t i = 0; i < sizeof record.signature; ++i)
            if (record.signature[i] != MarkSignature[i])
                return MarkReading::NotAMark;
        return record.self == psp ? MarkReading::Damaged : MarkReading::NotAMark;
    }
    uint16_t psp = block.owner;
    ReadFarBytes(psp, MarkRecordOffset, &record, sizeof record);
    uint32_t blockBytes = (uint32_t)block.size * 16;
    bool signature = true;
    for (uint8_t i = 0; i < sizeof record.signature; ++i)
        signature &= record.signature[i] == MarkSignature[i];
    bool self = record.self == psp, id = self && HoldsMarkId(record, psp, blockBytes);
    if (!signature)
        return id ? MarkReading::Damaged : MarkReading::NotAMark;
    if (!id || record.blockCount > MarkBlockCapacity || record.pointerBytes > MarkPointerBytes ||
        !Inside(FromPsp(psp, record.dataSegment, record.vectorsOffset), 1024, blockBytes) ||
        !Inside(FromPsp(psp, record.dataSegment, record.blocksOffset),
                (uint32_t)record.blockCount * sizeof(MarkedBlock), blockBytes) ||
        !Inside(FromPsp(psp, record.dataSegment, record.pointersOffset), record.pointerBytes,
                blockBytes) ||
        MarkCheck(record) != record.check)
        return MarkReading::Damaged;
    return MarkReading::Mark;
}

// Carried from one CrcBytes call to the next, so that separate pieces make one CRC; MarkCheck
// restarts it.
static uint16_t Crc;

static void CrcBytes(const uint8_t* p, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i) {
        // The byte enters at the top; each 1 bit shifted out there folds in the polynomial 1021h.
        Crc ^= (uint16_t)(p[i] << 8);
        for (uint8_t k = 0; k < 8; ++k)
            Crc = (uint16_t)(Crc & 0x8000 ? (Crc << 1) ^ 0x1021 : Crc << 1);
    }
}

static void CrcFar(uint16_t segment, uint16_t offset, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t b = ReadFar8(segment, offset + i);
        CrcBytes(&b, 1);
    }
}

uint16_t MarkCheck(const MarkRecord& record)
{
    Crc = 0xFFFF;
    CrcBytes((const uint8_t*)&record, offsetof(MarkRecord, check));
    CrcFar(record.dataSegment, record.vectorsOffset, 1024);
    CrcFar(record.dataSegment, record.blocksOffset, record.blockCount * sizeof(MarkedBlock));
    CrcFar(record.dataSegment, record.pointersOffset, record.pointerBytes);
    return Crc;
}

bool SameBlockName(const char* a, const char* b)
{
    for (uint8_t i = 0; i < BlockNameBytes; ++i) {
        if (a[i] != b[i])
            return false;
        // Both names end here, as the bytes were just found equal.
        if (!a[i])
            break;
    }
    return true;
}

// The chain lies in rising order (ReadChain): the block that may hold the
// address is the last one that starts at or below it.  MARK asks this for
// every place in DOS's data, so a search, not a walk.
uint16_t BlockHolding(const ChainBlock* blocks, uint16_t count, FarPointer p)
{
    uint32_t at = (uint32_t)p.segment * 16 + p.offset;
    uint16_t low = 0, high = count;   // blocks[low..high) may start at or below it
    while (high - low > 1) {
        uint16_t middle = (uint16_t)((low + high) / 2);
        if ((uint32_t)blocks[middle].segment * 16 <= at)
            low = middle;
        else
            high = middle;
    }
    if (!count)
        return NoBlock;
    uint32_t from = (uint32_t)blocks[low].segment * 16;
    if (at >= from && at < from + ((uint32_t)blocks[low].size + 1) * 16)
        return low;
    return NoBlock;
}
