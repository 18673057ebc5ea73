// STAYUP: makes Ctrl-Alt-Del do nothing while it is resident.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "resident.h"

DEFINE_ID_STRING("STAYUP");

extern "C" void KeyboardHandler();   // keyboard.S

int main()
{
    ConsoleStart();
    // A second start ends with code 0 before reaching the hook, so INT 09h isn't hooked twice.
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHintSlash);
        EndProgram(0);
    }
    ShowBanner(BannerForm::AfterEmptyLine);
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The Alr-Ctrl-Del warmboot has now been turned off"));
    // Must come last: the program goes resident here, so every message has to be written before
    // it.
    HookVectorAndGoResident(0x09, OldInt09, KeyboardHandler, 0);
}
