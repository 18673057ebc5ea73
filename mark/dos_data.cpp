#include "dos_data.h"

#include "dos.h"

DosDataSpan FindDosData()
{
    FarPointer lists = GetListOfLists();
    uint16_t firstBlock = ReadFar16(lists.segment, lists.offset - 2);
    uint32_t end = 0x10000;
    if (firstBlock > lists.segment && (uint32_t)(firstBlock - lists.segment) * 16 < end)
        end = (uint32_t)(firstBlock - lists.segment) * 16;
    uint16_t last = end >= (uint32_t)lists.offset + 4 ? (uint16_t)(end - 4) : lists.offset;
    return DosDataSpan{lists.segment, lists.offset, last};
}

bool NoPointer(FarPointer p)
{
    if (p.offset == 0xFFFF && p.segment == 0xFFFF)
        return true;
    return (uint32_t)p.segment * 16 + p.offset < 0x500;
}
