// MARK and RELEASE take no parameters; /? asks for the usage.
#pragma once

#include <stdint.h>

// Returns when the command tail holds no word.  Otherwise writes the usage
// and ends the program: with exit code 0 when every word is /?, and after
// "Invalid parameter " and the first other word as typed, with
// `invalidCode`.  Nothing else has been changed by then.
void TakeNoParameters(const char* usage, uint8_t invalidCode);
