#include "charset/charset.h"

#include <cstring>

namespace {

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// The whole character at p in the encoding of Shape, or 0.
template <class Shape>
int WholeOf(const unsigned char* p, size_t left) {
  int need = Shape::Length(p[0]);
  if (static_cast<size_t>(need) > left) return 0;
  for (int have = 1; have < need; ++have) {
    if (!Shape::Continues(p, have, p[have])) return 0;
  }
  return need;
}

// The bytes of a NUL-terminated text from text on, up to 4: the room a
// whole character can take.
size_t Within(const char* text) {
  size_t left = 0;
  while (left < static_cast<size_t>(kMaxCharBytes) && text[left] != '\0') ++left;
  return left;
}

}  // namespace

int WholeCharLength(Encoding encoding, const unsigned char* p, size_t left) {
  switch (encoding) {
    case Encoding::kShiftJis:
      return WholeOf<ShiftJisShape>(p, left);
    case Encoding::kEucJp:
      return WholeOf<EucJpShape>(p, left);
    case Encoding::kUtf8:
      break;
  }
  return WholeOf<Utf8Shape>(p, left);
}

bool IsStrayByte(Encoding encoding, unsigned char byte) {
  switch (encoding) {
    case Encoding::kShiftJis:
      return ShiftJisShape::Stray(byte);
    case Encoding::kEucJp:
      return EucJpShape::Stray(byte);
    case Encoding::kUtf8:
      break;
  }
  return Utf8Shape::Stray(byte);
}

uint32_t CharKey(Encoding encoding, const unsigned char* p, int length) {
  if (encoding == Encoding::kUtf8) return Utf8CodePoint(p, static_cast<size_t>(length));
  uint32_t key = 0;
  for (int i = 0; i < length; ++i) key = key << 8 | p[i];
  return key;
}

int ListCharBytes(Encoding encoding, const char* text) {
  if (*text == '\0') return 0;
  if (encoding == Encoding::kShiftJis) return IsLeadByte(Bytes(text)[0]) && text[1] != '\0' ? 2 : 1;
  int whole = WholeCharLength(encoding, Bytes(text), Within(text));
  return whole > 0 ? whole : 1;
}

bool IsWholeListChar(Encoding encoding, const char* text) {
  if (*text == '\0') return false;
  if (encoding == Encoding::kShiftJis) return MbBytesForChars(text, 1) != 0;
  int whole = WholeCharLength(encoding, Bytes(text), Within(text));
  return whole > 1 || (whole == 1 && !IsStrayByte(encoding, Bytes(text)[0]));
}

uint16_t ListCharCount(Encoding encoding, const char* text) {
  if (encoding == Encoding::kShiftJis) return MbCharCount(text);
  uint16_t count = 0;
  for (; *text != '\0'; text += ListCharBytes(encoding, text)) ++count;
  return count;
}

char* ListNthChar(Encoding encoding, char* text, uint16_t n) {
  if (encoding == Encoding::kShiftJis) return MbNthChar(text, n);
  for (; *text != '\0' && n > 0; --n) text += ListCharBytes(encoding, text);
  return text;
}

int ListFindChar(Encoding encoding, const char* list, const char* character, int length) {
  int index = 0;
  for (const char* p = list; *p != '\0'; p += ListCharBytes(encoding, p), ++index) {
    if (ListCharBytes(encoding, p) == length && IsWholeListChar(encoding, p) &&
        std::memcmp(p, character, static_cast<size_t>(length)) == 0) {
      return index;
    }
  }
  return -1;
}
