#include "convert/rules.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// Rules with the built-in exchanges off unless a test turns them on, so
// that the cases hold whatever the tables contain.
class RulesTest : public ::testing::Test {
 protected:
  void UserExchange(const std::string& from, const std::string& to) {
    from_ = from;
    to_ = to;
    settings_.exUser = 1;
    settings_.userExFrom = from_.c_str();
    settings_.userExTo = to_.c_str();
  }

  // The unit as a three-byte buffer after the user exchange.
  std::string ExchangedByUser(const std::string& text) {
    ExchangeRules rules;
    rules.Build(settings_);
    char unit[kUnitSize] = {};
    text.copy(unit, 2);
    rules.ExchangeUser(unit, nullptr);
    return std::string(unit, 3);
  }

  static std::string Unit(const std::string& text) {
    return text + std::string(3 - text.size(), '\0');
  }

  RuleSettings settings_;
  std::string from_;
  std::string to_;
};

TEST_F(RulesTest, ExchangeByTableTakesThePartnerOfTheFirstOccurrence) {
  // 辺 occurs twice: its first partner wins. The bytes 9F 88 straddle 亜 and
  // 悪 (88 9F 88 AB) and must not be found there.
  const char* from = "\x88\x9f\x88\xab\x95\xd3\x95\xd3";  // 亜悪辺辺
  const char* to = "\x98\xb1\x9c\xa6\xe7\xb2\xe7\xb3";    // 亞惡邊邉
  struct {
    std::string unit;
    std::string result;
  } cases[] = {
      {Sjis("亜"), Sjis("亞")}, {Sjis("悪"), Sjis("惡")}, {Sjis("辺"), Sjis("邊")},
      {Sjis("邊"), Sjis("邊")}, {"\x9f\x88", "\x9f\x88"}, {"A", "A"},
      {"\x88", "\x88"},         {"", ""},
  };
  ExchangeRules rules;
  rules.Build(settings_);
  for (const auto& c : cases) {
    char unit[kUnitSize] = {};
    c.unit.copy(unit, 2);
    ReportGroups groups;
    int made = rules.ExchangeByTable(unit, from, to, "(Q)", &groups);
    EXPECT_EQ(std::string(unit, 3), Unit(c.result)) << "unit " << c.unit;
    EXPECT_EQ(std::string(groups.text, groups.length),
              made ? "(Q)" + c.unit + "->" + c.result + ":" : "")
        << "unit " << c.unit;
  }
}

TEST_F(RulesTest, ExchangeUserCountsCharactersNotBytes) {
  // Index 2 of the source is 伊 at byte offset 3: its partner is the third
  // character of the target, whatever the widths before it.
  UserExchange(Sjis("亜A伊ア亜"), Sjis("xア※yz"));
  struct {
    std::string unit;
    std::string result;
  } cases[] = {
      {Sjis("亜"), "x"},        // two bytes to one; the second byte is cleared
      {"A", Sjis("ア")},        // one byte to two
      {Sjis("伊"), Sjis("※")},
      {Sjis("ア"), "y"},
      {"B", "B"},               // not in the source
      {"\x88", "\x88"},         // a lead byte alone is no character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExchangedByUser(c.unit), Unit(c.result)) << c.unit;
}

TEST_F(RulesTest, ExchangeUserNeedsTheSwitchBothListsAndAPartner) {
  UserExchange("AB", "a");
  EXPECT_EQ(ExchangedByUser("A"), Unit("a"));
  // Lists set apart from the settings reader are not trimmed: a source
  // character without a partner stays as it is rather than vanish.
  EXPECT_EQ(ExchangedByUser("B"), Unit("B"));
  settings_.exUser = 0;
  EXPECT_EQ(ExchangedByUser("A"), Unit("A"));
  settings_.exUser = 1;
  settings_.userExTo = nullptr;
  EXPECT_EQ(ExchangedByUser("A"), Unit("A"));
}

TEST_F(RulesTest, IsNotExchangeFindsWholeCharactersOnly) {
  {
    ExchangeRules rules;
    rules.Build(settings_);
    EXPECT_EQ(rules.IsNotExchange("A"), 0);  // no list
  }
  std::string list = Sjis("アB亜");
  settings_.notExchange = list.c_str();
  ExchangeRules rules;
  rules.Build(settings_);
  struct {
    const char* unit;
    int16_t expected;
  } cases[] = {
      {"\x83\x41", 1}, {"B", 1}, {"\x88\x9f", 1}, {"A", 0},  // 41 is ア's second byte
      {"\x41\x42", 0}, {"\x88", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rules.IsNotExchange(c.unit), c.expected) << c.unit;
}

// Every exchange in force, in order, each reporting its group: the variant
// exchange, then old to new on what it left, then the user exchange; the
// built-in ones skip protected characters and the symbols before the kanji.
TEST_F(RulesTest, ExchangeRunsEveryExchangeInOrder) {
  settings_.exItaiji = 1;
  settings_.toNew = 1;
  std::string protectedList = Sjis("國");
  UserExchange(Sjis("国※"), Sjis("邦*"));
  struct {
    std::string unit;
    std::string result;
    std::string groups;
    int made;
  } cases[] = {
      {Sjis("圀"), Sjis("邦"), Sjis("(I)圀->國:(N)國->国:(U)国->邦:"), 3},
      {Sjis("駈"), Sjis("駆"), Sjis("(I)駈->驅:(N)驅->駆:"), 2},
      {Sjis("※"), "*", Sjis("(U)※->*:"), 1},
      {Sjis("山"), Sjis("山"), "", 0},
  };
  for (int16_t protect : {0, 1}) {
    settings_.notExchange = protect ? protectedList.c_str() : nullptr;
    ExchangeRules rules;
    rules.Build(settings_);
    for (const auto& c : cases) {
      char unit[kUnitSize] = {};
      c.unit.copy(unit, 2);
      ReportGroups groups;
      EXPECT_EQ(rules.Exchange(unit, &groups), c.made) << c.unit;
      EXPECT_EQ(std::string(unit, 3), Unit(c.result)) << c.unit;
      EXPECT_EQ(std::string(groups.text, groups.length), c.groups) << c.unit;
    }
    // 國 given as it is: when protected, only the user exchange could take
    // it, and its list does not hold it.
    char unit[kUnitSize] = {};
    Sjis("國").copy(unit, 2);
    EXPECT_EQ(rules.Exchange(unit, nullptr), protect ? 0 : 2);
    EXPECT_EQ(std::string(unit, 3), Unit(protect ? Sjis("國") : Sjis("邦")));
  }
}

}  // namespace
