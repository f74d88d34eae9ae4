#include "convert/engine.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform.h"
#include "charset/utf8.h"
#include "convert/unit_pass.h"
#include "tests/support/support.h"

namespace {

constexpr char kOutName[] = "a.q";

struct Converted {
  std::string output;
  std::string reports;
  uint64_t line = 0;
  uint64_t firstBrokenLine = 0;
};

// How a conversion is driven: the line ends, the report line ends, the
// span of input handed over at once, the room of the report area (at least
// one change's), and a scan of 16 bytes at a time.
struct Drive {
  LineEnds lineEnds = LineEnds::kDos;
  LineEnds reportLineEnds = LineEnds::kKeep;
  size_t span = 1 << 20;
  size_t reportRoom = 4096;
  bool narrow = false;
};

// Converts the file through the engine, handing it over in spans into a
// report area that is emptied whenever the engine stops for room, as a
// driver would. The report groups are made in the text's own encoding.
Converted ByEngine(const ExchangeRules& rules, bool message, const std::string& file,
                   const Drive& drive = Drive()) {
  Engine engine;
  ReportForm form;
  form.reports = message;
  form.outName = kOutName;
  form.shownIn = rules.TextEncoding();
  form.lineEnds = drive.reportLineEnds;
  EXPECT_EQ(engine.Build(rules, drive.lineEnds, form), 1);
  if (drive.narrow) engine.ScanNarrow();
  size_t reportRoom = drive.reportRoom;
  if (reportRoom < engine.MaxReportPerChange()) reportRoom = engine.MaxReportPerChange();
  std::vector<unsigned char> bytes(engine.MaxOutputPerByte() * drive.span + Engine::kOutputSlack);
  std::vector<char> reports(reportRoom);
  EngineState state;
  Converted result;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(file.data());
  size_t pos = 0;
  EngineOutput out;
  out.bytes = bytes.data();
  out.capacity = bytes.size();
  out.reports = reports.data();
  out.reportCapacity = reports.size();
  auto drain = [&]() {
    result.output.append(reinterpret_cast<const char*>(out.bytes), out.length);
    result.reports.append(out.reports, out.reportLength);
    out.length = 0;
    out.reportLength = 0;
  };
  while (pos < file.size() && !state.ended) {
    size_t count = file.size() - pos < drive.span ? file.size() - pos : drive.span;
    size_t taken = engine.Convert(state, in + pos, count, out);
    drain();
    if (taken == 0 && !state.ended) {
      ADD_FAILURE() << "no progress at " << pos;
      break;
    }
    pos += taken;
  }
  engine.Finish(state, out);
  drain();
  result.line = state.line;
  result.firstBrokenLine = state.firstBrokenLine;
  return result;
}

// A text in one of the encodings: its bytes made from UTF-8.
struct TextIn {
  Encoding encoding;
  const char* name;
  std::string (*of)(const std::string& utf8);
};

std::string AsIs(const std::string& utf8) { return utf8; }

const TextIn kEncodings[] = {
    {Encoding::kShiftJis, "Shift-JIS", Sjis},
    {Encoding::kEucJp, "EUC-JP", EucJp},
    {Encoding::kUtf8, "UTF-8", AsIs},
};

// The settings of one case, with lists that outlive the rules.
struct Rules {
  RuleSettings settings;
  std::string userWords;
  std::string notExchange;
  std::string from;
  std::string to;
};

// The rule cases for text in one encoding, the lists written in it.
std::vector<Rules> RuleCases(const TextIn& text) {
  std::vector<Rules> cases(12);
  cases[0].settings.exItaiji = 1;  // the defaults: variants and new to old
  cases[0].settings.toQji = 1;
  cases[1].settings.exItaiji = 1;  // old to new, a protected character
  cases[1].settings.toNew = 1;
  cases[1].notExchange = text.of("學");
  // One-byte characters in and out, and in Shift-JIS partners whose second
  // byte is a line feed or a CR.
  cases[2].settings.toQji = 1;
  cases[2].from = text.of("山川亜A");
  cases[2].to = text.encoding == Encoding::kShiftJis ? "\x82\x0a\x82\x0d" + Sjis("ア") + "B"
                                                     : text.of("川山アB");
  cases[3].from = text.of("あ");  // only the user exchange
  cases[3].to = text.of("ア");
  if (text.encoding == Encoding::kEucJp) {
    // A three-byte character of EUC-JP, which never changes.
    cases[3].from += "\x8f\xb0\xa1";
    cases[3].to += "z";
  }
  cases[4].settings.toQji = 1;  // a partner that is one byte
  cases[4].from = text.of("山");
  cases[4].to = "y";
  // The extended forms both ways, a protected one, and a one-byte change
  // before which a selector may stand.
  cases[5].settings.extended = 1;
  cases[5].settings.exItaiji = 1;
  cases[5].settings.toQji = 1;
  cases[6].settings.extended = 1;
  cases[6].settings.exItaiji = 1;
  cases[6].settings.toNew = 1;
  cases[6].notExchange = text.of("器");
  cases[7].settings.extended = 1;
  cases[7].settings.toNew = 1;
  cases[7].from = "a" + text.of("社");
  cases[7].to = "b" + text.of("亜");
  // The words, alone and with the extended forms and a user exchange of a
  // character they decide.
  cases[8].settings.words = 1;
  cases[8].settings.exItaiji = 1;
  cases[8].settings.toQji = 1;
  cases[9].settings.words = 1;
  cases[9].settings.extended = 1;
  cases[9].settings.toQji = 1;
  cases[9].from = text.of("台");
  cases[9].to = text.of("壹");
  // The user's words both ways: overlapping ones, one kept as it is, one
  // of one-byte characters, one over a character the built-in words decide.
  for (int k : {10, 11}) {
    cases[k].settings.words = 1;
    cases[k].settings.exItaiji = 1;
    cases[k].userWords = text.of("倉沢\t倉澤\n芸亭\t芸亭\n弁当箱\t辨當函\n弁当\t辯當\nab\tcd\n");
  }
  cases[10].settings.toQji = 1;
  cases[11].settings.toNew = 1;
  cases[11].settings.extended = 1;
  for (Rules& r : cases) {
    if (!r.userWords.empty()) r.settings.userWords = r.userWords.c_str();
    if (!r.notExchange.empty()) r.settings.notExchange = r.notExchange.c_str();
    if (!r.from.empty()) {
      r.settings.exUser = 1;
      r.settings.userExFrom = r.from.c_str();
      r.settings.userExTo = r.to.c_str();
    }
  }
  return cases;
}

// Bytes that form no whole character of the encoding, or stand out in it:
// first bytes alone or before a line end, three- and four-byte forms,
// strays.
std::vector<std::string> OddPieces(Encoding encoding) {
  switch (encoding) {
    case Encoding::kShiftJis:
      return {"\x82", "\x82\r", "\x82\n", std::string("\x82\0", 2), "\x82\r\r\x9f", "\xa0",
              "\xfd", "\x88\x1a"};
    case Encoding::kEucJp:
      return {"\xb0", "\xb0\r", "\xb0\n", "\x8f\xb0\xa1", "\x8f\xb0", "\x8e", "\x8e\xb1",
              "\xb0\x41", "\x80", "\xff", "\x8e\x52", std::string("\xb0\0", 2), "\x8e\xdf",
              "\x8e\xe0", "\x8e\x8e\xb1", "\xb0\x8e", "\x8e\n"};
    case Encoding::kUtf8:
      return {"\xe4", "\xe4\xba", "\xe4\xba\n", "\xe4\xba\r\x9c", "\xf0\xa0\xae\xb7", "\xc3\xa9",
              "\xe9", "\x80", "\xff", "\xed\xa0\x80", "\xc0\xaf"};
  }
  return {};
}

// New and old forms of the extended forms and what stands around them: in
// UTF-8 compatibility ideographs, variation sequences standard and other,
// selectors alone and cut short; in Shift-JIS both codes of an old form.
std::vector<std::string> ExtendedPieces(const TextIn& text) {
  std::vector<std::string> pieces = {text.of("徳"), text.of("黒"), text.of("闘"), text.of("器"),
                                     text.of("社")};
  switch (text.encoding) {
    case Encoding::kShiftJis:
      return {pieces[0], pieces[1], pieces[4], "\xfa\xba", "\xed\x9e", "\xfc\x4b", "\xee\xec"};
    case Encoding::kEucJp:
      return pieces;
    case Encoding::kUtf8:
      break;
  }
  for (const char* form : {"德", "黑", "鬭", "\xef\xa8\xb8", "\xef\xa9\x8c", "社\xef\xb8\x80",
                           "器\xef\xb8\x80", "社\xef\xb8\x81", "国\xf3\xa0\x84\x80",
                           "\xef\xb8\x80", "\xef\xb8", "\xf3\xa0\x84", "a\xef\xb8\x80"}) {
    pieces.push_back(form);
  }
  return pieces;
}

// Random files made of the pieces that the text-mode rules and the
// exchanges treat apart: line ends of every kind, NULs, odd bytes of the
// encoding, a Ctrl-Z now and then, changing and kept characters, long runs
// of plain text so that whole blocks are scanned.
std::string RandomFile(std::mt19937& random, const TextIn& text) {
  std::vector<std::string> pieces = {"\r\n", "\n", "\r", std::string("\0", 1), "A", "abc"};
  for (const char* c : {"亜", "學", "圀", "駈", "山", "川", "あい", "ｱ", "※"}) {
    pieces.push_back(text.of(c));
  }
  for (const std::string& odd : OddPieces(text.encoding)) pieces.push_back(odd);
  for (const std::string& form : ExtendedPieces(text)) pieces.push_back(form);
  for (const char* word : {"弁", "護", "花", "台", "風", "頭", "合", "関東", "弁護士", "試合弁当",
                           "欠伸", "間欠", "台風弁", "倉沢", "倉", "弁当", "箱", "辨當", "a",
                           "ab", "澤"}) {
    pieces.push_back(text.of(word));
  }
  if (text.encoding == Encoding::kUtf8) pieces.push_back("風\xef\xb8\x80");
  const std::string kanji = text.of("亜");
  const std::string kana = text.of("か");
  const std::string halfWidth = text.of("ｶ");
  const std::string line = text.of("學") + "\r\n";
  std::string file;
  int length = static_cast<int>(random() % 60);
  for (int i = 0; i < length; ++i) {
    unsigned pick = random() % 78;
    if (pick < pieces.size()) {
      file += pieces[pick];
    } else if (pick < 76) {
      // A run of plain text: ASCII, kana and half-width katakana, some
      // kanji that change.
      int n = static_cast<int>(random() % 150);
      for (int k = 0; k < n; ++k) {
        unsigned r = random() % 8;
        file += r == 0   ? kanji
                : r == 1 ? kana
                : r == 2 ? "\r\n"
                : r == 3 ? "\n"
                : r == 4 ? halfWidth
                         : "x";
      }
    } else if (pick == 76) {
      file += "\x1a";
    } else {
      file += line;
    }
  }
  return file;
}

// Whether the engine gave the output, the reports (with CR LF line ends
// when crLf), the line count and the first broken line of the unit pass.
::testing::AssertionResult SameAsUnitPass(const Converted& got, const UnitPassResult& expected,
                                          bool crLf = false) {
  if (got.output != expected.output) {
    size_t at = 0;
    while (at < got.output.size() && at < expected.output.size() &&
           got.output[at] == expected.output[at]) {
      ++at;
    }
    size_t from = at > 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "output differs at byte " << at << ": " << Hex(got.output.substr(from, 24))
           << "expected " << Hex(expected.output.substr(from, 24));
  }
  if (got.reports != (crLf ? CrLf(expected.reports) : expected.reports)) {
    return ::testing::AssertionFailure() << "reports differ: " << got.reports;
  }
  if (got.line != expected.line) {
    return ::testing::AssertionFailure() << "line " << got.line << ", expected " << expected.line;
  }
  if (got.firstBrokenLine != expected.firstBrokenLine) {
    return ::testing::AssertionFailure() << "first broken line " << got.firstBrokenLine
                                         << ", expected " << expected.firstBrokenLine;
  }
  return ::testing::AssertionSuccess();
}

// In every encoding and both line-end modes the engine gives exactly the
// bytes, reports, line count and first broken line of the unit by unit
// pass, however the input is handed to it, however little room its reports
// have, and however wide it scans.
TEST(EngineTest, MatchesTheUnitPassInEveryEncodingAndLineEndMode) {
  std::mt19937 random(20261220);
  for (const TextIn& text : kEncodings) {
    std::vector<Rules> cases = RuleCases(text);
    for (int round = 0; round < 240; ++round) {
      std::string file = RandomFile(random, text);
      Rules& r = cases[static_cast<size_t>(round) % cases.size()];
      ExchangeRules rules;
      ASSERT_EQ(rules.Build(r.settings, text.encoding), 1);
      for (LineEnds lineEnds : {LineEnds::kDos, LineEnds::kKeep}) {
        for (bool message : {false, true}) {
          UnitPassResult expected = Convert(rules, lineEnds, kOutName, message, file);
          Drive drive;
          drive.lineEnds = lineEnds;
          for (size_t span : {size_t{1}, size_t{3}, size_t{64}, size_t{65}, size_t{100},
                              file.size() + 1}) {
            for (size_t reportRoom : {size_t{0}, size_t{4096}}) {
              // Reports as a console file takes them, or with bare line feeds.
              drive.span = span;
              drive.reportRoom = reportRoom;
              drive.reportLineEnds = reportRoom == 0 ? LineEnds::kDos : LineEnds::kKeep;
              ASSERT_TRUE(SameAsUnitPass(ByEngine(rules, message, file, drive), expected,
                                         reportRoom == 0))
                  << text.name << " round " << round << " keep "
                  << (lineEnds == LineEnds::kKeep) << " span " << span << " message " << message;
            }
          }
          drive.span = file.size() + 1;
          drive.reportRoom = 4096;
          drive.reportLineEnds = LineEnds::kKeep;
          drive.narrow = true;
          ASSERT_TRUE(SameAsUnitPass(ByEngine(rules, message, file, drive), expected))
              << text.name << " round " << round << ", narrow";
        }
      }
    }
  }
}

// Text whose lines end in bare line feeds, several to a block, with
// changing kanji on both sides of them: each line feed gets its CR inside
// the block, before and after changes made in place, and every change and
// line number comes out as the unit pass gives them.
TEST(EngineTest, BareLineFeedsAmongChangesMatchTheUnitPass) {
  std::mt19937 random(1220);
  for (const TextIn& text : kEncodings) {
    std::vector<Rules> cases = RuleCases(text);
    const std::string pieces[] = {"\n", "\n\n", "x", "ab", text.of("亜"), text.of("學"),
                                  text.of("か"), text.of("山"), "\r\n"};
    for (int round = 0; round < 30; ++round) {
      std::string file;
      int length = 200 + static_cast<int>(random() % 400);
      for (int i = 0; i < length; ++i) {
        file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      }
      ExchangeRules rules;
      ASSERT_EQ(rules.Build(cases[static_cast<size_t>(round) % cases.size()].settings,
                            text.encoding),
                1);
      for (bool message : {false, true}) {
        UnitPassResult expected = Convert(rules, LineEnds::kDos, kOutName, message, file);
        for (size_t span : {size_t{129}, size_t{130}, size_t{200}, file.size()}) {
          for (bool narrow : {false, true}) {
            Drive drive;
            drive.span = span;
            drive.narrow = narrow;
            ASSERT_TRUE(SameAsUnitPass(ByEngine(rules, message, file, drive), expected))
                << text.name << " round " << round << ", span " << span;
          }
        }
      }
    }
  }
}

// A first byte at the last byte of a block, before a line feed: the line
// feed still counts, so the change on the next line is reported there.
TEST(EngineTest, LeadByteEndingABlockBeforeALineFeedKeepsTheLineCount) {
  RuleSettings settings;
  settings.toQji = 1;
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings), 1);
  const std::string file = std::string(63, '0') + "\x91\n" + Sjis("国") + "\n";
  for (LineEnds lineEnds : {LineEnds::kKeep, LineEnds::kDos}) {
    for (bool narrow : {false, true}) {
      Drive drive;
      drive.lineEnds = lineEnds;
      drive.narrow = narrow;
      Converted got = ByEngine(rules, true, file, drive);
      EXPECT_EQ(got.reports, Sjis("\na.q (2) :(Q)国->國:")) << narrow;
      const char* end = lineEnds == LineEnds::kKeep ? "\n" : "\r\n";
      EXPECT_EQ(got.output, std::string(63, '0') + "\x91" + end + Sjis("國") + end);
      EXPECT_EQ(got.line, 3u);
    }
  }
  // EUC-JP in DOS mode: bare line feeds get their CR, the lines count.
  ExchangeRules euc;
  ASSERT_EQ(euc.Build(settings, Encoding::kEucJp), 1);
  Converted got = ByEngine(euc, true, EucJp("国\n学"));
  EXPECT_EQ(got.output, EucJp("國\r\n學"));
  EXPECT_EQ(got.reports, EucJp("\na.q (1) :(Q)国->國:\na.q (2) :(Q)学->學:"));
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
  Drive small;
  small.reportRoom = 0;
  Converted got = ByEngine(rules, true, Sjis("\n\n亜悪\r\n山\n圀"), small);
  EXPECT_EQ(got.output, Sjis("\r\n\r\n亞惡\r\n山\r\n國"));
  EXPECT_EQ(got.reports, Sjis("\na.q (3) :(Q)亜->亞:(Q)悪->惡:\na.q (5) :(I)圀->國:"));

  Engine engine;
  ReportForm form;
  form.reports = true;
  form.outName = kOutName;
  engine.Build(rules, LineEnds::kDos, form);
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

