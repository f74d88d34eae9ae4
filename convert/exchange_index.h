// An index of where each character first occurs in a text: a built-in
// table, the never-convert list or a user list. Built once before the
// conversion pass, it answers a lookup with one array access where a scan
// would walk the text. Its answers are those of MbFindString with the
// character as the pattern: the first occurrence that starts on a character
// boundary, compared byte for byte.
#ifndef JIKAEN_CONVERT_EXCHANGE_INDEX_H_
#define JIKAEN_CONVERT_EXCHANGE_INDEX_H_

#include <cstdint>

class ExchangeIndex {
 public:
  // The index of no text: Build must run before any lookup.
  ExchangeIndex() = default;
  ~ExchangeIndex() { delete[] twoByte_; }
  ExchangeIndex(const ExchangeIndex&) = delete;
  ExchangeIndex& operator=(const ExchangeIndex&) = delete;

  // Indexes text as it stands now. REQUIRES: text stays unchanged, and
  // alive, while the index is used. A text of 65535 bytes or more, or one
  // for which memory for the index is exhausted, is scanned by Find.
  void Build(const char* text);

  // Whether the text is indexed (see Build).
  bool Indexed() const { return scan_ == 0; }

  // The byte offset in the text of the first occurrence of the two bytes
  // code >> 8 and code & 0xFF starting on a character boundary, or -1. For a
  // code whose bytes are both non-zero this is the offset of
  // MbFindString(text, pattern of those two bytes). REQUIRES: Indexed().
  int32_t FindCode(uint16_t code) const {
    return static_cast<int32_t>(twoByte_[code]) - 1;
  }

  // MbFindString(text, unit) for a unit of at most two bytes and a NUL;
  // falls back to the scan for a longer unit or a text too long to index.
  const char* Find(const char* unit) const;

 private:
  const char* text_ = nullptr;
  int16_t scan_ = 1;  // the text is scanned, not indexed
  // Offset + 1 of the first occurrence, 0 for none.
  uint16_t oneByte_[256] = {};
  uint16_t* twoByte_ = nullptr;  // 0x10000 entries, on the heap
};

#endif  // JIKAEN_CONVERT_EXCHANGE_INDEX_H_
