/*
 * Walks the command tail once with NextParamWord, so no earlier call may have taken words from it.
 */
#include "no_parameters.h"

#include "console.h"
#include "words.h"

static bool IsHelp(uint8_t first, uint8_t length)
{
    return length == 2 && CommandTailByte(first) == '/' && CommandTailByte(first + 1) == '?';
}

void TakeNoParameters(const char* usage, uint8_t invalidCode)
{
    uint8_t first, length = NextParamWord(first);
    if (!length)
        return;
    // Leaves the first word that isn't /?, or length 0, which picks the exit code below.
    while (length && IsHelp(first, length))
        length = NextParamWord(first);
    if (length) {
        Write("Invalid parameter ");
        for (uint8_t i = 0; i < length; ++i)
            WriteChar((char)CommandTailByte(first + i));
        WriteLine();
    }
    Write(usage);
    EndProgram(length ? invalidCode : 0);
}
