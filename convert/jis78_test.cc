#include "convert/jis78.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "convert/tables.h"
#include "convert/tables_testdata.h"
#include "tests/support/support.h"

namespace {

// The adjustment rewrites the global tables: each test starts from the
// built-in tables and puts them back afterwards.
class Jis78Test : public ::testing::Test {
 protected:
  void SetUp() override {
    newKanji_ = NewKanjiTable;
    oldKanji_ = OldKanjiTable;
    itaiji_ = ItaijiTable;
    seiji_ = SeijiTable;
  }
  void TearDown() override {
    Restore(NewKanjiTable, newKanji_);
    Restore(OldKanjiTable, oldKanji_);
    Restore(ItaijiTable, itaiji_);
    Restore(SeijiTable, seiji_);
  }

  static void Restore(char* table, const std::string& saved) {
    std::memcpy(table, saved.c_str(), saved.size() + 1);
  }

  std::string newKanji_, oldKanji_, itaiji_, seiji_;
};

// The entry at a position (from 1).
std::string At(const char* table, int position) {
  return std::string(table + 2 * (position - 1), 2);
}

// The tables of one pair as built in, with the listed changes applied.
struct AdjustedPair {
  std::string from;
  std::string to;
};

AdjustedPair Adjusted(bool variantPair) {
  AdjustedPair pair = variantPair ? AdjustedPair{Sjis(kItaijiRows.Text()), Sjis(kSeijiRows.Text())}
                                  : AdjustedPair{Sjis(kNewKanjiRows.Text()), Sjis(kOldKanjiRows.Text())};
  for (const Jis78Change& change : kJis78Changes) {
    if (change.variantPair != variantPair) continue;
    size_t offset = 2 * (change.position - 1);
    std::string before = Sjis(change.before);
    std::string after = Sjis(change.after);
    EXPECT_EQ(pair.from.substr(offset, 2), before.substr(0, 2)) << "position " << change.position;
    EXPECT_EQ(pair.to.substr(offset, 2), before.substr(2, 2)) << "position " << change.position;
    pair.from.replace(offset, 2, after.substr(0, 2));
    pair.to.replace(offset, 2, after.substr(2, 2));
  }
  return pair;
}

// Compares a table with what is expected, entry by entry, so that a failure
// names the position.
void ExpectTable(const char* name, const char* table, const std::string& expected) {
  ASSERT_EQ(std::strlen(table), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); i += 2) {
    EXPECT_EQ(std::string(table + i, 2), expected.substr(i, 2)) << name << " position " << i / 2 + 1;
  }
}

void ExpectVariantPairs(bool adjusted) {
  AdjustedPair expected = adjusted ? Adjusted(true)
                                   : AdjustedPair{Sjis(kItaijiRows.Text()), Sjis(kSeijiRows.Text())};
  ExpectTable("ItaijiTable", ItaijiTable, expected.from);
  ExpectTable("SeijiTable", SeijiTable, expected.to);
}

void ExpectNewOldPairs(bool adjusted) {
  AdjustedPair expected = adjusted ? Adjusted(false)
                                   : AdjustedPair{Sjis(kNewKanjiRows.Text()), Sjis(kOldKanjiRows.Text())};
  ExpectTable("NewKanjiTable", NewKanjiTable, expected.from);
  ExpectTable("OldKanjiTable", OldKanjiTable, expected.to);
}

TEST(Jis83SwapTest, ListsThe21PairsWithTheirCodes) {
  struct {
    const char* from;
    uint16_t fromCode;
    const char* to;
    uint16_t toCode;
  } pairs[] = {
      {"鯵", 0x88B1, "鰺", 0xE9CB}, {"鴬", 0x89A7, "鶯", 0xE9F2}, {"蛎", 0x8A61, "蠣", 0xE579},
      {"撹", 0x8A68, "攪", 0x9D98}, {"竃", 0x8A96, "竈", 0xE27D}, {"潅", 0x8AC1, "灌", 0x9FF3},
      {"諌", 0x8AD0, "諫", 0xE67C}, {"頚", 0x8C7A, "頸", 0xE8F2}, {"砿", 0x8D7B, "礦", 0xE1E6},
      {"賎", 0x9147, "賤", 0xE6CB}, {"壷", 0x92D9, "壺", 0x9AE2}, {"砺", 0x9376, "礪", 0xE1E8},
      {"梼", 0x938E, "檮", 0x9E8D}, {"涛", 0x9393, "濤", 0x9FB7}, {"迩", 0x93F4, "邇", 0xE78E},
      {"蝿", 0x9488, "蠅", 0xE5A2}, {"桧", 0x954F, "檜", 0x9E77}, {"侭", 0x9699, "儘", 0x98D4},
      {"篭", 0x9855, "籠", 0xE2C4}, {"蘂", 0xE541, "蕊", 0x8EC7}, {"靱", 0xE8D5, "靭", 0x9078},
  };
  std::string from, to;
  for (const auto& p : pairs) {
    from += Sjis(p.from);
    to += Sjis(p.to);
    EXPECT_EQ(Sjis(p.from), std::string({static_cast<char>(p.fromCode >> 8),
                                          static_cast<char>(p.fromCode & 0xFF)}));
    EXPECT_EQ(Sjis(p.to), std::string({static_cast<char>(p.toCode >> 8),
                                        static_cast<char>(p.toCode & 0xFF)}));
  }
  EXPECT_EQ(std::string(Jis83SwapFrom), from);
  EXPECT_EQ(std::string(Jis83SwapTo), to);
}

