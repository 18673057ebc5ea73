// Where a handler passes control on: the far jumps and far calls among its
// first instructions, direct (EAh, 9Ah) or through a pointer in its own
// segment (CS: FFh /5 and /3 with a 16-bit displacement), following the
// short and near jumps and both ways of a conditional one.  A handler that
// an on/off switch unhooks and hooks again with the same value chains on
// through such a pointer.  Instructions it does not know end the walk:
// what lies behind them stays unseen.
#pragma once

#include "pc.h"

// Calls `reached` for each far target found from `entry` on; stops at the
// first one for which it returns true, and returns true then.
bool HandlerReaches(FarPointer entry, bool (*reached)(FarPointer target));
