// Fuzz target for the Shift-JIS primitives. The input is two parameter
// bytes, then a text up to the first NUL, then a pattern up to the next NUL.
// Beside "no crash and no access outside the text", it checks that every
// position found lies on a character boundary of the text, that each search
// finds the first match and misses none, and that the counts agree with
// each other and with a plain walk over the characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charset/mbchar.h"
#include "fuzz/fuzz_support.h"

namespace {

// Texts stay well under 32 KiB: the counts of the primitives are 16-bit.
constexpr size_t kMaxText = 30000;

bool Lead(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Character starts of a text, walked without the primitives. A lead byte
// before the NUL is a truncated character and is left out.
struct Walk {
  std::vector<size_t> starts;  // whole characters
  size_t length = 0;
  bool truncated = false;
  size_t end = 0;  // where the walk stops: the NUL or the truncated lead
};

Walk WalkText(const char* text) {
  Walk w;
  w.length = std::strlen(text);
  size_t i = 0;
  while (text[i] != '\0') {
    if (Lead(text[i])) {
      if (text[i + 1] == '\0') {
        w.truncated = true;
        break;
      }
      w.starts.push_back(i);
      i += 2;
    } else {
      w.starts.push_back(i);
      i += 1;
    }
  }
  w.end = i;
  return w;
}

uint16_t CodeAt(const char* p) {
  unsigned char b = static_cast<unsigned char>(p[0]);
  if (Lead(p[0]) && p[1] != '\0') return static_cast<uint16_t>(b * 256 + static_cast<unsigned char>(p[1]));
  return b;
}

void CheckClasses() {
  for (int c = 0; c < 256; ++c) {
    unsigned char b = static_cast<unsigned char>(c);
    FUZZ_CHECK(IsLeadByte(b) == Lead(static_cast<char>(b)));
    FUZZ_CHECK(IsTrailByte(b) == ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC)));
  }
}

void CheckFindChar(const char* text, const Walk& w, uint16_t code) {
  const char* found = MbFindChar(text, code);
  const char* expected = nullptr;
  for (size_t start : w.starts) {
    if (CodeAt(text + start) == code) {
      expected = text + start;
      break;
    }
  }
  if (expected == nullptr && code == 0) expected = text + w.length;
  FUZZ_CHECK(found == expected);
}

void CheckFindString(const char* text, const Walk& w, const char* pattern) {
  const char* found = MbFindString(text, pattern);
  size_t plen = std::strlen(pattern);
  const char* expected = nullptr;
  if (plen == 0) {
    expected = text;
  } else if (plen <= w.length) {
    // Candidates: the character starts, and the truncated lead byte.
    std::vector<size_t> candidates = w.starts;
    if (w.truncated) candidates.push_back(w.end);
    for (size_t start : candidates) {
      if (start + plen > w.length) break;
      if (std::memcmp(text + start, pattern, plen) == 0) {
        expected = text + start;
        break;
      }
    }
  }
  FUZZ_CHECK(found == expected);
}

void CheckCounts(const char* text, const Walk& w, uint16_t n) {
  uint16_t count = MbCharCount(text);
  FUZZ_CHECK(count == w.starts.size());
  FUZZ_CHECK(MbCharsInBytes(text, static_cast<uint16_t>(w.length)) == count);
  FUZZ_CHECK(MbBytesForChars(text, count) == w.end);
  FUZZ_CHECK(MbNthChar(text, count) == text + w.end);
  FUZZ_CHECK(MbNthChar(static_cast<const char*>(nullptr), n) == nullptr);

  // A few indices and byte budgets chosen by the input.
  const uint16_t indices[] = {0, 1, n, static_cast<uint16_t>(n % (count + 1)),
                              static_cast<uint16_t>(count + 1)};
  for (uint16_t k : indices) {
    size_t bytes = k < w.starts.size() ? w.starts[k] : w.end;
    FUZZ_CHECK(MbBytesForChars(text, k) == bytes);
    const char* nth = MbNthChar(text, k);
    FUZZ_CHECK(nth == text + bytes);
    if (k <= count) FUZZ_CHECK(MbCharsInBytes(text, static_cast<uint16_t>(bytes)) == k);
  }
  // Chars within a budget that may end inside a two-byte character.
  uint16_t budget = static_cast<uint16_t>(n % (w.length + 2));
  size_t whole = 0;
  for (size_t i = 0; i < w.starts.size(); ++i) {
    size_t next = i + 1 < w.starts.size() ? w.starts[i + 1] : w.end;
    if (next <= budget) whole = i + 1;
  }
  FUZZ_CHECK(MbCharsInBytes(text, budget) == whole);
}

void CheckCopy(const char* source, const Walk& w, uint16_t n) {
  // The destination has exactly 2 * n bytes, so that a write past them is
  // caught; a canary byte before and after it as well.
  std::vector<char> dest(2 * static_cast<size_t>(n) + 2, '\x55');
  char* result = MbCopyChars(dest.data() + 1, source, n);
  FUZZ_CHECK(result == dest.data() + 1);
  size_t copied = n < w.starts.size() ? n : w.starts.size();
  size_t bytes = copied < w.starts.size() ? w.starts[copied] : w.end;
  FUZZ_CHECK(std::memcmp(dest.data() + 1, source, bytes) == 0);
  for (size_t i = 0; i < n - copied; ++i) FUZZ_CHECK(dest[1 + bytes + i] == '\0');
  size_t written = bytes + (n - copied);
  FUZZ_CHECK(written <= 2 * static_cast<size_t>(n));
  for (size_t i = 1 + written; i < dest.size(); ++i) FUZZ_CHECK(dest[i] == '\x55');
  FUZZ_CHECK(dest[0] == '\x55');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool classes_checked = false;
  if (!classes_checked) {
    CheckClasses();
    classes_checked = true;
  }
  if (size < 2 || size > kMaxText) return 0;
  uint16_t n = static_cast<uint16_t>(data[0] | (data[1] << 8));
  // Own copies, each exactly as long as its text, so that a read past the
  // terminator is caught.
  const char* rest = reinterpret_cast<const char*>(data + 2);
  size_t rest_size = size - 2;
  size_t text_len = strnlen(rest, rest_size);
  std::vector<char> text(rest, rest + text_len);
  text.push_back('\0');
  std::vector<char> pattern;
  if (text_len < rest_size) {
    const char* p = rest + text_len + 1;
    size_t plen = strnlen(p, rest_size - text_len - 1);
    pattern.assign(p, p + plen);
  }
  pattern.push_back('\0');

  Walk w = WalkText(text.data());
  Walk pw = WalkText(pattern.data());
  CheckCounts(text.data(), w, n);
  CheckFindString(text.data(), w, pattern.data());
  CheckFindChar(text.data(), w, n);
  CheckFindChar(text.data(), w, 0);
  if (!pw.starts.empty()) CheckFindChar(text.data(), w, CodeAt(pattern.data()));
  CheckCopy(text.data(), w, static_cast<uint16_t>(n % 64));
  CheckCopy(pattern.data(), pw, static_cast<uint16_t>(n % 5));
  // IsNonKanji by its definition.
  bool in_range = n >= 0x8140 && n <= 0x889E;
  unsigned char low = static_cast<unsigned char>(n & 0xFF);
  bool trail = (low >= 0x40 && low <= 0x7E) || (low >= 0x80 && low <= 0xFC);
  FUZZ_CHECK(IsNonKanji(n) == ((in_range && trail) ? 1 : 0));
  return 0;
}
