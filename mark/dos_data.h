// DOS's own data, where programs such as SHARE and FASTOPEN hook DOS from
// inside (entry tables and entry pointers), not through vectors: from the
// list of lists to the end of DOS's data segment, or to the first memory
// block when that comes sooner.  MARK lists the places there that hold a
// far pointer into memory in use; RELEASE looks at those places again.
#pragma once

#include <stdint.h>

#include "pc.h"

struct DosDataSpan {
    uint16_t segment;   // of the list of lists
    uint16_t from;      // its offset
    uint16_t last;      // the last offset at which a far pointer fits
};

DosDataSpan FindDosData();

// The far pointer stored at segment:offset.
static inline FarPointer FarPointerAt(uint16_t segment, uint16_t offset)
{
    return FarPointer{ReadFar16(segment, offset), ReadFar16(segment, offset + 2)};
}

// A value that stands for no pointer: 0000:0000 and FFFF:FFFF (the end of
// the device chain, and the usual "none" in DOS's tables), and anything
// in the interrupt table and the BIOS's data below 0500h.
bool NoPointer(FarPointer p);

// The list of places is kept short: in rising order, each place as the
// distance from the one before (from offset 0 for the first) in one byte,
// 1 to 255, or as a 0 byte followed by the offset itself in two.
enum : uint8_t { PlaceEscape = 0 };

// The NUL device header, first of the device driver chain, at 22h in the
// list of lists (DOS 3.1 and later); each header starts with the far
// pointer to the next, whose offset is FFFFh at the end.
enum : uint16_t { NulDeviceOffset = 0x22, DeviceLimit = 128 };
