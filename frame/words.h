// The command tail as words, and text-to-number conversion.
#pragma once

#include "text.h"

// Byte `index` of the command tail at PSP offset 80h: index 0 is its length,
// 1 to 127 the characters.  The only place the programs read it from.
uint8_t CommandTailByte(uint8_t index);

uint16_t ParamWordCount();
// Word i, from 1; an empty text when there are fewer words.
void ParamWord(uint16_t i, Text& word);
// The length of word i, and the index in the tail of its first character,
// without copying it; 0 when there are fewer words.
uint8_t ParamWordSpan(uint16_t i, uint8_t& first);

// The words one after another, as ParamWordSpan splits them: each call
// finds the word after the one it found last, the first word on the first
// call.  Returns its length, 0 once there are no more, and the index of its
// first character in `first`.
uint8_t NextParamWord(uint8_t& first);

// Signed 32-bit decimal, or hexadecimal after "$", with an optional sign.
// Returns 0 on success, otherwise the 1-based position of the character at
// which the conversion failed (one past the end for a text that stops too
// early); `value` is then 0.
uint16_t ParseLongInt(const Text& text, int32_t& value);
// The same for the `length` characters of the command tail from index
// `first` (a word as ParamWordSpan finds it), without copying them.
uint16_t ParseLongIntInTail(uint8_t first, uint8_t length, int32_t& value);
