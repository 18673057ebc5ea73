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

// The hints are messages that go on from the program's name, each line
// as WriteLine writes it.
#define AFTER_NAME_PIECES(hint) LINE_PIECES(" has already been installed.") LINE_PIECES(hint)
alignas(1) const char RemovalHint[] =
    AFTER_NAME_PIECES("Apply e.g. mark - release from memkit71 to deinstall.");
alignas(1) const char RemovalHintSlash[] =
    AFTER_NAME_PIECES("Apply e.g. mark/release from memkit71 to deinstall.");

// What may come before the name, as messages that start where the values
// of BannerForm and InstalledLead say (banner.h): nothing, an empty line,
// or a BEL (one write, as WriteBell's).
// Each message ends with the empty piece that follows it.
alignas(1) static constexpr char Leads[] = PIECE("") EMPTY_LINE_PIECE PIECE("") PIECE("\a");
static_assert(Leads[(int)BannerForm::Plain] == 0 &&
              Leads[(int)BannerForm::AfterEmptyLine] == '\r' &&
              Leads[(int)InstalledLead::EmptyLine] == '\r' &&
              Leads[(int)InstalledLead::Bell] == '\a' && Leads[(int)InstalledLead::Bell + 2] == 0,
              "each lead names the start of its message");

// One body for the refusal and the banner: a lead, the name, the rest.
void ShowAlreadyInstalled(InstalledLead lead, const char* removalHint)
{
    WriteMessage(Leads + (int)lead);
    WriteChars(IdString.chars, IdString.length);
    WriteMessage(removalHint);
}

void ShowBanner(BannerForm form)
{
    // Both kinds of lead are places in Leads: the banner's lead passes as
    // the refusal's.
    ShowAlreadyInstalled((InstalledLead)form, BannerAfterName);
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
