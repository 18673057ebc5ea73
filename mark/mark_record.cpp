#include "mark_record.h"

#include "pc.h"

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
    return (uint32_t)(segment - psp) * 16 + offset;
}

MarkReading ReadMark(const ChainBlock& block, MarkRecord& record)
{
    if (!HoldsOwnersPsp(block))
        return MarkReading::NotAMark;
    uint16_t psp = block.owner;
    ReadFarBytes(psp, MarkRecordOffset, &record, sizeof record);
    for (uint8_t i = 0; i < sizeof record.signature; ++i)
        if (record.signature[i] != MarkSignature[i])
            return MarkReading::NotAMark;
    uint32_t blockBytes = (uint32_t)block.size * 16;
    uint32_t vectors = FromPsp(psp, record.dataSegment, record.vectorsOffset);
    uint32_t programs = FromPsp(psp, record.dataSegment, record.programsOffset);
    uint32_t id = FromPsp(psp, record.dataSegment, 0);
    if (record.self != psp || record.programCount > MarkProgramCapacity ||
        vectors > blockBytes || blockBytes - vectors < 1024 ||
        programs > blockBytes || blockBytes - programs < record.programCount * 2u ||
        id > blockBytes || blockBytes - id < sizeof MarkId - 1)
        return MarkReading::Damaged;
    set_fs(record.dataSegment);
    for (uint8_t i = 0; i < sizeof MarkId - 1; ++i)
        if (rdfs8(i) != (uint8_t)MarkId[i])
            return MarkReading::Damaged;
    return MarkReading::Mark;
}

uint16_t MarkedProgram(const MarkRecord& record, uint16_t i)
{
    return ReadFar16(record.dataSegment, record.programsOffset + i * 2);
}
