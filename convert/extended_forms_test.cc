#include "convert/extended_forms.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset/mbchar.h"
#include "charset/transcode.h"
#include "charset/utf8.h"
#include "convert/rules.h"
#include "convert/tables.h"
#include "tests/support/support.h"

namespace {

std::string Utf8(uint32_t code) {
  char bytes[4];
  return std::string(bytes, Utf8Encode(code, bytes));
}

bool InTable(const char* table, const std::string& sjis) {
  return !sjis.empty() && MbFindString(table, sjis.c_str()) != nullptr;
}

// Whether a built-in table holds the character (given in UTF-8).
bool InAnyTable(const std::string& utf8) {
  char bytes[kUnitSize] = {};
  int length = TranscodeChar(Encoding::kUtf8, utf8.data(), static_cast<int>(utf8.size()),
                             Encoding::kShiftJis, bytes);
  std::string sjis(bytes, static_cast<size_t>(length));
  return InTable(kNewKanjiTableJis90, sjis) || InTable(kOldKanjiTableJis90, sjis) ||
         InTable(kItaijiTableJis90, sjis) || InTable(kSeijiTableJis90, sjis);
}

// The table holds the 102 old forms of the list beyond JIS X 0208, none of
// which a built-in table holds; 21 of them have the two codes of code page
// 932's extension rows.
TEST(ExtendedFormsTest, HoldsTheOldFormsBeyondJisX0208) {
  ASSERT_EQ(kExtendedFormCount, 102);
  ASSERT_EQ(kExtendedSjisFormCount, 21);
  int withCodes = 0;
  int compatibility = 0;
  std::string heldNewForms;
  for (int k = 0; k < kExtendedFormCount; ++k) {
    const ExtendedForm& form = kExtendedForms[k];
    EXPECT_FALSE(InAnyTable(Utf8(form.oldForm))) << Utf8(form.oldForm);
    if (InAnyTable(Utf8(form.newForm))) heldNewForms += Utf8(form.newForm);
    if (form.sjisOld != 0) {
      ++withCodes;
      EXPECT_GE(form.sjisOld, 0xFA40);
      EXPECT_LE(form.sjisOldEd, 0xEEFC);
    }
    if (form.base != 0) {
      ++compatibility;
      EXPECT_GE(form.oldForm, 0xF900u);
      EXPECT_LE(form.oldForm, 0xFAFFu);
      EXPECT_EQ(form.base, form.newForm);
      EXPECT_TRUE(IsVariationSelector(form.selector));
    }
  }
  EXPECT_EQ(withCodes, 21);
  EXPECT_EQ(compatibility, 62);  // 8 of code page 932's rows, 54 of JIS X 0213
  // New forms that a built-in table holds already: new to old leaves them
  // to it.
  EXPECT_EQ(heldNewForms, "器闘梅麺涙朗");
}

struct Case {
  std::string unit;
  std::string result;  // the unit it becomes
  std::string groups;  // its report groups
};

void ExpectCases(const RuleSettings& settings, Encoding encoding, const std::vector<Case>& cases) {
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings, encoding), 1);
  for (const Case& c : cases) {
    char unit[kUnitSize] = {};
    c.unit.copy(unit, kMaxUnitBytes);
    ReportGroups groups;
    rules.Exchange(unit, &groups);
    EXPECT_EQ(std::string(unit), c.result) << c.unit;
    EXPECT_EQ(std::string(groups.text, groups.length), c.groups) << c.unit;
  }
}

const char kFa4c[] = "\xef\xa9\x8c";  // 社 U+FA4C, the compatibility ideograph
const char kFe00[] = "\xef\xb8\x80";  // variation selector 1
const char kFe01[] = "\xef\xb8\x81";  // variation selector 2
const char kE0100[] = "\xf3\xa0\x84\x80";  // variation selector 17

