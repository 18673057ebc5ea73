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

// The parameter's first character's index in the command tail and its
// length (variables cost less code than ones on the stack).
static uint8_t ParameterFirst, ParameterLength;

// A BEL and the start of a refusal: the lead and the parameter as typed.
static void __attribute__((noinline)) RefuseParameter(const char* lead)
{
    WriteBell();
    Write(lead);
    WriteTailChars(ParameterFirst, ParameterLength);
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
    ParameterLength = ParamWordSpan(1, ParameterFirst);
    uint16_t at = ParseLongIntInTail(ParameterFirst, ParameterLength, MinutesToRunDown);
    if (at) {
        RefuseParameter("Error in parameter ");
        WriteLine();
        // The caret under the offending character: the BEL takes no column.
        for (uint8_t spaces = (uint8_t)(at + 18); spaces; --spaces)
            WriteChar(' ');
        WriteChar('^');
        EndProgram(0);
    }
    if (MinutesToRunDown < 1 || MinutesToRunDown > 1339) {
        RefuseParameter("Parameter ");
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
    CountStart = SecondsOfDay();   // BeepTicks and CountDone are zeros from the file on
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
