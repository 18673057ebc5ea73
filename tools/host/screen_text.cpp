// Prints a captured text screen (4,000 bytes: 25 rows of 80 character and
// attribute pairs) on a terminal, with its colours where the terminal has
// them.  screen-text [--colour|--plain] FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Code page 437 as UTF-8, for the characters the programs and DOS use.
std::string Glyph(unsigned char c)
{
    switch (c) {
    case 0x00: return " ";
    case 0xB3: return "\u2502";
    case 0xC0: return "\u2514";
    case 0xC4: return "\u2500";
    case 0xD9: return "\u2518";
    case 0xDA: return "\u250C";
    case 0xBF: return "\u2510";
    default:
        if (c < 0x20 || c >= 0x7F)
            return ".";
        return std::string(1, (char)c);
    }
}

// PC colour numbers to ANSI: the PC counts blue as 1, ANSI as 4.
int Ansi(int pc)
{
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc & 7];
}

}  // namespace

int main(int argc, char** argv)
{
    bool colour = isatty(1);
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--colour"))
            colour = true;
        else if (!std::strcmp(argv[i], "--plain"))
            colour = false;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: screen-text [--colour|--plain] FILE\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() < 4000) {
        std::fprintf(stderr, "screen-text: %s holds %zu bytes, not 4000\n", path, s.size());
        return 1;
    }
    for (int row = 0; row < 25; ++row) {
        std::string line;
        int last = -1;
        int end = 79;
        while (end >= 0 && ((unsigned char)s[row * 160 + end * 2] == ' ' || s[row * 160 + end * 2] == 0) &&
               ((unsigned char)s[row * 160 + end * 2 + 1] & 0x70) == 0)
            --end;
        for (int col = 0; col <= end; ++col) {
            unsigned char ch = (unsigned char)s[row * 160 + col * 2];
            unsigned char at = (unsigned char)s[row * 160 + col * 2 + 1];
            if (colour && at != last) {
                int fg = at & 15, bg = (at >> 4) & 7;
                line += "\033[0;" + std::string(fg & 8 ? "1;" : "") + std::to_string(30 + Ansi(fg)) +
                        ";" + std::to_string(40 + Ansi(bg)) + "m";
                last = at;
            }
            line += Glyph(ch);
        }
        if (colour)
            line += "\033[0m";
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
