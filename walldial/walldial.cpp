// WALLDIAL: shows the time of day in the top right corner of the screen.
// It reads no parameters; whatever the command line holds is ignored.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "resident.h"

DEFINE_ID_STRING("WALLDIAL");

extern "C" void ClockUpdate();   // clock_update.cpp

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::AfterEmptyLine);
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The resident clock has now been installed in memory."));
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
