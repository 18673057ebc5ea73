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

// The word found for the minutes: its first character's index in the
// command tail and its length, 0 while there is none.
static uint8_t MinutesFirst, MinutesLength;
// The first character of the word in hand (a variable, as ParamWordSpan
// fills it, costs less code than one on the stack).
static uint8_t WordFirst;

// One pass over the words.  Ends the program at the first word that starts
// with a slash and is not /d, whatever its letter case; the first word that
// is not a switch is the minutes, and later ones are ignored.  The words
// are read in the command tail, not copied.
static void ReadWords()
{
    uint16_t count = ParamWordCount();
    for (uint16_t i = 1; i <= count; ++i) {
        uint8_t length = ParamWordSpan(i, WordFirst);
        if (CommandTailByte(WordFirst) != '/') {
            if (MinutesLength == 0) {
                MinutesFirst = WordFirst;
                MinutesLength = length;
            }
            continue;
        }
        // c | 20h is 'd' for d and D only.
        if (length == 2 && (CommandTailByte((uint8_t)(WordFirst + 1)) | 0x20) == 'd') {
            ShowElapsed = true;
            continue;
        }
        ShowUsage();
        Write("Invalid switch ");
        WriteTailChars(WordFirst, length);   // as typed
        WriteLine();
        WriteBell();
        EndProgram(0);
    }
}

// The usage, an empty line, a BEL and the start of the message about the
// minutes as typed.
static void RefuseMinutes(const char* lead)
{
    ShowUsage();
    WriteLine();
    WriteBell();
    Write(lead);
    WriteTailChars(MinutesFirst, MinutesLength);
}

// Ends the program with the usage when there is no minutes word, and with
// a refusal when it is not a number from 1 to 1339.
static void ReadMinutes()
{
    if (MinutesLength == 0) {
        ShowUsage();
        EndProgram(0);
    }
    // Minutes first, seconds once they are known to be in range.
    uint16_t errorAt = ParseLongIntInTail(MinutesFirst, MinutesLength, IntervalSeconds);
    if (errorAt > 0) {
        RefuseMinutes("Error in parameter ");
        WriteLine();
        // The BEL takes no column: the caret stands under the bad character.
        for (uint16_t n = errorAt + 18; n > 0; --n)
            WriteChar(' ');
        WriteChar('^');
        EndProgram(0);
    }
    if (IntervalSeconds < FewestMinutes || IntervalSeconds > MostMinutes) {
        RefuseMinutes("Parameter ");
        WriteLine(" out of range [1-1339]");
        EndProgram(0);
    }
    IntervalSeconds *= SecondsPerMinute;
}

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::EmptyLine, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::Plain);
    ReadWords();
    ReadMinutes();
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The resident timeup counter has now been installed in memory."));
    StartSecond = SecondsOfDay();   // BurstStep is 0 from the file on
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
