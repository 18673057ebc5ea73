// GLOW: shows the Caps, Num and Scroll Lock states as letters in the top
// right corner of the screen.  The words c, n and s choose the letters.
#include "glow.h"

#include "arena.h"
#include "banner.h"
#include "console.h"
#include "resident.h"
#include "words.h"

DEFINE_ID_STRING("GLOW display");

// The tree under the letters of the first line (columns 13, 15 and 17)
// is drawn with code page 437 line characters.
[[noreturn]] static void ShowUsage()
{
    Write("Usage: GLOW c n s\r\n"
          "            \xB3 \xB3 \xC0\xC4 display Scroll lock status\r\n"
          "            \xB3 \xC0\xC4 display Numlock status\r\n"
          "            \xC0\xC4 display Capslock status\r\n");
    EndProgram(0);
}

int main()
{
    ConsoleStart();
    if (FindResidentCopy(IdString)) {
        ShowAlreadyInstalled(InstalledLead::Bell, RemovalHint);
        EndProgram(0);
    }
    ShowBanner(BannerForm::AfterEmptyLine);
    WriteMessage(CONTACT_PIECES);
    uint16_t count = ParamWordCount();
    if (count == 0)
        ShowUsage();
    // The flags start false (zeros in the image).  Whole words only, exact
    // and lower case; anything else is passed over.
    for (uint16_t i = 1; i <= count; ++i) {
        // Only one-letter words count: looked at in the tail, not copied.
        uint8_t first;
        if (ParamWordSpan(i, first) != 1)
            continue;
        char letter = (char)CommandTailByte(first);
        if (letter == 'c')
            ShowCaps = true;
        if (letter == 'n')
            ShowNum = true;
        if (letter == 's')
            ShowScroll = true;
    }
    if (!ShowCaps && !ShowNum && !ShowScroll)
        ShowUsage();
    WriteLine("The glow display has now been installed in memory.");
    ChooseLetters();
    HookVectorAndGoResident(0x1C, OldInt1C, TickHandler, 0);
}
