// Console text to DOS standard output.  A write that DOS refuses ends the
// program with DOS's error code; a short write (a full disk) with 101.
#include "console.h"
#include "dos.h"

enum : uint16_t { StandardOutput = 1, StandardError = 2, ShortWriteError = 101 };

void ConsoleStart()
{
}

[[noreturn]] static void IoFailure(uint16_t code)
{
    char digits[5];
    uint8_t n = 0;
    uint16_t v = code;
    do {
        digits[4 - n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    static const char before[] = "I/O error ";
    static const char after[] = " writing standard output\r\n";
    DosWrite(StandardError, before, sizeof before - 1);
    DosWrite(StandardError, digits + 5 - n, n);
    DosWrite(StandardError, after, sizeof after - 1);
    DosExit((uint8_t)code);
}

void WriteChars(const char* chars, uint16_t length)
{
    WriteResult r = DosWrite(StandardOutput, chars, length);
    if (r.error)
        IoFailure(r.error);
    if (r.written != length)
        IoFailure(ShortWriteError);
}

void EndProgram(uint8_t code)
{
    DosExit(code);
}
