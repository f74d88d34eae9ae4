// The shape of UTF-8 text: where one well-formed sequence ends, and whether
// a run of bytes is UTF-8 at all. Used to tell a settings file saved as
// UTF-8 from one in Shift-JIS, and to walk its lists by character.
#ifndef JIKAEN_BASE_UTF8_H_
#define JIKAEN_BASE_UTF8_H_

#include <cstddef>
#include <cstdint>

// The UTF-8 byte-order mark, EF BB BF.
extern const char kUtf8Bom[];
constexpr size_t kUtf8BomSize = 3;

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p,
// of the `left` bytes there; 1 for an ASCII byte. 0 when the bytes are no
// well-formed sequence: a byte that starts none, a missing or wrong
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF,
// or a sequence cut by the end. REQUIRES: left >= 1.
size_t Utf8SequenceLength(const unsigned char* p, size_t left);

// The code point of the well-formed sequence of `length` bytes at p.
// REQUIRES: length == Utf8SequenceLength(p, ...).
uint32_t Utf8CodePoint(const unsigned char* p, size_t length);

// A NUL-terminated text walked by UTF-8 character: a well-formed sequence
// is one character, and so is each byte outside one. Utf8CharCount counts
// them; Utf8NthChar gives the position of the character with index n (the
// terminator when the text has n characters or fewer).
uint16_t Utf8CharCount(const char* text);
char* Utf8NthChar(char* text, uint16_t n);
// The bytes of the character at text (1 to 4). REQUIRES: *text != NUL.
size_t Utf8CharBytes(const char* text);

// Stores the UTF-8 of the code page 932 text (length bytes) at out and
// returns its length; 0 when it is not all valid characters or the system
// cannot convert. REQUIRES: room for 3 bytes a byte at out.
size_t Utf8OfSjisText(const char* text, size_t length, char* out);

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

#endif  // JIKAEN_BASE_UTF8_H_
