// The texts every program shares, as a user sees them.
#pragma once

#include <string>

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

}  // namespace kit
