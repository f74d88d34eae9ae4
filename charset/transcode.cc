#include "charset/transcode.h"

#include <cstring>

#include "base/platform.h"
#include "charset/charset.h"
#include "charset/mbchar.h"
#include "charset/utf8.h"

namespace {

// "\xEF\xBF\xBD": U+FFFD REPLACEMENT CHARACTER in UTF-8.
const char kReplacement[] = "\xef\xbf\xbd";
constexpr size_t kReplacementLength = sizeof kReplacement - 1;

unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// The Shift-JIS form of a whole character of `from`; 0 for none.
int ToSjis(Encoding from, const char* ch, int length, char* out) {
  unsigned char first = Byte(ch);
  if (from == Encoding::kShiftJis || (length == 1 && first < 0x80)) {
    std::memcpy(out, ch, static_cast<size_t>(length));
    return length;
  }
  if (from == Encoding::kUtf8) {
    return static_cast<int>(PlatformUtf8CharToSjis(ch, static_cast<size_t>(length), out));
  }
  if (length != 2) return 0;  // a JIS X 0212 character, or a byte of none
  unsigned char second = Byte(ch + 1);
  if (first == 0x8E) {
    out[0] = static_cast<char>(second);
    return 1;
  }
  uint16_t code = SjisOfRowCell(first - 0xA0u, second - 0xA0u);
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

// The EUC-JP form of a Shift-JIS character; 0 when EUC-JP has none (a row
// past 94, a single byte of neither ASCII nor half-width katakana).
int EucOfSjis(const char* sjis, int length, char* out) {
  unsigned char first = Byte(sjis);
  if (length == 1) {
    if (first < 0x80) {
      out[0] = sjis[0];
      return 1;
    }
    if (first < 0xA1 || first > 0xDF) return 0;
    out[0] = static_cast<char>(0x8E);
    out[1] = sjis[0];
    return 2;
  }
  unsigned char second = Byte(sjis + 1);
  if (!IsLeadByte(first) || !IsTrailByte(second)) return 0;
  unsigned lead = first >= 0xE0 ? first - 0x40u : first;
  unsigned row = (lead - 0x81u) * 2 + 1;
  unsigned cell;
  if (second >= 0x9F) {
    ++row;
    cell = second - 0x9Eu;
  } else {
    cell = second - 0x3Fu - (second >= 0x80 ? 1u : 0u);
  }
  if (row > 94) return 0;
  out[0] = static_cast<char>(0xA0 + row);
  out[1] = static_cast<char>(0xA0 + cell);
  return 2;
}

// The UTF-8 form of a Shift-JIS character; 0 for none.
int Utf8OfSjis(const char* sjis, int length, char* out) {
  if (length == 1 && Byte(sjis) < 0x80) {
    out[0] = sjis[0];
    return 1;
  }
  // Bytes that some systems' tables take as characters of their own
  // although code page 932 assigns them none.
  if (length == 1 && IsStrayByte(Encoding::kShiftJis, Byte(sjis))) return 0;
  return static_cast<int>(PlatformSjisCharToUtf8(sjis, static_cast<size_t>(length), out));
}

// The bytes of the character at p of the source (left bytes there) and
// whether it is whole: a byte that is none counts as one, and so does a
// Shift-JIS lead byte before a byte that is no second byte.
int SourceCharLength(Encoding from, const char* p, size_t left, bool& whole) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
  int length = WholeCharLength(from, bytes, left);
  if (from == Encoding::kShiftJis && length == 2 && !IsTrailByte(bytes[1])) length = 0;
  whole = length > 1 || (length == 1 && !IsStrayByte(from, bytes[0]));
  return length > 0 ? length : 1;
}

}  // namespace

int TranscodeChar(Encoding from, const char* ch, int length, Encoding to, char* out) {
  if (from == to) {
    std::memcpy(out, ch, static_cast<size_t>(length));
    return length;
  }
  char sjis[2];
  int sjisLength = ToSjis(from, ch, length, sjis);
  if (sjisLength == 0) return 0;
  switch (to) {
    case Encoding::kShiftJis:
      std::memcpy(out, sjis, static_cast<size_t>(sjisLength));
      return sjisLength;
    case Encoding::kEucJp:
      return EucOfSjis(sjis, sjisLength, out);
    case Encoding::kUtf8:
      break;
  }
  return Utf8OfSjis(sjis, sjisLength, out);
}

Transcoder::Transcoder(Encoding from, Encoding to, const char* text, size_t length)
    : from_(from), to_(to), in_(text), left_(length) {}

size_t Transcoder::Next(char* out, size_t room) {
  // Without the system's converter, code page 932 goes to UTF-8 as it is.
  if (from_ == to_ || (from_ == Encoding::kShiftJis && to_ == Encoding::kUtf8 &&
                       !PlatformHasSjisToUtf8())) {
    size_t take = left_ < room ? left_ : room;
    std::memcpy(out, in_, take);
    in_ += take;
    left_ -= take;
    return take;
  }
  size_t used = 0;
  while (left_ > 0 && room - used >= static_cast<size_t>(kMaxCharBytes)) {
    bool whole;
    int length = SourceCharLength(from_, in_, left_, whole);
    int made = whole ? TranscodeChar(from_, in_, length, to_, out + used) : 0;
    if (made == 0 && to_ == Encoding::kUtf8) {
      std::memcpy(out + used, kReplacement, kReplacementLength);
      made = static_cast<int>(kReplacementLength);
    } else if (made == 0 && whole) {
      out[used] = '?';
      made = 1;
    } else if (made == 0) {
      out[used] = in_[0];
      made = 1;
    }
    used += static_cast<size_t>(made);
    in_ += length;
    left_ -= static_cast<size_t>(length);
  }
  return used;
}

size_t TranscodeText(Encoding from, Encoding to, const char* text, size_t length, char* out,
                     size_t room) {
  Transcoder transcoder(from, to, text, length);
  size_t used = 0;
  for (;;) {
    if (room - used < static_cast<size_t>(kMaxCharBytes)) {
      char rest[kMaxCharBytes];
      size_t got = transcoder.Next(rest, sizeof rest);
      if (got == 0) return used;
      size_t fit = got < room - used ? got : room - used;
      std::memcpy(out + used, rest, fit);
      if (fit < got) return room + 1;
      used += got;
      continue;
    }
    size_t got = transcoder.Next(out + used, room - used);
    if (got == 0) return used;
    used += got;
  }
}
