/*
 * Builds the digits on the stack and hands each number to WriteChars in one call.
 */
#include "console_numbers.h"

#include "console.h"

void WriteDecimal(uint16_t value)
{
    char digits[5];
    uint8_t n = 0;
    // Tested at the end, so 0 still gives one digit.
    do {
        digits[4 - n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    WriteChars(digits + 5 - n, n);
}

void WriteHexWord(uint16_t value)
{
    char digits[4];
    for (uint8_t i = 0; i < 4; ++i)
        digits[i] = "0123456789ABCDEF"[(value >> (12 - 4 * i)) & 15];
    WriteChars(digits, 4);
}
