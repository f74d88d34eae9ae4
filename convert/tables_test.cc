#include "convert/tables.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset/mbchar.h"
#include "convert/tables_testdata.h"
#include "tests/support/support.h"

namespace {

// The entries of a table of two-byte characters, one string of two bytes
// each.
std::vector<std::string> Entries(const char* table) {
  std::vector<std::string> entries;
  // The first test keeps the second from reading past the NUL. A single byte left at the end is
  // dropped here, so the length test compares strlen as well.
  for (size_t i = 0; table[i] != '\0' && table[i + 1] != '\0'; i += 2) {
    entries.emplace_back(table + i, 2);
  }
  return entries;
}

uint16_t CodeOf(const std::string& entry) {
  // Where char is signed, a byte such as 0x88 would be negative without the casts. The bytes 88 9F
  // give 0x88 * 256 + 0x9F = 0x889F.
  return static_cast<uint16_t>(static_cast<unsigned char>(entry[0]) * 256 +
                               static_cast<unsigned char>(entry[1]));
}

// The positions (from 1) at which each entry occurs.
std::map<std::string, std::vector<int>> PositionsOf(const char* table) {
  std::map<std::string, std::vector<int>> positions;
  std::vector<std::string> entries = Entries(table);
  for (size_t i = 0; i < entries.size(); ++i) {
    // The loop runs forward, so each list is ascending and can be compared directly with the
    // expected ones.
    positions[entries[i]].push_back(static_cast<int>(i) + 1);
  }
  return positions;
}

// The entries that occur more than once, with their positions.
std::map<std::string, std::vector<int>> Repeats(const char* table) {
  std::map<std::string, std::vector<int>> repeats;
  for (const auto& [entry, positions] : PositionsOf(table)) {
    if (positions.size() > 1) repeats[entry] = positions;
  }
  return repeats;
}

std::set<std::string> EntrySet(const char* table) {
  std::vector<std::string> entries = Entries(table);
  return std::set<std::string>(entries.begin(), entries.end());
}

struct TableFacts {
  const char* name;
  const char* table;
  size_t entries;
  // The codes of the first and last entries in table order, not the lowest and highest.
  uint16_t firstCode;
  uint16_t lastCode;
};

const TableFacts kFacts[] = {
    {"NewKanjiTable", NewKanjiTable, 275, 0x889F, 0xE0F4},
    {"OldKanjiTable", OldKanjiTable, 275, 0x98B1, 0xEAA2},
    {"ItaijiTable", ItaijiTable, 280, 0x88AA, 0xEA8B},
    {"SeijiTable", SeijiTable, 280, 0x8F48, 0x916C},
};

TEST(TablesTest, LengthsAndFirstAndLastCodes) {
  for (const TableFacts& f : kFacts) {
    SCOPED_TRACE(f.name);
    // Bytes here, characters in the next check: only together do they show that 550 bytes are 275
    // two-byte characters.
    EXPECT_EQ(std::strlen(f.table), 2 * f.entries);
    EXPECT_EQ(MbCharCount(f.table), f.entries);
    std::vector<std::string> entries = Entries(f.table);
    // Stops the test before front() and back() are called on an empty vector.
    ASSERT_EQ(entries.size(), f.entries);
    EXPECT_EQ(CodeOf(entries.front()), f.firstCode);
    EXPECT_EQ(CodeOf(entries.back()), f.lastCode);
  }
}

TEST(TablesTest, EveryEntryIsAKanjiOfRows16To84) {
  for (const TableFacts& f : kFacts) {
    std::vector<std::string> entries = Entries(f.table);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint16_t code = CodeOf(entries[i]);
      // Two ranges, because Shift_JIS lead bytes skip A0 to DF, which include the one-byte
      // katakana.
      bool kanji = (code >= 0x889F && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xEAA4);
      EXPECT_TRUE(kanji) << f.name << " position " << i + 1 << " code " << std::hex << code;
      // Exchange skips the built-in tables for a non-kanji code, so such a source entry would
      // never be converted.
      EXPECT_EQ(IsNonKanji(code), 0) << f.name << " position " << i + 1;
    }
  }
}

