// Console text to DOS standard output.  A write that DOS refuses ends the
// program with DOS's error code; a short write (a full disk) with 101.
#include "console.h"
#include "dos.h"

enum : uint16_t { StandardOutput = 1, StandardError = 2, ShortWriteError = 101 };

void ConsoleStart()
{
}

// One write to standard error; what becomes of it changes nothing.
[[gnu::noinline]] static void WriteError(const char* chars, uint16_t length)
{
    DosWrite(StandardError, chars, length);
}

[[noreturn]] static void IoFailure(uint16_t code)
{
    char digits[5];
    char* first = digits + sizeof digits;
    uint16_t v = code;
    do {
        *--first = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    static const char before[] = "I/O error ";
    static const char after[] = " writing standard output\r\n";
    WriteError(before, sizeof before - 1);
    WriteError(first, (uint16_t)(digits + sizeof digits - first));
    WriteError(after, sizeof after - 1);
    DosExit((uint8_t)code);
}

void WriteChars(const char* chars, uint16_t length)
{
    WriteResult r = DosWrite(StandardOutput, chars, length);
    uint16_t failure = r.error ? r.error : r.written != length ? ShortWriteError : 0;
    if (failure)
        IoFailure(failure);
}

void EndProgram(uint8_t code)
{
    DosExit(code);
}
