#include "convert/engine.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform.h"
#include "base/utf8.h"
#include "convert/unit_pass.h"
#include "tests/support/support.h"

namespace {

constexpr char kOutName[] = "a.q";

struct Converted {
  std::string output;
  std::string reports;
  uint64_t line = 0;
};

// Converts the file through the engine, handing it over in spans of at
// most span bytes into report areas of reportRoom bytes (emptied whenever
// the engine stops for room), as a driver would.
// With narrow, the engine scans as on a processor without AVX2.
Converted ByEngine(const ExchangeRules& rules, bool message, const std::string& file,
                   size_t span, size_t reportRoom, bool crLf = false, bool narrow = false) {
  Engine engine;
  ReportForm form;
  form.reports = message;
  form.outName = kOutName;
  form.crLf = crLf;
  EXPECT_EQ(engine.Build(rules, form, TextForm()), 1);
  if (narrow) engine.ScanNarrow();
  if (reportRoom < engine.MaxReportPerChange()) reportRoom = engine.MaxReportPerChange();
  std::vector<unsigned char> bytes(engine.MaxOutputPerByte() * span + Engine::kOutputSlack);
  std::vector<char> reports(reportRoom);
  EngineState state;
  Converted result;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(file.data());
  size_t pos = 0;
  auto drain = [&](EngineOutput& out) {
    result.output.append(reinterpret_cast<const char*>(out.bytes), out.length);
    result.reports.append(out.reports, out.reportLength);
    out.length = 0;
    out.reportLength = 0;
  };
  EngineOutput out;
  out.bytes = bytes.data();
  out.capacity = bytes.size();
  out.reports = reports.data();
  out.reportCapacity = reports.size();
  while (pos < file.size() && !state.ended) {
    size_t count = file.size() - pos < span ? file.size() - pos : span;
    size_t taken = engine.Convert(state, in + pos, count, out);
    drain(out);
    if (taken == 0 && !state.ended) {
      ADD_FAILURE() << "no progress at " << pos;
      break;
    }
    pos += taken;
  }
  engine.Finish(state, out);
  drain(out);
  result.line = state.line;
  return result;
}

// The settings of one case, with lists that outlive the rules.
struct Rules {
  RuleSettings settings;
  std::string notExchange;
  std::string from;
  std::string to;
};

std::vector<Rules> RuleCases() {
  std::vector<Rules> cases(5);
  cases[0].settings.exItaiji = 1;  // the defaults: variants and new to old
  cases[0].settings.toQji = 1;
  cases[1].settings.exItaiji = 1;  // old to new, a protected character
  cases[1].settings.toNew = 1;
  cases[1].notExchange = Sjis("學");
  // User partners holding a line feed or a CR byte, and one-byte characters
  // in and out.
  cases[2].settings.toQji = 1;
  cases[2].from = Sjis("山川亜") + "A";
  cases[2].to = "\x82\x0a\x82\x0d" + Sjis("ア") + "B";
  cases[3].from = Sjis("あ");  // only two-byte to two-byte
  cases[3].to = Sjis("ア");
  cases[4].settings.toQji = 1;  // a partner that is one byte
  cases[4].from = Sjis("山");
  cases[4].to = "y";
  for (Rules& r : cases) {
    if (!r.notExchange.empty()) r.settings.notExchange = r.notExchange.c_str();
    if (!r.from.empty()) {
      r.settings.exUser = 1;
      r.settings.userExFrom = r.from.c_str();
      r.settings.userExTo = r.to.c_str();
    }
  }
  return cases;
}

// Random files made of the pieces that the text-mode rules and the
// exchanges treat apart: line ends of every kind, NULs, lead bytes alone,
// a Ctrl-Z now and then, changing and kept characters, long runs of plain
// text so that whole blocks are scanned.
std::string RandomFile(std::mt19937& random) {
  const std::string pieces[] = {
      "\r\n", "\n", "\r", std::string("\0", 1), "\x82", "\x82\r", "\x82\n",
      std::string("\x82\0", 2), Sjis("亜"), Sjis("學"), Sjis("圀"), Sjis("駈"), Sjis("山"),
      Sjis("川"), Sjis("あい"), "A", "abc", Sjis("ｱ"), Sjis("※"), "\x82\r\r\x9f",
  };
  constexpr int kPieces = sizeof pieces / sizeof pieces[0];
  std::string file;
  int length = static_cast<int>(random() % 60);
  for (int i = 0; i < length; ++i) {
    unsigned pick = random() % 40;
    if (pick < kPieces) {
      file += pieces[pick];
    } else if (pick < 38) {
      // A run of plain text: ASCII and kana, some kanji that change.
      int n = static_cast<int>(random() % 150);
      for (int k = 0; k < n; ++k) {
        unsigned r = random() % 8;
        file += r == 0 ? Sjis("亜") : r == 1 ? Sjis("か") : r == 2 ? Sjis("\r\n") : "x";
      }
    } else if (pick == 38) {
      file += "\x1a";
    } else {
      file += Sjis("學") + "\r\n";
    }
  }
  return file;
}

// Whether the engine gave the output, the reports (with CR LF line ends
// when crLf) and the line count of the unit pass.
::testing::AssertionResult SameAsUnitPass(const Converted& got, const UnitPassResult& expected,
                                          bool crLf = false) {
  if (got.output != expected.output) return ::testing::AssertionFailure() << "output differs";
  if (got.reports != (crLf ? CrLf(expected.reports) : expected.reports)) {
    return ::testing::AssertionFailure() << "reports differ: " << got.reports;
  }
  if (got.line != expected.line) {
    return ::testing::AssertionFailure() << "line " << got.line << ", expected " << expected.line;
  }
  return ::testing::AssertionSuccess();
}

// The engine gives exactly the bytes, reports and line count of the unit
// by unit pass, however the input is handed to it and however little room
// its reports have.
TEST(EngineTest, MatchesTheUnitPassOnRandomFiles) {
  std::mt19937 random(20261220);
  std::vector<Rules> cases = RuleCases();
  for (int round = 0; round < 400; ++round) {
    std::string file = RandomFile(random);
    Rules& r = cases[static_cast<size_t>(round) % cases.size()];
    ExchangeRules rules;
    ASSERT_EQ(rules.Build(r.settings), 1);
    for (bool message : {false, true}) {
      UnitPassResult expected = Convert(rules, kOutName, message, file);
      for (size_t span : {size_t{1}, size_t{3}, size_t{64}, size_t{65}, size_t{100}, file.size() + 1}) {
        for (size_t reportRoom : {size_t{0}, size_t{4096}}) {
          // Reports as a console file takes them, or with bare line feeds.
          bool crLf = reportRoom == 0;
          Converted got = ByEngine(rules, message, file, span, reportRoom, crLf);
          ASSERT_TRUE(SameAsUnitPass(got, expected, crLf))
              << "round " << round << ", span " << span << ", message " << message;
        }
      }
      // The whole file in one span, scanned 16 bytes at a time.
      Converted narrow = ByEngine(rules, message, file, file.size() + 1, 4096, false, true);
      ASSERT_TRUE(SameAsUnitPass(narrow, expected)) << "round " << round << ", narrow";
    }
  }
}

// Text whose lines end in bare line feeds, several to a block, with
// changing kanji on both sides of them: each line feed gets its CR inside
// the block, before and after changes made in place, and every change and
// line number comes out as the unit pass gives them.
TEST(EngineTest, BareLineFeedsAmongChangesMatchTheUnitPass) {
  std::mt19937 random(1220);
  std::vector<Rules> cases = RuleCases();
  const std::string pieces[] = {"\n", "\n\n", "x", "ab", Sjis("亜"), Sjis("學"), Sjis("か"),
                                Sjis("山"), "\r\n"};
  for (int round = 0; round < 60; ++round) {
    std::string file;
    int length = 200 + static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    ExchangeRules rules;
    ASSERT_EQ(rules.Build(cases[static_cast<size_t>(round) % cases.size()].settings), 1);
    for (bool message : {false, true}) {
      UnitPassResult expected = Convert(rules, kOutName, message, file);
      for (size_t span : {size_t{129}, size_t{130}, size_t{200}, file.size()}) {
        for (bool narrow : {false, true}) {
          Converted got = ByEngine(rules, message, file, span, 4096, false, narrow);
          ASSERT_TRUE(SameAsUnitPass(got, expected)) << "round " << round << ", span " << span;
        }
      }
    }
  }
}

// The quoted forms of a report: one header per line with a change, groups
// in the order the changes were made, 64-bit line numbers.
TEST(EngineTest, ReportsShareAHeaderPerLine) {
  RuleSettings settings;
  settings.toQji = 1;
  settings.exItaiji = 1;
  settings.toNew = 1;  // no effect while new to old is on
  ExchangeRules rules;
  rules.Build(settings);
  Converted got = ByEngine(rules, true, Sjis("\n\n亜悪\r\n山\n圀"), 1000, 0);
  EXPECT_EQ(got.output, Sjis("\r\n\r\n亞惡\r\n山\r\n國"));
  EXPECT_EQ(got.reports, Sjis("\na.q (3) :(Q)亜->亞:(Q)悪->惡:\na.q (5) :(I)圀->國:"));

  Engine engine;
  ReportForm form;
  form.reports = true;
  form.outName = kOutName;
  engine.Build(rules, form, TextForm());
  // Line numbers of every width, up to 2^64 - 1.
  for (const char* number : {"9", "10", "99", "100", "4294967297", "18446744073709551615"}) {
    EngineState state;
    state.line = std::stoull(number);
    std::vector<unsigned char> bytes(1024);
    std::vector<char> reports(1024);
    EngineOutput out;
    out.bytes = bytes.data();
    out.capacity = bytes.size();
    out.reports = reports.data();
    out.reportCapacity = reports.size();
    std::string file = Sjis("亜");
    const unsigned char* in = reinterpret_cast<const unsigned char*>(file.data());
    EXPECT_EQ(engine.Convert(state, in, file.size(), out), file.size());
    EXPECT_EQ(std::string(out.reports, out.reportLength),
              Sjis("\na.q (") + number + Sjis(") :(Q)亜->亞:"));
  }
}

// Without reports nothing is written to the report area, and a file with
// nothing to change comes out as the text-mode rules make it.
TEST(EngineTest, TextModeRulesWithoutExchanges) {
  RuleSettings settings;
  ExchangeRules rules;
  rules.Build(settings);
  struct {
    std::string file;
    std::string output;
  } cases[] = {
      {"", ""},
      {"A\nB", "A\r\nB"},
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"A\rB\r\r\n", "AB\r\n"},
      {"AB\x88", "AB\x88"},
      {"\x88\nA", "\x88\r\nA"},
      {"\x88\r\x9f", "\x88\x9f"},
      {std::string("A\0B", 3), "AB"},
      {std::string("\x88\0A", 3), "\x88" "A"},
      {"AB\x1a" "CD", "AB"},
      {"\x88\x1a" "CD", "\x88"},
      {"\xa0\xb1\xdf\xfd\xff\x80", "\xa0\xb1\xdf\xfd\xff\x80"},
  };
  for (const auto& c : cases) {
    Converted got = ByEngine(rules, true, c.file, 1000, 0);
    EXPECT_EQ(got.output, c.output) << c.file;
    EXPECT_EQ(got.reports, "");
  }
}

