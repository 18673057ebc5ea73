#include "banner.h"

#include "console.h"
#include "resident.h"

// After the program's name: the credit a character at a time, the author's
// name, the version and the date, each piece one write as always.  Texts
// are aligned to single bytes: the compiler would start each long array
// on a 32-byte boundary and leave the gap unused.
alignas(1) static const char BannerAfterName[] =
    PIECE(" ") PIECE("(") PIECE("c") PIECE(")") PIECE(" ") PIECE("T") PIECE("S") PIECE("R")
    PIECE(" ") PIECE("T") PIECE("o") PIECE("o") PIECE("l") PIECE("s") PIECE("m") PIECE("i")
    PIECE("t") PIECE("h") PIECE(" ") PIECE("1") PIECE("9") PIECE("9") PIECE("2")
    PIECE(". ") PIECE("Anon Coder") PIECE(", (Ver. 1.0) ") PIECE("10-Oct-92") PIECE("\r\n")
    PIECE("Resident Utilities Workshop, free for any use") PIECE("\r\n");

alignas(1) const char RemovalHint[] = "Apply e.g. mark - release from memkit71 to deinstall.";
alignas(1) const char RemovalHintSlash[] = "Apply e.g. mark/release from memkit71 to deinstall.";

void ShowBanner(BannerForm form)
{
    if (form == BannerForm::AfterEmptyLine)
        WriteLine();
    WriteText(IdString);
    WriteMessage(BannerAfterName);
}

void ShowAlreadyInstalled(InstalledLead lead, const char* removalHint)
{
    if (lead == InstalledLead::EmptyLine)
        WriteLine();
    else
        WriteBell();
    WriteText(IdString);
    WriteLine(" has already been installed.");
    WriteLine(removalHint);
}

void WriteBell()
{
    WriteChar(7);
}

void LowerCaseText(const Text& in, Text& out)
{
    out.length = in.length;
    for (uint8_t i = 0; i < in.length; ++i) {
        char c = in.chars[i];
        out.chars[i] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
    }
}
