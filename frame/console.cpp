// What both consoles share; each supplies WriteChars.
#include "console.h"

void WriteChar(char c)
{
    // A static cell rather than the stack: its address is a constant.
    static char one;
    one = c;
    WriteChars(&one, 1);
}

uint16_t Write(const char* z)
{
    uint16_t n = 0;
    while (z[n])
        ++n;
    WriteChars(z, n);
    return n;
}

void WriteMessage(const char* pieces)
{
    while (*pieces)
        pieces += Write(pieces) + 1;
}

void EndWithMessage(const char* pieces)
{
    WriteMessage(pieces);
    EndProgram(0);
}

void WriteLine()
{
    Write("\r\n");
}

void WriteLine(const char* z)
{
    Write(z);
    WriteLine();
}
