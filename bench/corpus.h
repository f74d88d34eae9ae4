// A deterministic maker of benchmark text: Shift-JIS lines of 20 to 80
// characters, each ending in CR LF, mixed like Japanese prose. About a third
// of the characters are kanji; a few per line are characters of the built-in
// tables (new forms, old forms, variants and standard characters), the rest
// kanji that no table holds. Hiragana, katakana, full-width punctuation,
// ASCII words and digits and some half-width katakana make up the remainder.
// The same seed always gives the same bytes.
#ifndef JIKAEN_BENCH_CORPUS_H_
#define JIKAEN_BENCH_CORPUS_H_

#include <cstdint>
#include <string>
#include <vector>

class CorpusMaker {
 public:
  // Takes the table characters from the four global tables as they stand
  // now: call before the tables are adjusted for JIS78 to get the same text
  // whatever code set the run then uses.
  explicit CorpusMaker(uint64_t seed);

  // Appends one line and its CR LF to out.
  void AppendLine(std::string& out);

  // The two-byte codes the maker draws kanji from.
  const std::vector<uint16_t>& TableKanji() const { return tableKanji_; }
  const std::vector<uint16_t>& OtherKanji() const { return otherKanji_; }

 private:
  uint64_t Next();
  // A value in [low, high].
  uint32_t Between(uint32_t low, uint32_t high);
  void AppendCode(std::string& out, uint16_t code);
  // Appends the next word of prose; returns the number of characters it
  // added, at most `room`.
  uint32_t AppendWord(std::string& out, uint32_t room);
  uint32_t AppendKanji(std::string& out, uint32_t count);

  uint64_t state_;
  std::vector<uint16_t> tableKanji_;
  std::vector<uint16_t> otherKanji_;
  uint32_t firstLevelKanji_ = 0;  // the first of otherKanji_, rows 16 to 47
};

// Writes whole lines to the file at path until the next line would pass
// `bytes`. Returns 1, or 0 after writing why on standard error.
int WriteCorpus(const char* path, uint64_t bytes, uint64_t seed);

// The same text in memory.
std::string MakeCorpus(uint64_t bytes, uint64_t seed);

#endif  // JIKAEN_BENCH_CORPUS_H_
