// SCRCAP [ticks] [name]: waits that many timer ticks (resident programs go
// on working meanwhile), then writes the 4,000 bytes of the colour text
// screen at B800:0000 to the file (SCREEN.BIN by default).
#include "console.h"
#include "hardware.h"
#include "dos_tool.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("SCRCAP");

int main()
{
    WaitTicks(FirstNumber());
    Text name;
    ParamWord(2, name);
    char z[80];
    const char* fallback = "SCREEN.BIN";
    uint8_t n = 0;
    if (name.length)
        for (; n < name.length && n < 79; ++n)
            z[n] = name.chars[n];
    else
        for (; fallback[n]; ++n)
            z[n] = fallback[n];
    z[n] = 0;
    if (!WriteFile(z, ColourTextSegment, 0, 4000)) {
        WriteLine("SCRCAP: cannot write the file");
        EndProgram(1);
    }
    EndProgram(0);
}
