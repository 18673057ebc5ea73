// DOS services through INT 21h.
#pragma once

#include "pc.h"

void SaveVector(uint8_t vector, FarPointer& saved);        // 35h
static inline FarPointer GetVector(uint8_t vector)
{
    FarPointer found;
    SaveVector(vector, found);
    return found;
}
void SetVector(uint8_t vector, FarPointer handler);        // 25h
[[noreturn]] void KeepResident(uint8_t code, uint16_t paragraphs);  // 31h
FarPointer GetListOfLists();                               // 52h
[[noreturn]] void DosExit(uint8_t code);                   // 4Ch

struct WriteResult {
    uint16_t error;    // DOS error code, 0 when DOS took the call
    uint16_t written;  // bytes written
};
WriteResult DosWrite(uint16_t handle, const char* data, uint16_t length);  // 40h
