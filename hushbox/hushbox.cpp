// HUSHBOX: keeps the PC speaker quiet by switching it off on every tick.
#include "arena.h"
#include "banner.h"
#include "console.h"
#include "resident.h"

DEFINE_ID_STRING("HUSHBOX");

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::Plain);
    WriteMessage(CONTACT_PIECES
                 LINE_PIECES("The resident hushbox has now been installed in memory."));
    HookVector(0x1B, OldInt1B, BreakStub);
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