// The entries of every table, row by row, against the rows as written out
// readably: this is what catches a mistyped code.
TEST(TablesTest, EveryRowHoldsItsCharacters) {
  struct {
    const char* table;
    const TableRows& rows;
  } tables[] = {{NewKanjiTable, kNewKanjiRows},
                {OldKanjiTable, kOldKanjiRows},
                {ItaijiTable, kItaijiRows},
                {SeijiTable, kSeijiRows}};
  for (const auto& t : tables) {
    std::string bytes = t.table;
    size_t offset = 0;
    for (size_t r = 0; r < t.rows.rows.size(); ++r) {
      std::string row = Sjis(t.rows.rows[r]);
      EXPECT_EQ(bytes.substr(offset, row.size()), row)
          << t.rows.name << " positions from " << 20 * r + 1;
      // Advances by the expected size, so a wrong character in one row does not shift the rows
      // after it.
      offset += row.size();
    }
    // Catches entries left over after the last row.
    EXPECT_EQ(offset, bytes.size()) << t.rows.name;
    EXPECT_EQ(bytes, Sjis(t.rows.Text())) << t.rows.name;
  }
}

TEST(TablesTest, RepeatedCharacters) {
  // A lookup takes the first occurrence, so 辺 becomes the old form at position 231, index 230
  // below; the one at 232 is used only from old to new.
  std::map<std::string, std::vector<int>> newRepeats = {
      {Sjis("辺"), {231, 232}},
      {Sjis("弁"), {233, 234, 235}},
  };
  EXPECT_EQ(Repeats(NewKanjiTable), newRepeats);
  std::vector<std::string> oldForms = Entries(OldKanjiTable);
  EXPECT_EQ(oldForms[230], Sjis("邊"));
  EXPECT_EQ(oldForms[231], Sjis("邉"));
  EXPECT_EQ(oldForms[232], Sjis("辨"));
  EXPECT_EQ(oldForms[233], Sjis("辯"));
  EXPECT_EQ(oldForms[234], Sjis("瓣"));

  // Both are searched as source tables, and without repeats every entry can be reached.
  EXPECT_TRUE(Repeats(OldKanjiTable).empty());
  EXPECT_TRUE(Repeats(ItaijiTable).empty());

  // Repeats do no harm in a table that only supplies results: three variants, at 68 to 70, share
  // 劍.
  std::map<std::string, std::vector<int>> seijiRepeats = {
      {Sjis("秋"), {1, 185}},       {Sjis("廏"), {5, 110}},   {Sjis("島"), {30, 103}},
      {Sjis("劍"), {68, 69, 70}},   {Sjis("婿"), {89, 210}},  {Sjis("淵"), {147, 148}},
      {Sjis("熙"), {155, 156}},     {Sjis("疊"), {172, 173}}, {Sjis("蓋"), {178, 221}},
      {Sjis("蓑"), {193, 194}},     {Sjis("蕊"), {222, 223}}, {Sjis("體"), {248, 249}},
      {Sjis("鐵"), {260, 261}},
  };
  EXPECT_EQ(Repeats(SeijiTable), seijiRepeats);
}

TEST(TablesTest, OverlapsBetweenTables) {
  std::set<std::string> newForms = EntrySet(NewKanjiTable);
  std::set<std::string> oldForms = EntrySet(OldKanjiTable);
  std::set<std::string> variants = EntrySet(ItaijiTable);
  std::vector<std::string> standards = Entries(SeijiTable);
  for (const std::string& c : newForms) {
    EXPECT_EQ(oldForms.count(c), 0u) << "new form is an old form: " << std::hex << CodeOf(c);
    // The variant exchange runs first and would rewrite such a character before the new-to-old
    // lookup saw it.
    EXPECT_EQ(variants.count(c), 0u) << "new form is a variant: " << std::hex << CodeOf(c);
  }
  for (const std::string& c : oldForms) {
    EXPECT_EQ(variants.count(c), 0u) << "old form is a variant: " << std::hex << CodeOf(c);
  }
  std::vector<int> standardsThatAreOldForms;
  for (size_t i = 0; i < standards.size(); ++i) {
    EXPECT_EQ(variants.count(standards[i]), 0u) << "standard is a variant at " << i + 1;
    // So new-to-old never changes what the variant exchange has just produced.
    EXPECT_EQ(newForms.count(standards[i]), 0u) << "standard is a new form at " << i + 1;
    if (oldForms.count(standards[i]) != 0) standardsThatAreOldForms.push_back(static_cast<int>(i) + 1);
  }
  // At these positions old-to-new makes a second change: a variant becomes its standard character,
  // then that character's new form.
  std::vector<int> expected = {17,  53,  59,  68,  69,  70,  71,  85,  97,
                               99,  112, 125, 129, 149, 150, 161, 172, 173,
                               175, 201, 242, 248, 249, 254, 260, 261};
  EXPECT_EQ(standardsThatAreOldForms, expected);
}

}  // namespace
