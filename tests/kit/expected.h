// The texts every program shares, as a user sees them.
#pragma once

#include <string>
#include <vector>

namespace kit {

inline std::string BannerLine(const std::string& name)
{
    return name + " (c) TSR Toolsmith 1992. Anon Coder, (Ver. 1.0) 10-Oct-92";
}

inline const std::string Affiliation = "Resident Utilities Workshop, free for any use";
inline const std::string Contact = "Contact: residents@example.org, BBS +1 555 0100";
inline const std::string RemovalHint = "Apply e.g. mark - release from memkit71 to deinstall.";
inline const std::string RemovalHintSlash = "Apply e.g. mark/release from memkit71 to deinstall.";

// Banner, contact line and empty line as DOS standard output carries them,
// in the form with the leading empty line.
inline std::string StdoutPreamble(const std::string& name)
{
    return "\r\n" + BannerLine(name) + "\r\n" + Affiliation + "\r\n" + Contact + "\r\n\r\n";
}

// MARK and RELEASE, as their standard output carries them.
inline const std::string MarkBanner = "MARK 1.0 - remembers memory and vectors for RELEASE\r\n";
inline const std::string ReleaseBanner = "RELEASE 1.0 - removes the programs loaded after the newest MARK\r\n";

inline std::string MarkSet(int n)
{
    return MarkBanner + "Mark " + std::to_string(n) + " set.\r\n";
}

inline std::string Released(const std::vector<std::string>& names)
{
    std::string s = ReleaseBanner + "Released " + std::to_string(names.size()) +
                    (names.size() == 1 ? " program.\r\n" : " programs.\r\n");
    for (const std::string& n : names)
        s += n + "\r\n";
    return s;
}

}  // namespace kit
