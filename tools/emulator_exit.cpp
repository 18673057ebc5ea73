// QEMUEXIT [n]: leaves QEMU through its isa-debug-exit device at port F4h
// (QEMU then exits with status 2n+1).  On a machine without that device the
// write does nothing: the tool says so and ends with exit code 1.
#include "console.h"
#include "dos_tool.h"
#include "pc.h"
#include "resident.h"

DEFINE_ID_STRING("QEMUEXIT");

enum : uint16_t { DebugExitPort = 0xF4 };

int main()
{
    outb((uint8_t)FirstNumber(), DebugExitPort);
    WriteLine("QEMUEXIT: no debug-exit device at port F4h");
    EndProgram(1);
}
