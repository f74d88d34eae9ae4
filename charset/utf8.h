// The shape of UTF-8 text: where one well-formed sequence ends, its code
// point, whether a run of bytes is UTF-8 at all, and the shape of 64 bytes
// at once for the conversion's fast way through UTF-8 text.
#ifndef JIKAEN_CHARSET_UTF8_H_
#define JIKAEN_CHARSET_UTF8_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The UTF-8 byte-order mark, EF BB BF.
extern const char kUtf8Bom[];
constexpr size_t kUtf8BomSize = 3;

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p,
// of the `left` bytes there; 1 for an ASCII byte. 0 when the bytes are no
// well-formed sequence: a byte that starts none, a missing or wrong
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF,
// or a sequence cut by the end. REQUIRES: left >= 1.
size_t Utf8SequenceLength(const unsigned char* p, size_t left);

// The length (1 to 4) of the sequence that the byte `first` starts, and the
// range its second byte must lie in (which rules out overlong forms,
// surrogates and values past U+10FFFF); 0 for a byte that starts none.
size_t Utf8Announced(unsigned char first, unsigned char& low, unsigned char& high);

// The code point of the well-formed sequence of `length` bytes at p.
// REQUIRES: length == Utf8SequenceLength(p, ...).
uint32_t Utf8CodePoint(const unsigned char* p, size_t length);

// Stores the UTF-8 sequence of the code point at out (room for 4 bytes) and
// returns its length. REQUIRES: code <= 0x10FFFF and no surrogate.
size_t Utf8Encode(uint32_t code, char* out);

// Whether the code point is a variation selector (U+FE00-U+FE0F,
// U+E0100-U+E01EF), which asks for a glyph of the character before it.
inline bool IsVariationSelector(uint32_t code) {
  return (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0xE0100 && code <= 0xE01EF);
}

// The bytes of the whole variation selector that starts at p, of the
// `left` bytes there: 3 or 4; 0 when p starts none; -1 when the bytes there
// are too few to tell.
inline int VariationSelectorAt(const unsigned char* p, size_t left) {
  if (left == 0) return -1;
  if (p[0] == 0xEF) {
    if (left < 3) return left == 2 && p[1] != 0xB8 ? 0 : -1;
    return p[1] == 0xB8 && (p[2] & 0xF0) == 0x80 ? 3 : 0;
  }
  if (p[0] != 0xF3) return 0;
  if (left < 4) return -1;
  if (p[1] != 0xA0 || p[2] < 0x84 || p[2] > 0x87 || (p[3] & 0xC0) != 0x80) return 0;
  return p[2] < 0x87 || p[3] <= 0xAF ? 4 : 0;
}

// Follows a text given in pieces and tells whether all of it is UTF-8 with
// at least one multi-byte sequence. A sequence may be cut between pieces.
class Utf8Check {
 public:
  void Add(const unsigned char* bytes, size_t count);
  // 1 when every byte added lies in a well-formed sequence, the last one
  // complete, and at least one sequence has more than one byte.
  int16_t IsUtf8Text() const;
  // 1 when no byte added so far lies outside a well-formed sequence (a
  // sequence cut at the end of the last piece counts as well formed) and at
  // least one sequence has more than one byte: the test for the first bytes
  // of a text whose end is not looked at.
  int16_t IsUtf8Start() const { return !invalid_ && multiByte_ ? 1 : 0; }
  // Whether a byte added lies outside any well-formed sequence.
  bool Failed() const { return invalid_ != 0; }
  // Whether the last piece ended after a whole sequence.
  bool Complete() const { return carried_ == 0; }

 private:
  unsigned char carry_[4] = {0, 0, 0, 0};  // the start of a cut sequence
  size_t carried_ = 0;
  int16_t invalid_ = 0;
  int16_t multiByte_ = 0;
};

// The shape of 64 bytes of UTF-8 text: bit j for byte j.
struct Utf8Scan {
  uint64_t high;        // bytes of 0x80 or more
  uint64_t follows;     // continuation bytes, 0x80-0xBF
  uint64_t plainLeads;  // E1-EC, EE and EF: three-byte starts with no special second byte
  uint64_t lineFeeds;
  uint64_t within;      // bytes from lowest to highest, both included
};

// Scans the 64 bytes at bytes; `within` marks the bytes from lowest to
// highest (which must be at least 0x80). REQUIRES: 64 readable bytes.
inline Utf8Scan ScanUtf8Block(const unsigned char* bytes, unsigned char lowest,
                              unsigned char highest) {
  Utf8Scan scan = {0, 0, 0, 0, 0};
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i low = _mm_set1_epi8(static_cast<char>(0xE1 ^ 0x80));
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xEF ^ 0x80));
  const __m128i surrogates = _mm_set1_epi8(static_cast<char>(0xED));
  const __m128i lineFeed = _mm_set1_epi8(0x0A);
  const __m128i from = _mm_set1_epi8(static_cast<char>(lowest ^ 0x80));
  const __m128i to = _mm_set1_epi8(static_cast<char>(highest ^ 0x80));
  for (int part = 0; part < 4; ++part) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    __m128i biased = _mm_xor_si128(x, bias);
    __m128i away = _mm_or_si128(_mm_cmplt_epi8(biased, from), _mm_cmpgt_epi8(biased, to));
    __m128i outside = _mm_or_si128(_mm_cmplt_epi8(biased, low), _mm_cmpgt_epi8(biased, high));
    __m128i lead = _mm_andnot_si128(_mm_or_si128(outside, _mm_cmpeq_epi8(x, surrogates)),
                                    _mm_set1_epi8(-1));
    int shift = 16 * part;
    auto bitsOf = [](__m128i lanes) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(lanes)));
    };
    scan.high |= bitsOf(x) << shift;
    scan.follows |= bitsOf(_mm_cmpeq_epi8(_mm_and_si128(x, top), continuation)) << shift;
    scan.plainLeads |= bitsOf(lead) << shift;
    scan.lineFeeds |= bitsOf(_mm_cmpeq_epi8(x, lineFeed)) << shift;
    scan.within |= ~bitsOf(away) << shift & (0xFFFFull << shift);
  }
#else
  for (int j = 0; j < 64; ++j) {
    uint64_t bit = 1ull << j;
    unsigned char b = bytes[j];
    if (b >= 0x80) scan.high |= bit;
    if ((b & 0xC0) == 0x80) scan.follows |= bit;
    if (b >= 0xE1 && b <= 0xEF && b != 0xED) scan.plainLeads |= bit;
    if (b == 0x0A) scan.lineFeeds |= bit;
    if (b >= lowest && b <= highest) scan.within |= bit;
  }
#endif
  return scan;
}

#endif  // JIKAEN_CHARSET_UTF8_H_
