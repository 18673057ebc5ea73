/*
 * Gives the tests the paths of the built DOS programs, their bytes and the symbols inside them. A
 * symbol lookup runs nm on the program's ELF image the first time that program is asked about and
 * is answered from a cache afterwards. An unknown symbol comes back with found false, whereas an
 * unreadable file or an image without symbols throws.
 */
#include "programs.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kit {

std::string ProgramPath(const std::string& name)
{
    return std::string(DOS_DIR) + "/" + name + ".EXE";
}

std::string ForeignProgramPath(const std::string& name)
{
    return std::string(FOREIGN_DIR) + "/" + name + ".COM";
}

std::string ReadBinary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static std::map<std::string, Symbol> LoadSymbols(const std::string& program)
{
    std::map<std::string, Symbol> symbols;
    std::string elf = std::string(DOS_OBJ_DIR) + "/" + program + "/" + program + ".elf";
    std::string command = "nm --defined-only '" + elf + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run nm");
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string value, type, name;
        // Lines without all three fields are passed over; "00000010 T name" gives the value 16.
        if (!(fields >> value >> type >> name))
            continue;
        Symbol s;
        s.value = (uint32_t)std::stoul(value, nullptr, 16);
        s.code = type == "T" || type == "t";
        s.found = true;
        symbols[name] = s;
    }
    pclose(pipe);
    // The shell that popen starts hides a failed nm, so an empty table is how a missing image or
    // tool shows.
    if (symbols.empty())
        throw std::runtime_error("no symbols in " + elf);
    return symbols;
}

Symbol FindSymbol(const std::string& program, const std::string& symbol)
{
    static std::map<std::string, std::map<std::string, Symbol>> cache;
    auto it = cache.find(program);
    // When LoadSymbols throws, nothing is stored, and the next lookup tries again.
    if (it == cache.end())
        it = cache.emplace(program, LoadSymbols(program)).first;
    auto s = it->second.find(symbol);
    return s == it->second.end() ? Symbol{} : s->second;
}

uint16_t CodeParagraphs(const std::string& program)
{
    Symbol s = FindSymbol(program, "__code_paras");
    if (!s.found)
        throw std::runtime_error("no __code_paras in " + program);
    return (uint16_t)s.value;
}

}  // namespace kit
