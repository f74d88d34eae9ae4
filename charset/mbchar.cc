#include "charset/mbchar.h"

#include <cstddef>

namespace {

constexpr unsigned char kLead = 0x04;
constexpr unsigned char kTrail = 0x08;

// Class bits of every byte value: kLead for 0x81-0x9F and 0xE0-0xFC, kTrail
// for 0x40-0x7E and 0x80-0xFC.
struct ByteClasses {
  unsigned char bits[256];
  constexpr ByteClasses() : bits() {
    for (int c = 0; c < 256; ++c) {
      unsigned char b = 0;
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) b |= kLead;
      if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC)) b |= kTrail;
      bits[c] = b;
    }
  }
};

constexpr ByteClasses kClasses;

inline unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// True when p starts a two-byte character (a lead byte not before the NUL).
inline bool IsDoubleAt(const char* p) { return IsLeadByte(Byte(p)) && p[1] != '\0'; }

// A lead byte directly followed by the terminator.
inline bool IsTruncatedAt(const char* p) { return IsLeadByte(Byte(p)) && p[1] == '\0'; }

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

bool IsLeadByte(unsigned char c) { return (kClasses.bits[c] & kLead) != 0; }

bool IsTrailByte(unsigned char c) { return (kClasses.bits[c] & kTrail) != 0; }

int16_t IsNonKanji(uint16_t code) {
  return code >= 0x8140 && code <= 0x889E && IsTrailByte(static_cast<unsigned char>(code & 0xFF))
             ? 1
             : 0;
}

const char* MbFindChar(const char* text, uint16_t code) {
  for (const char* p = text;;) {
    if (IsLeadByte(Byte(p))) {
      if (p[1] == '\0') return code == 0 ? p + 1 : nullptr;
      if (Byte(p) * 256u + Byte(p + 1) == code) return p;
      p += 2;
    } else {
      if (Byte(p) == code) return p;
      if (*p == '\0') return nullptr;
      p += 1;
    }
  }
}

char* MbFindChar(char* text, uint16_t code) {
  return const_cast<char*>(MbFindChar(static_cast<const char*>(text), code));
}

const char* MbFindString(const char* text, const char* pattern) {
  size_t patternLength = Length(pattern);
  if (patternLength == 0) return text;
  size_t textLength = Length(text);
  if (textLength == 0 || patternLength > textLength) return nullptr;
  const char* last = text + (textLength - patternLength);
  for (const char* p = text; p <= last; p += IsDoubleAt(p) ? 2 : 1) {
    size_t i = 0;
    while (pattern[i] != '\0' && p[i] != '\0' && p[i] == pattern[i]) ++i;
    if (pattern[i] == '\0') return p;
  }
  return nullptr;
}

char* MbFindString(char* text, const char* pattern) {
  return const_cast<char*>(MbFindString(static_cast<const char*>(text), pattern));
}

uint16_t MbCharCount(const char* text) {
  uint16_t count = 0;
  for (const char* p = text; *p != '\0' && !IsTruncatedAt(p); p += IsDoubleAt(p) ? 2 : 1) {
    ++count;
  }
  return count;
}

uint16_t MbCharsInBytes(const char* text, uint16_t n) {
  uint16_t count = 0;
  uint16_t used = 0;
  for (const char* p = text; used < n && *p != '\0';) {
    if (IsLeadByte(Byte(p))) {
      if (used + 2 > n || p[1] == '\0') break;
      used += 2;
      p += 2;
    } else {
      used += 1;
      p += 1;
    }
    ++count;
  }
  return count;
}

uint16_t MbBytesForChars(const char* text, uint16_t n) {
  uint16_t bytes = 0;
  const char* p = text;
  for (uint16_t i = 0; i < n && *p != '\0' && !IsTruncatedAt(p); ++i) {
    int step = IsDoubleAt(p) ? 2 : 1;
    bytes += step;
    p += step;
  }
  return bytes;
}

const char* MbNthChar(const char* text, uint16_t n) {
  if (text == nullptr) return nullptr;
  return text + MbBytesForChars(text, n);
}

char* MbNthChar(char* text, uint16_t n) {
  return const_cast<char*>(MbNthChar(static_cast<const char*>(text), n));
}

char* MbCopyChars(char* dest, const char* source, uint16_t n) {
  char* d = dest;
  const char* s = source;
  uint16_t copied = 0;
  for (; copied < n && *s != '\0' && !IsTruncatedAt(s); ++copied) {
    *d++ = *s++;
    if (IsLeadByte(Byte(s - 1))) *d++ = *s++;
  }
  for (; copied < n; ++copied) *d++ = '\0';
  return dest;
}

uint16_t SjisOfRowCell(unsigned row, unsigned cell) {
  unsigned j1 = row + 0x20;
  unsigned j2 = cell + 0x20;
  unsigned lead = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned trail = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  return static_cast<uint16_t>(lead << 8 | trail);
}
