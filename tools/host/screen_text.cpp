// Shows a captured text screen (4,000 bytes: 25 rows of 80 character and
// attribute pairs).
//
//   screen-text [--colour|--plain] FILE
//       prints the screen on a terminal, with their colours where the
//       terminal has them (or as forced);
//   screen-text --png OUT.PNG FILE
//       draws the screen as the VGA shows it, 720 by 400 pixels in cells of
//       9 by 16, through ImageMagick's convert and a monospaced TrueType
//       font (DejaVu Sans Mono).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Code page 437, upper half, as Unicode.
const char16_t UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string Utf8(char16_t u)
{
    std::string s;
    if (u < 0x80) {
        s += (char)u;
    } else if (u < 0x800) {
        s += (char)(0xC0 | u >> 6);
        s += (char)(0x80 | (u & 0x3F));
    } else {
        s += (char)(0xE0 | u >> 12);
        s += (char)(0x80 | (u >> 6 & 0x3F));
        s += (char)(0x80 | (u & 0x3F));
    }
    return s;
}

// The character as UTF-8; control codes, which the programs do not leave
// on the screen, as a dot.
std::string Glyph(unsigned char c)
{
    if (c == 0)
        return " ";
    if (c < 0x20 || c == 0x7F)
        return ".";
    if (c >= 0x80)
        return Utf8(UpperHalf[c - 0x80]);
    return std::string(1, (char)c);
}

// PC colour numbers to ANSI: the PC counts blue as 1, ANSI as 4.
int Ansi(int pc)
{
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc & 7];
}

// The sixteen colours of the VGA text modes.
const char* Rgb(int pc)
{
    static const char* palette[16] = {
        "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
        "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
    };
    return palette[pc & 15];
}

struct Screen {
    std::string bytes;
    unsigned char Char(int row, int col) const { return (unsigned char)bytes[row * 160 + col * 2]; }
    unsigned char Attr(int row, int col) const { return (unsigned char)bytes[row * 160 + col * 2 + 1]; }
};

void Print(const Screen& s, bool colour)
{
    for (int row = 0; row < 25; ++row) {
        std::string line;
        int shown = -1;
        int end = 79;
        while (end >= 0 && (s.Char(row, end) == ' ' || s.Char(row, end) == 0) &&
               (s.Attr(row, end) & 0x70) == 0)
            --end;
        for (int col = 0; col <= end; ++col) {
            unsigned char at = s.Attr(row, col);
            if (colour && at != shown) {
                int fg = at & 15, bg = (at >> 4) & 7;
                line += "\033[0;" + std::string(fg & 8 ? "1;" : "") + std::to_string(30 + Ansi(fg)) +
                        ";" + std::to_string(40 + Ansi(bg)) + "m";
                shown = at;
            }
            line += Glyph(s.Char(row, col));
        }
        if (colour)
            line += "\033[0m";
        std::printf("%s\n", line.c_str());
    }
}

const char* FontFile()
{
    static const char* candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    };
    for (const char* f : candidates)
        if (std::filesystem::exists(f))
            return f;
    return nullptr;
}

// One character in MVG's quoted text: backslash and quote escaped.
std::string MvgText(unsigned char c)
{
    if (c == '\\' || c == '\'')
        return std::string("\\") + (char)c;
    return Glyph(c);
}

// A drawing in ImageMagick's vector format: black screen, runs of cells of
// one background colour, then every visible character at its cell's
// baseline, drawn one by one so that the font's advance does not drift
// from the 9-pixel cell, and without anti-aliasing, crisp like the VGA's
// own glyphs.  The blink bit is left out: the background is bits 4 to 6.
std::string Mvg(const Screen& s, const char* font)
{
    std::string m = "viewbox 0 0 720 400\nstroke none\nfill '#000000'\nrectangle 0,0 719,399\n";
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80;) {
            int bg = (s.Attr(row, col) >> 4) & 7;
            int end = col;
            while (end < 80 && ((s.Attr(row, end) >> 4) & 7) == bg)
                ++end;
            if (bg)
                m += "fill '" + std::string(Rgb(bg)) + "'\nrectangle " + std::to_string(col * 9) + "," +
                     std::to_string(row * 16) + " " + std::to_string(end * 9 - 1) + "," +
                     std::to_string(row * 16 + 15) + "\n";
            col = end;
        }
    }
    m += "font '" + std::string(font) + "'\nfont-size 15\ntext-antialias 0\n";
    int fill = -1;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            unsigned char c = s.Char(row, col);
            if (c == ' ' || c == 0 || c == 0xFF)
                continue;
            int fg = s.Attr(row, col) & 15;
            if (fg != fill) {
                m += "fill '" + std::string(Rgb(fg)) + "'\n";
                fill = fg;
            }
            m += "text " + std::to_string(col * 9) + "," + std::to_string(row * 16 + 12) + " '" +
                 MvgText(c) + "'\n";
        }
    return m;
}

int WritePng(const Screen& s, const std::string& out)
{
    const char* font = FontFile();
    if (!font) {
        std::fprintf(stderr, "screen-text: no DejaVu Sans Mono (Debian: fonts-dejavu-core)\n");
        return 1;
    }
    std::string mvg = out + ".mvg";
    {
        std::ofstream f(mvg, std::ios::binary);
        f << Mvg(s, font);
        if (!f) {
            std::fprintf(stderr, "screen-text: cannot write %s\n", mvg.c_str());
            return 1;
        }
    }
    // Without anti-aliasing the drawing has the sixteen colours alone, so a
    // palette holds it exactly and keeps the file small.
    std::string from = "mvg:" + mvg, to = "png8:" + out;
    int status = -1;
    pid_t child = fork();
    if (child == 0) {
        execlp("convert", "convert", from.c_str(), "-strip", to.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (child > 0)
        waitpid(child, &status, 0);
    std::filesystem::remove(mvg);
    if (status != 0) {
        std::fprintf(stderr, "screen-text: convert (ImageMagick) failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool colour = isatty(1);
    const char* path = nullptr;
    const char* png = nullptr;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--colour"))
            colour = true;
        else if (!std::strcmp(argv[i], "--plain"))
            colour = false;
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
        else if (argv[i][0] != '-' && !path)
            path = argv[i];
        else
            usage = true;
    }
    if (!path || usage) {
        std::fprintf(stderr,
                     "usage: screen-text [--colour|--plain] FILE\n"
                     "       screen-text --png OUT.PNG FILE\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    Screen s{std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    if (s.bytes.size() < 4000) {
        std::fprintf(stderr, "screen-text: %s holds %zu bytes, not 4000\n", path, s.bytes.size());
        return 1;
    }
    if (png)
        return WritePng(s, png);
    Print(s, colour);
    return 0;
}
