// VECDUMP name: writes the 1,024 bytes of the interrupt vector table to the
// file, for tests to compare one moment with another.
#include "console.h"
#include "dos_tool.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("VECDUMP");

int main()
{
    Text name;
    ParamWord(1, name);
    char z[80];
    uint8_t n = 0;
    for (; n < name.length && n < 79; ++n)
        z[n] = name.chars[n];
    z[n] = 0;
    if (!n || !WriteFile(z, 0, 0, 1024)) {
        WriteLine("VECDUMP: cannot write the file");
        EndProgram(1);
    }
    EndProgram(0);
}
