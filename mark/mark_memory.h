// What a mark keeps resident, besides its IdString: the vector table as it
// was and the blocks that were in use.  One object, and the last one of
// the resident part (its file is the last resident one), so that the mark
// can keep only the part of the list it filled.
#pragma once

#include "mark_record.h"
#include "pc.h"

struct MarkMemory {
    FarPointer vectors[256];
    MarkedBlock blocks[MarkBlockCapacity];
};

extern MarkMemory Mark;
