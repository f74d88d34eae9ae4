#include "bench/corpus.h"

#include <cstdio>

#include "charset/mbchar.h"
#include "convert/tables.h"

namespace {

// Full-width punctuation: 、。・ー「」！？（）
const uint16_t kPunctuation[] = {0x8141, 0x8142, 0x8145, 0x815B, 0x8175,
                                 0x8176, 0x8149, 0x8148, 0x8169, 0x816A};

// Marks every kanji of a table (the retired mark of a JIS78 table is none).
void MarkTable(const char* table, std::vector<bool>& inTable) {
  // Reads two bytes per character and stops at a NUL in either place, so an odd last byte is
  // ignored.
  for (const char* p = table; p[0] != '\0' && p[1] != '\0'; p += 2) {
    uint16_t code = static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 |
                                          static_cast<unsigned char>(p[1]));
    if (!IsNonKanji(code)) inTable[code] = true;
  }
}

}  // namespace

CorpusMaker::CorpusMaker(uint64_t seed) : state_(seed) {
  // Marking by code merges kanji that stand in several tables, so each enters the pool once.
  std::vector<bool> inTable(0x10000, false);
  MarkTable(NewKanjiTable, inTable);
  MarkTable(OldKanjiTable, inTable);
  MarkTable(ItaijiTable, inTable);
  MarkTable(SeijiTable, inTable);
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (inTable[code]) tableKanji_.push_back(static_cast<uint16_t>(code));
  }
  // Kanji are rows 16 to 84; row 47 ends at cell 51 and row 84 at cell 6.
  for (uint32_t row = 16; row <= 84; ++row) {
    uint32_t cells = row == 47 ? 51 : row == 84 ? 6 : 94;
    for (uint32_t cell = 1; cell <= cells; ++cell) {
      uint16_t code = SjisOfRowCell(row, cell);
      if (!inTable[code]) otherKanji_.push_back(code);
    }
    // Rows are added in ascending order, so the first firstLevelKanji_ entries are exactly those
    // of rows 16 to 47.
    if (row == 47) firstLevelKanji_ = static_cast<uint32_t>(otherKanji_.size());
  }
}

uint64_t CorpusMaker::Next() {
  // splitmix64: fast, and the same sequence on every machine.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t CorpusMaker::Between(uint32_t low, uint32_t high) {
  // Both ends are included. Needs low <= high, and a range short of all 32-bit values, as the
  // divisor would wrap to 0.
  return low + static_cast<uint32_t>(Next() % (high - low + 1));
}

void CorpusMaker::AppendCode(std::string& out, uint16_t code) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

uint32_t CorpusMaker::AppendKanji(std::string& out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // One kanji in seven is a table character: two or three per line.
    // Other kanji lean to the first level (rows 16 to 47), as prose does.
    if (!tableKanji_.empty() && Between(0, 6) == 0) {
      AppendCode(out, tableKanji_[Between(0, tableKanji_.size() - 1)]);
    } else if (Between(0, 4) != 0) {
      AppendCode(out, otherKanji_[Between(0, firstLevelKanji_ - 1)]);
    } else {
      // Draws from the whole pool, rows up to 47 included, in one of five cases that are not table
      // kanji.
      AppendCode(out, otherKanji_[Between(0, otherKanji_.size() - 1)]);
    }
  }
  return count;
}

uint32_t CorpusMaker::AppendWord(std::string& out, uint32_t room) {
  // Cuts a word to the room left in the line. As room is at least 1, every word adds a character
  // and the loop in AppendLine ends.
  auto fit = [room](uint32_t n) { return n < room ? n : room; };
  uint32_t kind = Between(0, 99);
  if (kind < 40) return AppendKanji(out, fit(Between(1, 3)));
  uint32_t n;
  if (kind < 73) {  // hiragana: okurigana and particles
    n = fit(Between(1, 4));
    for (uint32_t i = 0; i < n; ++i) AppendCode(out, static_cast<uint16_t>(Between(0x829F, 0x82F1)));
  } else if (kind < 79) {  // a katakana word
    n = fit(Between(2, 6));
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t code = static_cast<uint16_t>(Between(0x8340, 0x8395));
      // Codes from 0x837F on move up by one, so 0x837F gives 0x8380 and 0x8395 gives 0x8396.
      AppendCode(out, code >= 0x837F ? code + 1 : code);  // 0x837F is no character
    }
  } else if (kind < 91) {
    n = 1;
    AppendCode(out, kPunctuation[Between(0, sizeof kPunctuation / sizeof kPunctuation[0] - 1)]);
  } else if (kind < 95) {  // an ASCII word and a blank
    // n includes the blank; with room for 1, only the blank is written.
    n = fit(Between(2, 8) + 1);
    for (uint32_t i = 0; i + 1 < n; ++i) out += static_cast<char>(Between('a', 'z'));
    out += ' ';
  } else if (kind < 98) {
    n = fit(Between(1, 4));
    for (uint32_t i = 0; i < n; ++i) out += static_cast<char>(Between('0', '9'));
  } else {  // half-width katakana
    n = fit(Between(2, 5));
    for (uint32_t i = 0; i < n; ++i) out += static_cast<char>(Between(0xA1, 0xDF));
  }
  return n;
}

void CorpusMaker::AppendLine(std::string& out) {
  uint32_t length = Between(20, 80);
  for (uint32_t n = 0; n < length;) n += AppendWord(out, length - n);
  out += "\r\n";
}

int WriteCorpus(const char* path, uint64_t bytes, uint64_t seed) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return 0;
  }
  CorpusMaker maker(seed);
  std::string chunk;
  std::string line;
  uint64_t written = 0;
  int ok = 1;
  for (;;) {
    line.clear();
    maker.AppendLine(line);
    // The line that would pass the limit is dropped, so the file ends with a whole line and may be
    // shorter than asked. MakeCorpus stops by the same test, so both give the same text for the
    // same arguments.
    if (written + chunk.size() + line.size() > bytes) break;
    chunk += line;
    if (chunk.size() >= (1u << 20)) {
      ok &= std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      written += chunk.size();
      chunk.clear();
    }
  }
  ok &= std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  // Closing flushes buffered data, so a write error may first show here.
  ok &= std::fclose(file) == 0;
  if (!ok) std::perror(path);
  return ok;
}

std::string MakeCorpus(uint64_t bytes, uint64_t seed) {
  CorpusMaker maker(seed);
  std::string text;
  std::string line;
  for (;;) {
    line.clear();
    maker.AppendLine(line);
    if (text.size() + line.size() > bytes) return text;
    text += line;
  }
}
