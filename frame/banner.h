// The start-up banner and the texts every program shares.
#pragma once

#include "text.h"

// Where the contact line comes from differs between the programs; the text
// is one and the same.
#define CONTACT_LINE "Contact: residents@example.org, BBS +1 555 0100"

enum class BannerForm { Plain, AfterEmptyLine };
void ShowBanner(const Text& name, const char* version, const char* date, BannerForm form);
const char* GetContactLine();
struct AuthorName {
    uint8_t length;
    char chars[10];
};
void BuildAuthorName(AuthorName& name);

enum class InstalledLead { EmptyLine, Bell };
extern const char RemovalHint[];        // "mark - release"
extern const char RemovalHintSlash[];   // "mark/release"
void ShowAlreadyInstalled(InstalledLead lead, const char* removalHint);

void WriteBell();
void LowerCaseText(const Text& in, Text& out);
