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

// The corner stands in column 40, under the d of /d.
static const char Usage[] = EMPTY_LINE_PIECE
                            LINE_PIECES("Usage NAGBELLS [MinutesBetweenBeeps] [/d]")
                            LINE_PIECES("                              Display \xC4\xD9");

static void __attribute__((noinline)) ShowUsage()
{
    WriteMessage(Usage);
}

// The minutes word: its first character's index in the command tail and
// its length, 0 while there is none.
static uint8_t MinutesFirst, MinutesLength;

// One pass over the words, each in hand in turn (TailWordFirst,
// TailWordLength).  Ends the program at the first word that starts with a
// slash and is not /d, whatever its letter case; the first word that is not
// a switch is the minutes, and later ones are ignored.  The words are read
// in the command tail, not copied.  The minutes word is left in hand.
static void ReadWords()
{
    while ((TailWordLength = NextParamWord(TailWordFirst))) {
        if (CommandTailByte(TailWordFirst) != '/') {
            if (MinutesLength == 0) {
                MinutesFirst = TailWordFirst;
                MinutesLength = TailWordLength;
            }
            continue;
        }
        // c | 20h is 'd' for d and D only.
        if (TailWordLength == 2 && (CommandTailByte((uint8_t)(TailWordFirst + 1)) | 0x20) == 'd') {
            ShowElapsed = true;
            continue;
        }
        ShowUsage();
        EndWithMessage(PIECE("Invalid switch ") TAIL_WORD_PIECE EMPTY_LINE_PIECE PIECE("\a"));
    }
    TailWordFirst = MinutesFirst;
    TailWordLength = MinutesLength;
}

// After the usage, an empty line and a BEL, the refusals of the minutes
// word begin with the lead and the word as typed.
#define REFUSAL(lead) EMPTY_LINE_PIECE PIECE("\a") PIECE(lead) TAIL_WORD_PIECE

// Ends the program with the usage when there is no minutes word, and with
// a refusal when it is not a number from 1 to 1339.
static void ReadMinutes()
{
    if (TailWordLength == 0)
        EndWithMessage(Usage);
    // Minutes first, seconds once they are known to be in range.
    uint16_t errorAt = ParseLongIntInTail(TailWordFirst, TailWordLength, IntervalSeconds);
    if (errorAt > 0) {
        ShowUsage();
        WriteMessage(REFUSAL("Error in parameter ") EMPTY_LINE_PIECE);
        // The BEL takes no column: the caret stands under the bad character.
        for (uint16_t n = errorAt + 18; n > 0; --n)
            WriteChar(' ');
        EndWithMessage(PIECE("^"));
    }
    if (IntervalSeconds < FewestMinutes || IntervalSeconds > MostMinutes) {
        ShowUsage();
        EndWithMessage(REFUSAL("Parameter ") LINE_PIECES(" out of range [1-1339]"));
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
