// STAYUP: makes Ctrl-Alt-Del do nothing while it is resident.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "resident.h"

DEFINE_ID_STRING("STAYUP");

extern "C" void KeyboardHandler();   // keyboard.S

static const char ContactLine[] = CONTACT_LINE;

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHintSlash);
        EndProgram(0);
    }
    ShowBanner(IdString, "1.0", "10-Oct-92", BannerForm::AfterEmptyLine);
    WriteLine(ContactLine);
    WriteLine();
    WriteLine("The Alr-Ctrl-Del warmboot has now been turned off");
    HookVectorAndGoResident(0x09, OldInt09, KeyboardHandler, 0);
}