// Old to new in UTF-8: every spelling of an old form becomes its new form,
// the standardized sequence of a compatibility ideograph with its selector;
// every other sequence stays, also one whose base a built-in table holds.
TEST(ExtendedFormsTest, Utf8OldToNewTakesEverySpellingAndKeepsOtherSequences) {
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toNew = 1;
  settings.extended = 1;
  std::string shaSequence = std::string("社") + kFe00;
  ExpectCases(settings, Encoding::kUtf8,
              {
                  {"狀", "状", "(N)狀->状:"},
                  {"黑", "黒", "(N)黑->黒:"},
                  {"鬭", "闘", "(N)鬭->闘:"},
                  {kFa4c, "社", std::string("(N)") + kFa4c + "->社:"},
                  {shaSequence, "社", "(N)" + shaSequence + "->社:"},
                  {std::string("社") + kFe01, std::string("社") + kFe01, ""},
                  {std::string("國") + kE0100, std::string("國") + kE0100, ""},
                  {"國", "国", "(N)國->国:"},
                  {"社", "社", ""},
                  {kFe00, kFe00, ""},
              });
  // Without the extended forms the same text is what it always was.
  settings.extended = 0;
  ExpectCases(settings, Encoding::kUtf8,
              {{"狀", "狀", ""}, {kFa4c, kFa4c, ""}, {shaSequence, shaSequence, ""}});
}

// New to old in UTF-8: an old form that is only a compatibility ideograph
// is written as its standardized sequence; one already in the text stays;
// a new form that a built-in table holds is left to it.
TEST(ExtendedFormsTest, Utf8NewToOldWritesSequencesForCompatibilityForms) {
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toQji = 1;
  settings.extended = 1;
  std::string shaSequence = std::string("社") + kFe00;
  ExpectCases(settings, Encoding::kUtf8,
              {
                  {"状", "狀", "(Q)状->狀:"},
                  {"毎", "每", "(Q)毎->每:"},
                  {"社", shaSequence, "(Q)社->" + shaSequence + ":"},
                  {kFa4c, kFa4c, ""},
                  {shaSequence, shaSequence, ""},
                  {"闘", "鬪", "(Q)闘->鬪:"},
                  {"器", "器", ""},
                  {std::string("国") + kE0100, std::string("国") + kE0100, ""},
              });
}

// Shift-JIS: the forms of code page 932's extension rows, both codes read,
// the code of rows FA-FC written; EUC-JP: no change.
TEST(ExtendedFormsTest, ShiftJisTakesTheExtensionRowsAndEucJpNothing) {
  RuleSettings settings;
  settings.toQji = 1;
  settings.extended = 1;
  ExpectCases(settings, Encoding::kShiftJis,
              {{Sjis("徳"), "\xfa\xba", "(Q)" + Sjis("徳") + "->\xfa\xba:"},
               {Sjis("状"), Sjis("状"), ""}});
  ExpectCases(settings, Encoding::kEucJp, {{EucJp("徳"), EucJp("徳"), ""}});
  settings.toQji = 0;
  settings.toNew = 1;
  ExpectCases(settings, Encoding::kShiftJis,
              {{"\xfa\xba", Sjis("徳"), "(N)\xfa\xba->" + Sjis("徳") + ":"},
               {"\xed\x9e", Sjis("徳"), "(N)\xed\x9e->" + Sjis("徳") + ":"}});
  settings.extended = 0;
  ExpectCases(settings, Encoding::kShiftJis, {{"\xfa\xba", "\xfa\xba", ""}});
}

// The never-convert list protects an extended form in each spelling, and a
// selector is never exchanged by the user lists.
TEST(ExtendedFormsTest, ProtectedCharactersAndSelectorsStay) {
  RuleSettings settings;
  settings.toNew = 1;
  settings.extended = 1;
  std::string notExchange = "社狀";
  std::string from = std::string(kFe00) + "黒";
  std::string to = "xy";
  settings.notExchange = notExchange.c_str();
  settings.exUser = 1;
  settings.userExFrom = from.c_str();
  settings.userExTo = to.c_str();
  std::string shaSequence = std::string("社") + kFe00;
  ExpectCases(settings, Encoding::kUtf8,
              {{"狀", "狀", ""},
               {shaSequence, shaSequence, ""},
               {kFe00, kFe00, ""},
               {"黑", "y", "(N)黑->黒:(U)黒->y:"}});
}

}  // namespace
