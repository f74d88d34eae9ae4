// What a character is in each encoding: how many bytes the character that
// a byte starts takes and which bytes may follow its first ones (for the
// conversion of a text as it comes), how a NUL-terminated text such as a
// list of the settings file is walked by character, and the key by which
// a character is looked up. Line ends and other bytes that the text mode
// treats apart are no concern of this file.
#ifndef JIKAEN_CHARSET_CHARSET_H_
#define JIKAEN_CHARSET_CHARSET_H_

#include <cstddef>
#include <cstdint>

#include "charset/encoding.h"
#include "charset/mbchar.h"
#include "charset/utf8.h"

// The shapes of the characters of an encoding, for a text taken a byte at
// a time. Length gives the bytes of the character that a byte starts (1 for
// a byte that starts no longer one); Continues tells whether `next` can
// follow the `have` first bytes of one (REQUIRES: 1 <= have < Length);
// Stray tells whether a byte that starts no longer character is no
// character of the encoding either (a byte of a broken text).

// Shift-JIS: a lead byte (0x81-0x9F, 0xE0-0xFC) takes any byte after it.
struct ShiftJisShape {
  static int Length(unsigned char first) { return IsLeadByte(first) ? 2 : 1; }
  static bool Continues(const unsigned char*, int, unsigned char) { return true; }
  static bool Stray(unsigned char c) { return c == 0x80 || c == 0xA0 || c >= 0xFD; }
};

// EUC-JP: 0xA1-0xFE and a byte 0xA1-0xFE (JIS X 0208), 0x8E and 0xA1-0xDF
// (half-width katakana), 0x8F and two bytes 0xA1-0xFE (JIS X 0212).
struct EucJpShape {
  static int Length(unsigned char first) {
    if (first == 0x8F) return 3;
    return first == 0x8E || (first >= 0xA1 && first <= 0xFE) ? 2 : 1;
  }
  static bool Continues(const unsigned char* first, int, unsigned char next) {
    if (first[0] == 0x8E) return next >= 0xA1 && next <= 0xDF;
    return next >= 0xA1 && next <= 0xFE;
  }
  static bool Stray(unsigned char c) { return c >= 0x80; }
};

// UTF-8: well-formed sequences only (no overlong form, no surrogate,
// nothing above U+10FFFF).
struct Utf8Shape {
  static int Length(unsigned char first) {
    unsigned char low, high;
    size_t length = Utf8Announced(first, low, high);
    return length == 0 ? 1 : static_cast<int>(length);
  }
  static bool Continues(const unsigned char* first, int have, unsigned char next) {
    unsigned char low, high;
    Utf8Announced(first[0], low, high);
    if (have > 1) {
      low = 0x80;
      high = 0xBF;
    }
    return next >= low && next <= high;
  }
  static bool Stray(unsigned char c) { return c >= 0x80; }
};

// The bytes of the whole character that starts at p, of the `left` bytes
// there: 1 for a byte that is a character by itself, 0 when p starts a
// longer character whose bytes are not all there (cut by the end, or
// followed by a byte that cannot continue it). REQUIRES: left >= 1.
int WholeCharLength(Encoding encoding, const unsigned char* p, size_t left);

// Whether the byte, which starts no longer character, is no character of
// the encoding either (a byte of a broken text), as Shape::Stray tells.
bool IsStrayByte(Encoding encoding, unsigned char byte);

// The key of a whole character of `length` bytes for the lookups: the
// value of its bytes (first byte highest) in Shift-JIS and EUC-JP, its code
// point in UTF-8.
uint32_t CharKey(Encoding encoding, const unsigned char* p, int length);

// NUL-terminated texts (the lists of the settings file) walked by
// character. In Shift-JIS as the double-byte primitives walk them (a lead
// byte takes the next byte unless it is the terminator; a lead byte before
// the terminator is a truncated character, not counted); in EUC-JP and
// UTF-8 a whole character is one, and so is each byte outside one.

// The bytes of the character at text: of a whole character, or 1 for a
// byte that is none (a truncated or broken one). 0 at the terminator.
int ListCharBytes(Encoding encoding, const char* text);

// Whether the character at text is a whole character (so that it can stand
// for a character of the text being converted).
bool IsWholeListChar(Encoding encoding, const char* text);

// The number of characters of the text.
uint16_t ListCharCount(Encoding encoding, const char* text);

// The character with index n (from 0); the terminator (or, in Shift-JIS, a
// truncated lead byte before it) when the text has no such character.
char* ListNthChar(Encoding encoding, char* text, uint16_t n);

// The index of the first character of the list whose bytes are those of
// the whole character at `character` (length bytes), or -1.
int ListFindChar(Encoding encoding, const char* list, const char* character, int length);

#endif  // JIKAEN_CHARSET_CHARSET_H_
