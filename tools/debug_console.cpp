// DEBUGCON text: writes the command tail, from its first word on, and a line
// feed to QEMU's debug console (port E9h), where a driver on the host
// watches for it: "the guest has got this far".
#include "console.h"
#include "dos_tool.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("DEBUGCON");

int main()
{
    uint8_t first = 0;
    if (ParamWordSpan(1, first)) {
        uint8_t length = CommandTailByte(0);
        for (uint8_t i = first; i <= length && i <= 127; ++i)
            WriteDebugConsole((char)CommandTailByte(i));
    }
    WriteDebugConsole('\n');
    EndProgram(0);
}
