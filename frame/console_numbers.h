// Numbers in console text.
#pragma once

#include <stdint.h>

void WriteDecimal(uint16_t value);
// Four upper-case hexadecimal digits, as segments are usually shown.
void WriteHexWord(uint16_t value);
