#include "convert/exchange_index.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "convert/jis78.h"
#include "charset/mbchar.h"
#include "convert/tables.h"

namespace {

// The unit of every 16-bit code: its two bytes, or fewer when a byte is
// zero (code 0 is the empty unit).
void UnitOfCode(uint32_t code, char unit[3]) {
  char hi = static_cast<char>(code >> 8);
  char lo = static_cast<char>(code & 0xFF);
  unit[0] = hi != '\0' ? hi : lo;
  unit[1] = hi != '\0' ? lo : '\0';
  unit[2] = '\0';
}

// Checks the index of text against the scan for all 65536 codes.
void ExpectIndexMatchesScan(const char* text, const char* name) {
  auto index = std::make_unique<ExchangeIndex>();
  index->Build(text);
  int mismatches = 0;
  for (uint32_t code = 0; code < 0x10000 && mismatches < 5; ++code) {
    char unit[3];
    UnitOfCode(code, unit);
    const char* scanned = MbFindString(text, unit);
    const char* indexed = index->Find(unit);
    if (indexed != scanned) {
      ++mismatches;
      ADD_FAILURE() << name << ": Find differs for code " << std::hex << code;
    }
    if ((code >> 8) != 0 && (code & 0xFF) != 0) {
      int32_t expected = scanned == nullptr ? -1 : static_cast<int32_t>(scanned - text);
      if (index->FindCode(static_cast<uint16_t>(code)) != expected) {
        ++mismatches;
        ADD_FAILURE() << name << ": FindCode differs for code " << std::hex << code;
      }
    }
  }
}

void ExpectTablesIndexed() {
  ExpectIndexMatchesScan(NewKanjiTable, "NewKanjiTable");
  ExpectIndexMatchesScan(OldKanjiTable, "OldKanjiTable");
  ExpectIndexMatchesScan(ItaijiTable, "ItaijiTable");
  ExpectIndexMatchesScan(SeijiTable, "SeijiTable");
}

// Keeps the four global tables as built in and puts them back afterwards,
// so that the JIS78 adjustment of one test reaches no other.
class SavedTables {
 public:
  SavedTables()
      : saved_{NewKanjiTable, OldKanjiTable, ItaijiTable, SeijiTable} {}
  ~SavedTables() {
    char* tables[] = {NewKanjiTable, OldKanjiTable, ItaijiTable, SeijiTable};
    for (int i = 0; i < 4; ++i) std::memcpy(tables[i], saved_[i].c_str(), saved_[i].size() + 1);
  }

 private:
  std::string saved_[4];
};

TEST(ExchangeIndexTest, MatchesScanOverTablesUnderJis90) { ExpectTablesIndexed(); }

TEST(ExchangeIndexTest, MatchesScanOverTablesUnderJis78) {
  SavedTables saved;
  AdjustForJis78();
  ExpectTablesIndexed();
}

// Lists as the settings file gives them: any bytes, repeats, one-byte
// characters next to two-byte ones, a lead byte before the terminator, and
// two-byte codes that also appear straddling a character boundary.
TEST(ExchangeIndexTest, MatchesScanOverLists) {
  const char* lists[] = {
      "",
      "A",
      "\x88\x9f\x88\x9f",                  // the same kanji twice
      "AB\x88\x9f" "C\x88",                // ASCII, a kanji, a truncated lead byte
      "\x9f\x88\x9f\x88\x9f",              // 9F 88 9F 88 9F: pairs off the boundary
      "\xb1\x88\x9f\xb2\x81\xa6 \x0a\x82", // half-width kana, a symbol, a blank, LF
      "\x41\x88\x41\x88\x42\x82\xa0\x81",  // a lead byte taking an ASCII second byte
  };
  for (const char* list : lists) ExpectIndexMatchesScan(list, list);
}

TEST(ExchangeIndexTest, TooLongForOffsetsFallsBackToScan) {
  std::string text(0x10000, 'a');
  text += "\x88\x9f";
  auto index = std::make_unique<ExchangeIndex>();
  index->Build(text.c_str());
  EXPECT_EQ(index->Find("\x88\x9f"), text.c_str() + 0x10000);
  EXPECT_EQ(index->Find("a"), text.c_str());
  EXPECT_EQ(index->Find("b"), nullptr);
}

}  // namespace
