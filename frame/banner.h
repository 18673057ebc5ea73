// The start-up banner and the texts every program shares.
#pragma once

#include "text.h"

// The line every program shows after its banner, and an empty line, as
// message pieces (console.h).
#define CONTACT_LINE "Contact: residents@example.org, BBS +1 555 0100"
#define CONTACT_PIECES LINE_PIECES(CONTACT_LINE) EMPTY_LINE_PIECE

// The program's name (IdString), the credit, the version and the date, and
// the affiliation line; after an empty line or not.
// The values are where each lead's text starts in a table of the banner's.
enum class BannerForm { Plain = 0, AfterEmptyLine = 1 };
void ShowBanner(BannerForm form);

enum class InstalledLead { EmptyLine = 1, Bell = 5 };
// What follows the name when the program is found in memory already, with
// the way to remove it named one way or the other (message pieces).
extern const char RemovalHint[];        // "mark - release"
extern const char RemovalHintSlash[];   // "mark/release"
void ShowAlreadyInstalled(InstalledLead lead, const char* removalHint);

void WriteBell();
void LowerCaseText(const Text& in, Text& out);
