// Length-prefixed texts of up to 255 characters, code page 437.
#pragma once

#include <stdint.h>

struct Text {
    uint8_t length;
    char chars[255];
};

static inline bool TextEquals(const Text& t, const char* z)
{
    uint8_t i = 0;
    for (; i < t.length; ++i)
        if (z[i] == 0 || z[i] != t.chars[i])
            return false;
    return z[i] == 0;
}
