// NAGBELLS: every given number of minutes a short rising burst of tones on
// the PC speaker; with /d also the time elapsed since the last burst.
#include "arena.h"
#include "banner.h"
#include "clock.h"
#include "console.h"
#include "reminder.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("NAGBELLS");

enum : int32_t { FewestMinutes = 1, MostMinutes = 1339, SecondsPerMinute = 60 };

static void ShowUsage()
{
    // The corner stands in column 40, under the d of /d.
    WriteMessage(EMPTY_LINE_PIECE
                 LINE_PIECES("Usage NAGBELLS [MinutesBetweenBeeps] [/d]")
                 LINE_PIECES("                              Display \xC4\xD9"));
}

// Ends the program at the first word that starts with a slash and is not
// /d, whatever its letter case.  The words are read in the command tail,
// not copied.
static void CheckSwitches()
{
    uint16_t count = ParamWordCount();
    for (uint16_t i = 1; i <= count; ++i) {
        uint8_t first;
        uint8_t length = ParamWordSpan(i, first);
        if (CommandTailByte(first) != '/')
            continue;
        // c | 20h is 'd' for d and D only.
        if (length == 2 && (CommandTailByte((uint8_t)(first + 1)) | 0x20) == 'd') {
            ShowElapsed = true;
            continue;
        }
        ShowUsage();
        Write("Invalid switch ");
        WriteTailChars(first, length);   // as typed
        WriteLine();
        WriteBell();
        EndProgram(0);
    }
}

// The usage, an empty line, a BEL and the start of the message about the
// minutes as typed.
static void RefuseMinutes(const char* lead, uint8_t first, uint8_t length)
{
    ShowUsage();
    WriteLine();
    WriteBell();
    Write(lead);
    WriteTailChars(first, length);
}

// The first word that is not a switch is the minutes; later ones are
// ignored.  Ends the program with the usage when there is none, and with
// a refusal when it is not a number from 1 to 1339.
static void ReadMinutes()
{
    uint8_t first = 0, length = 0;
    uint16_t count = ParamWordCount();
    for (uint16_t i = 1; i <= count; ++i) {
        length = ParamWordSpan(i, first);
        if (CommandTailByte(first) != '/')
            break;
        length = 0;
    }
    if (length == 0) {
        ShowUsage();
        EndProgram(0);
    }

    int32_t minutes;
    uint16_t errorAt = ParseLongIntInTail(first, length, minutes);
    if (errorAt > 0) {
        RefuseMinutes("Error in parameter ", first, length);
        WriteLine();
        // The BEL takes no column: the caret stands under the bad character.
        for (uint16_t n = errorAt + 18; n > 0; --n)
            WriteChar(' ');
        WriteChar('^');
        EndProgram(0);
    }
    if (minutes < FewestMinutes || minutes > MostMinutes) {
        RefuseMinutes("Parameter ", first, length);
        WriteLine(" out of range [1-1339]");
        EndProgram(0);
    }
    IntervalSeconds = minutes * SecondsPerMinute;
}

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::EmptyLine, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::Plain);
    CheckSwitches();
    ReadMinutes();
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The resident timeup counter has now been installed in memory."));
    StartSecond = SecondsOfDay();
    BurstStep = 0;
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