TEST_F(Jis78Test, AdjustmentChangesExactlyTheListedPairs) {
  AdjustForJis78();
  ExpectVariantPairs(true);
  ExpectNewOldPairs(true);
}

TEST_F(Jis78Test, VariantStepTouchesOnlyTheVariantTables) {
  AdjustVariantTables();
  ExpectVariantPairs(true);
  ExpectNewOldPairs(false);
}

TEST_F(Jis78Test, NewOldStepTouchesOnlyTheNewOldTables) {
  AdjustNewOldTables();
  ExpectVariantPairs(false);
  ExpectNewOldPairs(true);
}

// The swap of 蘂 and 蕊 and the change of the second 蕊 depend on running in
// order: both variants of 蕊 end with the standard character 蘂.
TEST_F(Jis78Test, SeijiTableEndsWithE541TwiceAndNo8EC7) {
  AdjustForJis78();
  EXPECT_EQ(At(SeijiTable, 222), Sjis("蘂"));
  EXPECT_EQ(At(SeijiTable, 223), Sjis("蘂"));
  EXPECT_EQ(std::strstr(SeijiTable, Sjis("蕊").c_str()), nullptr);
  EXPECT_EQ(At(ItaijiTable, 222), Sjis("蕊"));
  EXPECT_EQ(At(ItaijiTable, 223), Sjis("蕋"));
}

// Once adjusted, none of the looked-up characters is left, so a second run
// finds nothing and changes nothing.
TEST_F(Jis78Test, LookupsThatFindNothingChangeNothing) {
  AdjustForJis78();
  std::string itaiji = ItaijiTable, seiji = SeijiTable;
  std::string newKanji = NewKanjiTable, oldKanji = OldKanjiTable;
  AdjustForJis78();
  EXPECT_EQ(std::string(ItaijiTable), itaiji);
  EXPECT_EQ(std::string(SeijiTable), seiji);
  EXPECT_EQ(std::string(NewKanjiTable), newKanji);
  EXPECT_EQ(std::string(OldKanjiTable), oldKanji);
}

TEST(RetirePairTest, MarksTheFirstOccurrenceAndItsPartner) {
  struct {
    const char* table;
    const char* partner;
    const char* character;
    const char* tableAfter;
    const char* partnerAfter;
  } cases[] = {
      {"亜悪亜", "亞惡壓", "亜", "※悪亜", "※惡壓"},
      {"亜悪亜", "亞惡壓", "悪", "亜※亜", "亞※壓"},
      {"亜悪", "亞惡", "壓", "亜悪", "亞惡"},  // not there: nothing changes
  };
  for (const auto& c : cases) {
    std::string table = Sjis(c.table), partner = Sjis(c.partner);
    RetirePair(Sjis(c.character).c_str(), &table[0], &partner[0]);
    EXPECT_EQ(table, Sjis(c.tableAfter)) << c.table << " " << c.character;
    EXPECT_EQ(partner, Sjis(c.partnerAfter)) << c.table << " " << c.character;
  }
}

// 88 88 9F 9F holds the bytes of 亜 (88 9F) only across a character
// boundary; that is no occurrence.
TEST(RetirePairTest, MatchesOnlyOnCharacterBoundaries) {
  char table[] = "\x88\x88\x9f\x9f\x88\x9f";
  char partner[] = "\x98\xb1\x98\xb1\x98\xb1";
  RetirePair("\x88\x9f", table, partner);
  EXPECT_EQ(std::string(table), "\x88\x88\x9f\x9f\x81\xa6");
  EXPECT_EQ(std::string(partner), "\x98\xb1\x98\xb1\x81\xa6");
}

}  // namespace
