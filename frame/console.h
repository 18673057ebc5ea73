// Console text.  Two layers share this interface: the screen console writes
// straight into the text screen at the cursor (NAGBELLS, SANDGLAS, HUSHBOX);
// the DOS console writes to standard output and ends the program when a
// write fails (GLOW, WALLDIAL, STAYUP).  A program links exactly one.
#pragma once

#include "text.h"

void ConsoleStart();
void WriteChars(const char* chars, uint16_t length);
void WriteChar(char c);
uint16_t Write(const char* z);    // returns the length of z
void WriteLine();                 // a line end
void WriteLine(const char* z);    // z and a line end

// A message kept as data: pieces, each ended by a zero, and an empty piece
// at the end.  Each piece goes out as one write, so a message reproduces
// a given sequence of writes exactly.
#define PIECE(z) z "\0"
#define LINE_PIECES(z) PIECE(z) PIECE("\r\n")   // as WriteLine(z) writes it
#define EMPTY_LINE_PIECE PIECE("\r\n")          // as WriteLine() writes it
void WriteMessage(const char* pieces);
// WriteMessage and the end of the program with exit code 0.
[[noreturn]] void EndWithMessage(const char* pieces);

// On the screen console a write of the one byte 01h (a piece made of it,
// for one) stands for the word in hand of the command tail, written as
// typed: the `TailWordLength` characters from index `TailWordFirst`.  No
// text of these programs shows that byte (a face in the screen font).
#define TAIL_WORD_PIECE PIECE("\x01")
extern uint8_t TailWordFirst, TailWordLength;

// Every orderly end that does not go resident.
[[noreturn]] void EndProgram(uint8_t code);