size_t ToSjis(const char* utf8, size_t length, char* out) {
  return PlatformUtf8CharToSjis(utf8, length, out);
}

// What the engine gives for a whole file in one span, or in spans of
// `span` bytes with little report room.
Converted InSpans(const Engine& engine, const std::string& file, size_t span) {
  std::vector<unsigned char> bytes(engine.MaxOutputPerByte() * span + Engine::kOutputSlack);
  std::vector<char> reports(engine.MaxReportPerChange());
  EngineState state;
  Converted result;
  EngineOutput out;
  out.bytes = bytes.data();
  out.capacity = bytes.size();
  out.reports = reports.data();
  out.reportCapacity = reports.size();
  const unsigned char* in = reinterpret_cast<const unsigned char*>(file.data());
  for (size_t pos = 0; pos < file.size() && !state.ended;) {
    size_t count = file.size() - pos < span ? file.size() - pos : span;
    pos += engine.Convert(state, in + pos, count, out);
    result.output.append(reinterpret_cast<const char*>(out.bytes), out.length);
    result.reports.append(out.reports, out.reportLength);
    out.length = 0;
    out.reportLength = 0;
  }
  engine.Finish(state, out);
  result.output.append(reinterpret_cast<const char*>(out.bytes), out.length);
  result.line = state.line;
  return result;
}

