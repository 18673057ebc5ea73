// SANDGLAS: counts the given minutes down in the top row of the screen,
// beeps when they have run out and then shows a red 00:00:00.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "countdown.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("SANDGLAS");

static void ShowOwnBanner()
{
    ShowBanner(BannerForm::Plain);
    WriteMessage(CONTACT_PIECES);
}

// The one parameter, checked before anything else: every start that does
// not bring an acceptable number ends here, resident copy or not.
static void CheckParameter()
{
    if (ParamWordCount() == 0) {
        ShowOwnBanner();
        WriteLine("Usage SANDGLAS [MinutesToRunDown]");
        EndProgram(0);
    }
    // Read in the command tail, not copied.
    uint8_t first;
    uint8_t length = ParamWordSpan(1, first);
    uint16_t at = ParseLongIntInTail(first, length, MinutesToRunDown);
    if (at) {
        WriteBell();
        Write("Error in parameter ");
        WriteTailChars(first, length);
        WriteLine();
        // The caret under the offending character: the BEL takes no column.
        for (uint8_t spaces = (uint8_t)(at + 18); spaces; --spaces)
            WriteChar(' ');
        WriteChar('^');
        EndProgram(0);
    }
    if (MinutesToRunDown < 1 || MinutesToRunDown > 1339) {
        WriteBell();
        Write("Parameter ");
        WriteTailChars(first, length);
        WriteLine(" out of range");
        EndProgram(0);
    }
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
    WriteLine("The resident timeup counter has now been installed in memory.");
    BeepTicks = 0;
    CountDone = false;
    CountStart = SecondsOfDay();
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
