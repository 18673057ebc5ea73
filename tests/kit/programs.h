// Where the built DOS programs are, and where things lie inside them.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// build/dos/NAME.EXE
std::string ProgramPath(const std::string& name);

// build/dos/foreign/NAME.COM: a foreign program of the tests' own.
std::string ForeignProgramPath(const std::string& name);

// The file's bytes.
std::string ReadBinary(const std::string& path);

struct Symbol {
    uint32_t value = 0;   // offset in its segment
    bool code = false;    // in the code segment (else data)
    bool found = false;
};

// A symbol of a built program, from its ELF image (nm).  Code symbols are
// offsets from CS, data symbols offsets from the data segment, which starts
// CodeParagraphs(name) paragraphs after CS.
Symbol FindSymbol(const std::string& program, const std::string& symbol);
uint16_t CodeParagraphs(const std::string& program);

}  // namespace kit