// In every encoding and line-end mode, the engine gives the same bytes,
// reports and lines however the input is handed to it: characters cut
// between spans, CRs inside them, reports that fill their room.
TEST(EngineTest, SpansDoNotChangeTheResultInAnyEncoding) {
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toQji = 1;
  std::string from = Sjis("山ｱ") + "A";
  std::string to = Sjis("川ア") + "B";
  settings.exUser = 1;
  settings.userExFrom = from.c_str();
  settings.userExTo = to.c_str();
  ExchangeRules rules;
  rules.Build(settings);
  RuleSettings builtIn = settings;
  builtIn.exUser = 0;
  ExchangeRules builtInRules;
  builtInRules.Build(builtIn);
  const std::string utf8From = "山ｱA𠮷";
  const std::string utf8To = "川アB吉";
  const std::string pieces[] = {"\r\n", "\n", "\r", std::string("\0", 1), "\x1a", "A", "abc",
                                "\xa4\xa2", "\x8e\xb1", "\x8f\xb0\xa1", "\xb0\xa1\r\xa1",
                                "\xe4\xba\x9c", "\xe5\xb1\xb1", "\xf0\xa0\xae\xb7", "\xe4\xba\r\x9c",
                                "\xe4", "\x80", "\xff", "\x88\x9f", "\x8e\x52", "\x82\r\xa0"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string file;
    int length = static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    for (int kind = 0; kind < 6; ++kind) {
      bool keep = kind % 2 == 1;
      ReportForm form;
      form.reports = true;
      form.outName = kOutName;
      Engine engine;
      if (kind < 4) {
        TextForm text;
        text.encoding = kind < 2 ? kShiftJisText : kEucJpText;
        text.keepLineEnds = keep;
        ASSERT_EQ(engine.Build(rules, form, text), 1);
      } else {
        CodeMapping mapping = {Utf8OfSjisText, ToSjis};
        ASSERT_EQ(engine.BuildUtf8(builtInRules, utf8From.c_str(), utf8To.c_str(), mapping, form,
                                   keep),
                  1);
      }
      Converted whole = InSpans(engine, file, file.size() + 1);
      for (size_t span : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{65}}) {
        Converted cut = InSpans(engine, file, span);
        ASSERT_EQ(cut.output, whole.output) << "round " << round << " kind " << kind << " span " << span;
        ASSERT_EQ(cut.reports, whole.reports) << "round " << round << " kind " << kind;
        ASSERT_EQ(cut.line, whole.line) << "round " << round << " kind " << kind;
      }
    }
  }
}

