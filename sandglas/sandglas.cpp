// SANDGLAS: counts the given minutes down in the top row of the screen,
// beeps when they have run out and then shows a red 00:00:00.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "countdown.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("SANDGLAS");

static void __attribute__((noinline)) ShowOwnBanner()
{
    ShowBanner(BannerForm::Plain);
    WriteMessage(CONTACT_PIECES);
}

// The one parameter, checked before anything else: every start that does
// not bring an acceptable number ends here, resident copy or not.  The
// first word is the parameter, in hand (TailWordFirst, TailWordLength):
// read in the command tail, not copied, and named so by the messages.
static void CheckParameter()
{
    TailWordLength = NextParamWord(TailWordFirst);
    if (TailWordLength == 0) {
        ShowOwnBanner();
        EndWithMessage(LINE_PIECES("Usage SANDGLAS [MinutesToRunDown]"));
    }
    uint16_t at = ParseLongIntInTail(TailWordFirst, TailWordLength, MinutesToRunDown);
    if (at) {
        WriteMessage(PIECE("\a") PIECE("Error in parameter ") TAIL_WORD_PIECE EMPTY_LINE_PIECE);
        // The caret under the offending character: the BEL takes no column.
        for (uint8_t spaces = (uint8_t)(at + 18); spaces; --spaces)
            WriteChar(' ');
        EndWithMessage(PIECE("^"));
    }
    if (MinutesToRunDown < 1 || MinutesToRunDown > 1339)
        EndWithMessage(PIECE("\a") PIECE("Parameter ") TAIL_WORD_PIECE LINE_PIECES(" out of range"));
}

int main()
{
    ConsoleStart();
    CheckParameter();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHint);
        EndProgram(0);
    }
    ShowOwnBanner();
    WriteMessage(LINE_PIECES("The resident timeup counter has now been installed in memory."));
    CountStart = SecondsOfDay();   // BeepTicks and CountDone are zeros from the file on
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
