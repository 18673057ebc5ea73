// Console text.  Two layers share this interface: the screen console writes
// straight into the text screen at the cursor (NAGBELLS, SANDGLAS, HUSHBOX);
// the DOS console writes to standard output and ends the program when a
// write fails (GLOW, WALLDIAL, STAYUP).  A program links exactly one.
#pragma once

#include "text.h"

void ConsoleStart();
void WriteChars(const char* chars, uint16_t length);
void WriteChar(char c);
void Write(const char* z);
void WriteText(const Text& t);
void WriteLine();                 // a line end
void WriteLine(const char* z);    // z and a line end

// Every orderly end that does not go resident.
[[noreturn]] void EndProgram(uint8_t code);
