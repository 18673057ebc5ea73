// The interrupt vector table as a whole (vector_table.S).
#pragma once

#include "pc.h"

enum : uint16_t { VectorCount = 256 };

// Copies all 256 vectors into `table`, with interrupts disabled for the copy
// so that no handler changes one halfway.
extern "C" void SaveVectorTable(FarPointer* table);

// Writes the 256 vectors at segment:offset into the table, all but 22h to
// 24h: those are the running program's own (DOS keeps them in its PSP and
// sets them back when it ends).  Interrupts stay disabled from the first
// vector written to the last, so an interrupt sees either the old table or
// the new one, never a mixture; the interrupt flag is then as it was.
extern "C" void RestoreVectorTable(uint16_t segment, uint16_t offset);
