// What a mark keeps resident, besides its IdString: the vector table as it
// was, the blocks that were in use, and the places in DOS's data that held
// a pointer into memory in use.  One object, and the last one of the
// resident part (its file is the last resident one); the two lists lie one
// after the other in `lists`, so that the mark keeps only what it filled.
#pragma once

#include "mark_record.h"
#include "pc.h"

struct MarkMemory {
    FarPointer vectors[256];
    uint8_t lists[MarkBlockCapacity * sizeof(MarkedBlock) + MarkPointerBytes];
};

extern MarkMemory Mark;
