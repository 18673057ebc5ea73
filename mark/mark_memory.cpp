#include "mark_memory.h"

// Two-byte alignment: the compiler would align so large an object to 32
// bytes and leave a gap that stays resident.
__attribute__((aligned(2))) MarkMemory Mark;
