#include "banner.h"

#include "console.h"
#include "resident.h"

// The credit and the author's name are kept as single characters: the
// banner writes the one and assembles the other a character at a time.
static const char CreditChars[23] = {
    ' ', '(', 'c', ')', ' ', 'T', 'S', 'R', ' ', 'T', 'o', 'o',
    'l', 's', 'm', 'i', 't', 'h', ' ', '1', '9', '9', '2'};
static const char AuthorChars[10] = {'A', 'n', 'o', 'n', ' ', 'C', 'o', 'd', 'e', 'r'};
static const char AffiliationLine[] = "Resident Utilities Workshop, free for any use";

const char RemovalHint[] = "Apply e.g. mark - release from memkit71 to deinstall.";
const char RemovalHintSlash[] = "Apply e.g. mark/release from memkit71 to deinstall.";

void BuildAuthorName(AuthorName& name)
{
    name.length = 0;
    for (char c : AuthorChars)
        name.chars[name.length++] = c;
}

const char* GetContactLine()
{
    return CONTACT_LINE;
}

void ShowBanner(const Text& name, const char* version, const char* date, BannerForm form)
{
    if (form == BannerForm::AfterEmptyLine)
        WriteLine();
    WriteText(name);
    for (char c : CreditChars)
        WriteChar(c);
    Write(". ");
    AuthorName author;
    BuildAuthorName(author);
    WriteChars(author.chars, author.length);
    // ", (Ver. ", the version and ") " go out as one piece.
    const char* parts[3] = {", (Ver. ", version, ") "};
    char piece[32];
    uint8_t n = 0;
    for (const char* z : parts)
        while (*z && n < sizeof piece)
            piece[n++] = *z++;
    WriteChars(piece, n);
    Write(date);
    WriteLine();
    WriteLine(AffiliationLine);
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