// UTF-8 text with its line ends kept goes 64 bytes at a time where it
// holds only ASCII and plain three-byte sequences; with reports on it goes
// a character at a time. Both ways give the same bytes and lines, wherever
// a sequence crosses the end of a run and whatever stands in it.
TEST(EngineTest, Utf8RunsComeOutAsCharacterByCharacter) {
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toQji = 1;
  ExchangeRules rules;
  rules.Build(settings);
  CodeMapping mapping = {Utf8OfSjisText, ToSjis};
  const std::string plain[] = {"亜", "悪", "山", "あ", "ア", "x", "yz", "\n", "\r\n", "駅", "學"};
  const std::string other[] = {"é", "𠮷", "\xe4\xba", "\x80", "\xed\x9f\xbf", "\xe0\xa4\xb9", "\x1a", "\0"};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string file;
    int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) {
      unsigned pick = random() % 60;
      file += pick < 59 ? plain[pick % 11] : other[random() % 8];
    }
    Converted ways[2];
    for (int reports = 0; reports < 2; ++reports) {
      ReportForm form;
      form.reports = reports != 0;
      form.outName = kOutName;
      Engine engine;
      ASSERT_EQ(engine.BuildUtf8(rules, nullptr, nullptr, mapping, form, true), 1);
      ways[reports] = InSpans(engine, file, 1000);
    }
    ASSERT_EQ(ways[0].output, ways[1].output) << round;
    ASSERT_EQ(ways[0].line, ways[1].line) << round;
  }
}

}  // namespace
