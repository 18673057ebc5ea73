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

// The valid switches, each of at most two characters, in lower case.
enum : uint8_t { SwitchCount = 1 };
static const char SwitchTable[SwitchCount][3] = {"/d"};

enum : int32_t { FewestMinutes = 1, MostMinutes = 1339, SecondsPerMinute = 60 };

static Text MinutesText;   // the minutes as typed

static void ShowUsage()
{
    WriteLine();
    WriteLine("Usage NAGBELLS [MinutesBetweenBeeps] [/d]");
    // The corner stands in column 40, under the d of /d.
    WriteLine("                              Display \xC4\xD9");
}

// Ends the program at the first word that starts with a slash and is not
// in SwitchTable, whatever its letter case.
static void CheckSwitches(bool& showElapsed)
{
    showElapsed = false;
    uint16_t count = ParamWordCount();
    for (uint16_t i = 1; i <= count; ++i) {
        // MinutesText is free until ReadMinutes fills it; a text on the stack
        // would take room that interrupts coming meanwhile need.
        Text& word = MinutesText;
        ParamWord(i, word);
        if (word.chars[0] != '/')
            continue;
        LowerCaseText(word, word);
        bool known = false;
        for (uint8_t k = 0; k < SwitchCount; ++k)
            known |= TextEquals(word, SwitchTable[k]);
        if (!known) {
            ShowUsage();
            Write("Invalid switch ");
            ParamWord(i, word);   // as typed
            WriteText(word);
            WriteLine();
            WriteBell();
            EndProgram(0);
        }
        if (TextEquals(word, "/d"))
            showElapsed = true;
    }
}

// The usage, an empty line, a BEL and the start of the message about the
// minutes as typed.
static void RefuseMinutes(const char* lead, const Text& minutesText)
{
    ShowUsage();
    WriteLine();
    WriteBell();
    Write(lead);
    WriteText(minutesText);
}

// The first word that is not a switch is the minutes; later ones are
// ignored.  Leaves `minutesText` empty when there is none, and ends the
// program when it is not a number from 1 to 1339.
static void ReadMinutes(Text& minutesText, int32_t& intervalSeconds)
{
    minutesText.length = 0;
    uint16_t count = ParamWordCount();
    for (uint16_t i = 1; i <= count; ++i) {
        ParamWord(i, minutesText);
        if (minutesText.chars[0] != '/')
            break;
        minutesText.length = 0;
    }
    if (minutesText.length == 0)
        return;

    int32_t minutes;
    uint16_t errorAt = ParseLongInt(minutesText, minutes);
    if (errorAt > 0) {
        RefuseMinutes("Error in parameter ", minutesText);
        WriteLine();
        // The BEL takes no column: the caret stands under the bad character.
        for (uint16_t n = errorAt + 18; n > 0; --n)
            WriteChar(' ');
        WriteChar('^');
        EndProgram(0);
    }
    if (minutes < FewestMinutes || minutes > MostMinutes) {
        RefuseMinutes("Parameter ", minutesText);
        WriteLine(" out of range [1-1339]");
        EndProgram(0);
    }
    intervalSeconds = minutes * SecondsPerMinute;
}

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::EmptyLine, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::Plain);
    CheckSwitches(ShowElapsed);
    ReadMinutes(MinutesText, IntervalSeconds);
    if (MinutesText.length == 0) {
        ShowUsage();
        EndProgram(0);
    }
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The resident timeup counter has now been installed in memory."));
    StartSecond = SecondsOfDay();
    BurstStep = 0;
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