// An engine renamed for another output names it in every header, as one
// built for it would, with room for its longer headers.
TEST(EngineTest, RenamedOutputIsNamedInTheHeaders) {
  RuleSettings settings;
  settings.toQji = 1;
  ExchangeRules rules;
  ASSERT_EQ(rules.Build(settings), 1);
  Engine engine;
  ReportForm form;
  form.reports = true;
  form.outName = kOutName;
  ASSERT_EQ(engine.Build(rules, LineEnds::kDos, form), 1);
  const std::string name(300, 'n');
  ASSERT_EQ(engine.RenameOutput(name.c_str()), 1);
  EXPECT_GE(engine.MaxReportPerChange(), name.size());
  std::vector<unsigned char> bytes(1024);
  std::vector<char> reports(engine.MaxReportPerChange());
  EngineOutput out;
  out.bytes = bytes.data();
  out.capacity = bytes.size();
  out.reports = reports.data();
  out.reportCapacity = reports.size();
  EngineState state;
  const std::string file = Sjis("亜");
  EXPECT_EQ(engine.Convert(state, reinterpret_cast<const unsigned char*>(file.data()),
                           file.size(), out),
            file.size());
  EXPECT_EQ(std::string(out.reports, out.reportLength), "\n" + name + Sjis(" (1) :(Q)亜->亞:"));
}

