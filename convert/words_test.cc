#include "convert/word_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/rules.h"
#include "convert/unit_pass.h"
#include "tests/support/support.h"

namespace {

struct Case {
  std::string text;     // UTF-8
  std::string output;   // UTF-8
  std::string reports;  // the groups of line 1, UTF-8
};

// Converts each text (one line) new to old with the words, in the encoding,
// through the unit-by-unit pass.
void ExpectWords(Encoding encoding, const std::vector<Case>& cases, int16_t words = 1) {
  auto in = [encoding](const std::string& utf8) {
    return encoding == Encoding::kShiftJis ? Sjis(utf8)
           : encoding == Encoding::kEucJp  ? EucJp(utf8)
                                           : utf8;
  };
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toQji = 1;
  settings.words = words;
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings, encoding), 1);
  for (const Case& c : cases) {
    UnitPassResult result = Convert(rules, LineEnds::kKeep, "o", true, in(c.text));
    EXPECT_EQ(result.output, in(c.output)) << c.text;
    EXPECT_EQ(result.reports, c.reports.empty() ? "" : "\no (1) :" + in(c.reports)) << c.text;
  }
}

TEST(WordsTest, CoveringWordsDecideTheOldForm) {
  ExpectWords(Encoding::kUtf8,
              {
                  {"弁護士", "辯護士", "(Q)弁->辯:"},
                  {"花弁", "花瓣", "(Q)弁->瓣:"},
                  {"弁髪", "辮髮", "(Q)弁->辮:(Q)髪->髮:"},
                  {"台風", "颱風", "(Q)台->颱:"},
                  {"台頭", "擡頭", "(Q)台->擡:"},
                  {"天台", "天台", ""},
                  {"間欠", "間歇", "(Q)欠->歇:"},
                  {"欠伸", "欠伸", ""},
                  {"車両", "車輛", "(Q)両->輛:"},
                  {"芸亭", "芸亭", ""},
                  // In old forms already: 關東弁 is a word of the table.
                  {"關東弁", "關東辯", "(Q)弁->辯:"},
                  // 予 and 余 are left to the table, unmarked.
                  {"予定", "豫定", "(Q)予->豫:"},
              });
}

// Words that disagree, a marked word and no word at all: the usual form,
// marked with the other forms (the table's, then the words'); 台 欠 両 芸
// keep theirs unmarked where no word covers them.
TEST(WordsTest, UncertainChoicesAreMarked) {
  ExpectWords(Encoding::kUtf8,
              {
                  {"試合弁当", "試合辨當", "(Q?)弁->辨/辯/瓣/辮/辦:(Q)当->當:"},
                  {"弁", "辨", "(Q?)弁->辨/辯/瓣/辮/辦:"},
                  {"弁明", "辨明", "(Q?)弁->辨/辯/瓣/辮/辦:"},
                  {"台覧", "臺覽", "(Q?)台->臺/颱/擡:(Q)覧->覽:"},
                  {"台所", "臺所", "(Q)台->臺:"},
                  {"合弁", "合辦", "(Q)弁->辦:"},
              });
}

// Shift-JIS and EUC-JP lack 辦: 弁 stays, marked, with the forms they hold.
TEST(WordsTest, AFormTheEncodingLacksKeepsTheCharacterMarked) {
  for (Encoding encoding : {Encoding::kShiftJis, Encoding::kEucJp}) {
    ExpectWords(encoding, {
                              {"合弁", "合弁", "(Q?)弁->弁/辨/辯/瓣/辮:"},
                              {"弁護", "辯護", "(Q)弁->辯:"},
                          });
  }
}

// A word never spans a line end, and without the words the table's first
// form is taken as ever.
TEST(WordsTest, LineEndsAndWordsOff) {
  RuleSettings settings;
  settings.toQji = 1;
  settings.words = 1;
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings, Encoding::kUtf8), 1);
  UnitPassResult result = Convert(rules, LineEnds::kKeep, "o", true, "花\n弁\n");
  EXPECT_EQ(result.output, "花\n辨\n");
  EXPECT_EQ(result.reports, "\no (2) :(Q?)弁->辨/辯/瓣/辮/辦:");
  ExpectWords(Encoding::kUtf8, {{"弁護士", "辨護士", "(Q)弁->辨:"}, {"台風", "臺風", "(Q)台->臺:"}},
              0);
}

}  // namespace

namespace {

// The user's words: where they overlap, the longest at the earliest place
// wins and is written whole, before the tables and the built-in words; the
// other direction reads them the other way.
TEST(UserWordsTest, LongestAtTheEarliestPlaceWins) {
  const std::string words = "ab\tAB\nbcd\tBCD\n弁当箱\t辨當函\n弁当\t辯當\n藤沢\t藤沢\n";
  RuleSettings settings;
  settings.toQji = 1;
  settings.words = 1;
  settings.userWords = words.c_str();
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings, Encoding::kUtf8), 1);
  struct {
    std::string text, output, reports;
  } cases[] = {
      {"abcd", "ABcd", "(U)a->A:(U)b->B:"},
      {"xbcd", "xBCD", "(U)b->B:(U)c->C:(U)d->D:"},
      {"弁当箱", "辨當函", "(U)弁->辨:(U)当->當:(U)箱->函:"},
      {"弁当", "辯當", "(U)弁->辯:(U)当->當:"},
      {"藤沢と沢", "藤沢と澤", "(Q)沢->澤:"},  // equal sides keep the word
  };
  for (const auto& c : cases) {
    UnitPassResult result = Convert(rules, LineEnds::kKeep, "o", true, c.text);
    EXPECT_EQ(result.output, c.output) << c.text;
    EXPECT_EQ(result.reports, "\no (1) :" + c.reports) << c.text;
  }
  settings.toQji = 0;
  settings.toNew = 1;
  ExchangeRules back;
  ASSERT_EQ(back.Build(settings, Encoding::kUtf8), 1);
  UnitPassResult result = Convert(back, LineEnds::kKeep, "o", false, "辯當と辨當函と藤沢\n");
  EXPECT_EQ(result.output, "弁当と弁当箱と藤沢\n");
}

}  // namespace
