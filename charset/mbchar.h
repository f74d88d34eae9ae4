// Shift-JIS (code page 932) character primitives. Texts are NUL-terminated
// byte strings whose characters are one byte, or two when the first is a
// lead byte and the next is not NUL. A lead byte directly before the NUL is
// a truncated character: walks stop at it. Every walk starts at the first
// byte, so no search, count or copy starts on a second byte. Positions are
// byte positions in the text given; callers use their offsets in paired
// texts too. Nothing here allocates or fails.
#ifndef JIKAEN_CHARSET_MBCHAR_H_
#define JIKAEN_CHARSET_MBCHAR_H_

#include <cstdint>

// 0x81-0x9F and 0xE0-0xFC.
bool IsLeadByte(unsigned char c);

// 0x40-0x7E and 0x80-0xFC.
bool IsTrailByte(unsigned char c);

// 1 when code lies in 0x8140-0x889E and its low byte is a trail byte (the
// double-byte symbols, letters and kana before the first kanji), else 0.
int16_t IsNonKanji(uint16_t code);

// The Shift-JIS code (lead * 256 + second byte) of the JIS X 0208
// character in row and cell, both 1 to 94.
uint16_t SjisOfRowCell(unsigned row, unsigned cell);

// The first character whose code (byte, or lead * 256 + second byte) equals
// code; code 0 finds the terminator. nullptr when there is none.
char* MbFindChar(char* text, uint16_t code);
const char* MbFindChar(const char* text, uint16_t code);

// The first occurrence of pattern that starts on a character boundary
// (compared byte by byte), the start of text for an empty pattern, or
// nullptr.
char* MbFindString(char* text, const char* pattern);
const char* MbFindString(const char* text, const char* pattern);

// The number of characters; a truncated character is not counted.
uint16_t MbCharCount(const char* text);

// The number of whole characters within the first n bytes. For an offset on
// a character boundary, the index of the character that starts there.
uint16_t MbCharsInBytes(const char* text, uint16_t n);

// The number of bytes taken by the first n characters (fewer at the end).
uint16_t MbBytesForChars(const char* text, uint16_t n);

// The character with index n (from 0): past the last one, the terminator or
// the truncated lead byte before it. nullptr when text is nullptr.
char* MbNthChar(char* text, uint16_t n);
const char* MbNthChar(const char* text, uint16_t n);

// Copies n characters of source (fewer when it ends) to dest, then one NUL
// for every character that was missing; writes no terminator after n whole
// characters. Returns dest. REQUIRES: dest has room for 2 * n bytes.
char* MbCopyChars(char* dest, const char* source, uint16_t n);

#endif  // JIKAEN_CHARSET_MBCHAR_H_