// Without reports nothing is written to the report area, and a file with
// nothing to change comes out as the text-mode rules make it: in DOS mode
// CRs and NULs dropped, bare line feeds given their CR, the text ended by
// a Ctrl-Z, a first byte before any of them alone; with the line ends kept
// every byte as it is.
TEST(EngineTest, TextModeRulesWithoutExchanges) {
  RuleSettings settings;
  ExchangeRules rules;
  rules.Build(settings);
  struct {
    std::string file;
    std::string dos;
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
    for (LineEnds lineEnds : {LineEnds::kDos, LineEnds::kKeep}) {
      Drive drive;
      drive.lineEnds = lineEnds;
      drive.reportRoom = 0;
      Converted got = ByEngine(rules, true, c.file, drive);
      EXPECT_EQ(got.output, lineEnds == LineEnds::kDos ? c.dos : c.file) << c.file;
      EXPECT_EQ(got.reports, "");
    }
  }
}

// UTF-8 text goes 64 bytes at a time where it holds only ASCII and plain
// three-byte sequences, with reports or without; elsewhere a character at
// a time. The ways give the same bytes and lines, wherever a sequence
// crosses the end of a run and whatever stands in it, and a broken
// sequence passes as it is, its line noted.
TEST(EngineTest, Utf8RunsComeOutAsCharacterByCharacter) {
  // The built-in tables, and the extended forms both ways: changes of
  // another length and characters before selectors end a run.
  RuleSettings settings[3];
  for (RuleSettings& s : settings) s.exItaiji = 1;
  settings[0].toQji = 1;
  settings[1].toQji = 1;
  settings[1].extended = 1;
  settings[2].toNew = 1;
  settings[2].extended = 1;
  ExchangeRules ruleSets[3];
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ruleSets[k].Build(settings[k], Encoding::kUtf8), 1);
  const ExchangeRules& rules = ruleSets[0];
  const std::string plain[] = {"亜", "悪", "山", "あ", "ア", "x", "yz", "\n", "\r\n", "駅", "學",
                               "状", "社", "社\xef\xb8\x80", "狀", "\xef\xa9\x8c"};
  const std::string other[] = {"é", "𠮷", "\xe4\xba", "\x80", "\xed\x9f\xbf", "\xe0\xa4\xb9",
                               "\x1a", std::string("\0", 1)};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const ExchangeRules& rules = ruleSets[round % 3];
    std::string file;
    int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) {
      unsigned pick = random() % 60;
      file += pick < 59 ? plain[pick % 16] : other[random() % 8];
    }
    for (LineEnds lineEnds : {LineEnds::kKeep, LineEnds::kDos}) {
      UnitPassResult expected = Convert(rules, lineEnds, kOutName, true, file);
      Drive drive;
      drive.lineEnds = lineEnds;
      for (bool message : {false, true}) {
        Converted got = ByEngine(rules, message, file, drive);
        ASSERT_EQ(got.output, expected.output) << round;
        ASSERT_EQ(got.line, expected.line) << round;
        ASSERT_EQ(got.firstBrokenLine, expected.firstBrokenLine) << round;
        if (message) {
          ASSERT_EQ(got.reports, expected.reports) << round;
        }
      }
    }
  }
  // The stray byte of a Latin-1 "é" after six characters: kept, its line
  // noted.
  Converted got = ByEngine(rules, false, "広い国の学校\ncaf\xe9\n");
  EXPECT_EQ(got.output, "廣い國の學校\r\ncaf\xe9\r\n");
  EXPECT_EQ(got.firstBrokenLine, 2u);
}

}  // namespace
