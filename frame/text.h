// Length-prefixed texts of up to 255 characters, code page 437.
#pragma once

#include <stdint.h>

struct Text {
    uint8_t length;
    char chars[255];
};
