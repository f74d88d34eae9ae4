#include "charset/detect.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

// Readings by name in the messages of failed checks.
void PrintTo(Reading reading, std::ostream* out) {
  static const char* const kNames[] = {"Shift-JIS", "EUC-JP", "UTF-8", "UTF-16", "ISO-2022-JP"};
  *out << kNames[static_cast<int>(reading)];
}

namespace {

// 鉄道の駅は区役所の近くにある。 followed by a line feed, in each encoding.
const std::string kSjisLine =
    "\x93\x53\x93\xb9\x82\xcc\x89\x77\x82\xcd\x8b\xe6\x96\xf0\x8f\x8a\x82\xcc\x8b\xdf\x82\xad"
    "\x82\xc9\x82\xa0\x82\xe9\x81\x42\n";
const std::string kEucLine =
    "\xc5\xb4\xc6\xbb\xa4\xce\xb1\xd8\xa4\xcf\xb6\xe8\xcc\xf2\xbd\xea\xa4\xce\xb6\xe1\xa4\xaf"
    "\xa4\xcb\xa4\xa2\xa4\xeb\xa1\xa3\n";
const std::string kUtf8Line =
    "\xe9\x89\x84\xe9\x81\x93\xe3\x81\xae\xe9\xa7\x85\xe3\x81\xaf\xe5\x8c\xba\xe5\xbd\xb9\xe6"
    "\x89\x80\xe3\x81\xae\xe8\xbf\x91\xe3\x81\x8f\xe3\x81\xab\xe3\x81\x82\xe3\x82\x8b\xe3\x80"
    "\x82\n";
// 広い国の学校 in UTF-8.
const std::string kUtf8School =
    "\xe5\xba\x83\xe3\x81\x84\xe5\x9b\xbd\xe3\x81\xae\xe5\xad\xa6\xe6\xa0\xa1";

// Lines of ASCII, count bytes in all.
std::string Ascii(size_t count) {
  std::string text;
  while (text.size() < count) text += "The quick brown fox jumps over the lazy dog.\n";
  text.resize(count);
  if (count > 0) text.back() = '\n';
  return text;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The code units in the byte order asked for.
std::string Utf16(const std::u16string& units, bool bigEndian) {
  std::string bytes;
  for (char16_t u : units) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xff);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// "Readme: " 日本語のテキストです。 CR LF, twice.
const std::u16string kUtf16Text =
    u"Readme: \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\r\n"
    u"Readme: \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\r\n";

struct Outcome {
  Reading verdict;
  bool decided;
  uint64_t looked;
  bool operator==(const Outcome& o) const {
    return verdict == o.verdict && decided == o.decided && looked == o.looked;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{verdict " << testing::PrintToString(o.verdict) << ", decided " << o.decided
             << ", looked at " << o.looked << "}";
}

// Hands the text to a detector in pieces whose sizes nextSize gives, until
// it decides or the text ends, checking at each call what Add returns.
Outcome Feed(const std::string& text, const std::function<size_t()>& nextSize) {
  EncodingDetector detector;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  while (at < text.size() && !detector.Decided()) {
    size_t count = std::min(nextSize(), text.size() - at);
    size_t taken = detector.Add(bytes + at, count);
    EXPECT_TRUE(taken == count || (taken < count && detector.Decided()))
        << taken << " of " << count;
    at += taken;
    EXPECT_EQ(detector.BytesLookedAt(), at);
  }
  return {detector.Verdict(), detector.Decided(), detector.BytesLookedAt()};
}

Outcome Detect(const std::string& text) {
  return Feed(text, [&] { return text.size(); });
}

TEST(EncodingDetectorTest, JapaneseTextIsReadInItsEncoding) {
  struct {
    const char* name;
    std::string text;
    Reading reading;
  } cases[] = {
      {"Shift-JIS line", kSjisLine, Reading::kShiftJis},
      {"EUC-JP line", kEucLine, Reading::kEucJp},
      {"UTF-8 line", kUtf8Line, Reading::kUtf8},
      // 国 alone.
      {"Shift-JIS kanji", "\x8d\x91", Reading::kShiftJis},
      {"EUC-JP kanji", "\xb9\xf1", Reading::kEucJp},
      {"UTF-8 kanji", "\xe5\x9b\xbd", Reading::kUtf8},
      {"Shift-JIS after ASCII", Ascii(3000) + Repeat(kSjisLine, 20), Reading::kShiftJis},
      {"EUC-JP after ASCII", Ascii(3000) + Repeat(kEucLine, 20), Reading::kEucJp},
      {"UTF-8 after ASCII", Ascii(3000) + Repeat(kUtf8Line, 20), Reading::kUtf8},
      // 例：10.0.0.0/8もしくは10.0.0.0:255.0.0.0 and a\tアト(atto)\t10^\-18 = 0.000…001:
      // pairs of digits would be CJK marks in UTF-16.
      {"Shift-JIS with digits",
       "\x97\xe1\x81\x46" "10.0.0.0/8\x82\xe0\x82\xb5\x82\xad\x82\xcd" "10.0.0.0:255.0.0.0\n",
       Reading::kShiftJis},
      {"EUC-JP with digits",
       "\xce\xe3\xa1\xa7" "10.0.0.0/8\xa4\xe2\xa4\xb7\xa4\xaf\xa4\xcf" "10.0.0.0:255.0.0.0\n",
       Reading::kEucJp},
      {"UTF-8 with digits",
       "a\t\xe3\x82\xa2\xe3\x83\x88(atto)\t10^\\-18 = 0.000000000000000001\n", Reading::kUtf8},
      // 日本語のテキスト in Shift-JIS, three of its trail bytes ASCII letters.
      {"Shift-JIS with ASCII trail bytes",
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n", Reading::kShiftJis},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.text).verdict, c.reading) << c.name;
}

TEST(EncodingDetectorTest, HalfWidthKatakanaAreToldByTheirMarks) {
  struct {
    const char* name;
    std::string text;
    Reading reading;
  } cases[] = {
      // (TCP/IP, ﾃﾞﾌｫﾙﾄ): in EUC-JP three kanji, but ﾞ after ﾃ and ｫ after ﾌ.
      {"Shift-JIS half-width", "(TCP/IP, \xc3\xde\xcc\xab\xd9\xc4),\n", Reading::kShiftJis},
      // .SH 謝辞: in EUC-JP ﾓｫ, a small ｫ that does not fit after ﾓ.
      {"Shift-JIS kanji of lead 8E", ".SH \x8e\xd3\x8e\xab\n", Reading::kShiftJis},
      // ｶﾀｶﾅ.
      {"EUC-JP half-width", "\x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5\n", Reading::kEucJp},
      // Kai Mäkisara: ä from the supplementary kanji set's Latin rows.
      {"EUC-JP accented Latin letter", ".\\\" Copyright Kai M\x8f\xab\xa4kisara\n",
       Reading::kEucJp},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.text).verdict, c.reading) << c.name;
}

TEST(EncodingDetectorTest, UTF8WithAFewBrokenSequencesIsStillUTF8) {
  struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a Latin-1 byte after six characters", kUtf8School + "\ncaf\xe9\n"},
      {"a Latin-1 byte first", "caf\xe9\n" + kUtf8School + "\n"},
      {"the last character cut short", kUtf8School.substr(0, kUtf8School.size() - 1)},
      {"a Latin-1 byte in a long text", Repeat(kUtf8Line, 5) + "caf\xe9\n" + Repeat(kUtf8Line, 30)},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.text).verdict, Reading::kUtf8) << c.name;
}

// Where broken sequences are not far fewer than the well-formed ones, no
// reading takes the text for Japanese, and it is Shift-JIS.
TEST(EncodingDetectorTest, TextThatNoReadingTakesForJapaneseIsShiftJis) {
  struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"an unassigned Shift-JIS pair", "\x85\x40\n"},
      {"one UTF-8 character and a stray byte", "\xe5\xa0\xb4\n\xff"},
      {"a stray continuation byte before one", "a\x80\xe5\xa0\xb4\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.text).verdict, Reading::kShiftJis) << c.name;
}

TEST(EncodingDetectorTest, ASCIIHeadDecidesNothingUntilTheTextSpeaks) {
  std::string head = Ascii(64 * 1024);
  EncodingDetector detector;
  EXPECT_EQ(detector.Add(reinterpret_cast<const unsigned char*>(head.data()), head.size()),
            head.size());
  EXPECT_FALSE(detector.Decided());
  EXPECT_EQ(detector.BytesLookedAt(), head.size());
  EXPECT_EQ(detector.Verdict(), Reading::kShiftJis);  // were the text to end here
  std::string rest = Repeat(kUtf8Line, 20);
  detector.Add(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());
  EXPECT_TRUE(detector.Decided());
  EXPECT_EQ(detector.Verdict(), Reading::kUtf8);
}

TEST(EncodingDetectorTest, EmptyOrASCIITextIsShiftJisAtItsEnd) {
  for (const std::string& text : {std::string(), std::string("plain text\r\n"), Ascii(100000)}) {
    EXPECT_EQ(Detect(text), (Outcome{Reading::kShiftJis, false, text.size()})) << text.size();
  }
}

TEST(EncodingDetectorTest, SixtyFourMiBOfASCIIDecideShiftJis) {
  std::string buffer = Ascii(1 << 20);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
  EncodingDetector detector;
  for (int i = 0; i < 63; ++i) {
    ASSERT_EQ(detector.Add(bytes, buffer.size()), buffer.size());
    ASSERT_FALSE(detector.Decided()) << i;
  }
  // Hiragana right after the limit are not taken.
  std::string last = buffer + "\x82\xa0";
  EXPECT_EQ(detector.Add(reinterpret_cast<const unsigned char*>(last.data()), last.size()),
            buffer.size());
  EXPECT_TRUE(detector.Decided());
  EXPECT_EQ(detector.Verdict(), Reading::kShiftJis);
  EXPECT_EQ(detector.BytesLookedAt(), uint64_t{64} << 20);
}

TEST(EncodingDetectorTest, BytesThatNoReadingFitsAreNotHeldToTheirEnd) {
  std::mt19937 random(7);
  std::string junk;
  while (junk.size() < (1 << 20)) junk += static_cast<char>(random() & 0xff);
  Outcome outcome = Detect(junk);
  EXPECT_TRUE(outcome.decided);
  EXPECT_LT(outcome.looked, junk.size() / 4);
}

TEST(EncodingDetectorTest, MarksAndEscapesDecideAtOnce) {
  struct {
    const char* name;
    std::string text;
    Reading reading;
    uint64_t looked;
  } cases[] = {
      {"UTF-16 LE mark", "\xff\xfe" + Utf16(kUtf16Text, false), Reading::kUtf16, 2},
      {"UTF-16 BE mark", "\xfe\xff" + Utf16(kUtf16Text, true), Reading::kUtf16, 2},
      {"UTF-8 mark", "\xef\xbb\xbf" + Ascii(1000), Reading::kUtf8, 3},
      // ESC $ B 鉄道 ESC ( B.
      {"ISO-2022-JP kanji set", "To: \x1b$B\x45\x34\x46\x3b\x1b(B\n", Reading::kIso2022Jp, 7},
      {"ISO-2022-JP after ASCII", Ascii(5000) + "\x1b$B\x45\x34\x1b(B\n", Reading::kIso2022Jp,
       5003},
      {"Ctrl-Z ends an ASCII text", Ascii(2000) + "\x1a" + kUtf8Line, Reading::kShiftJis, 2001},
      {"Ctrl-Z ends a short ASCII text", "Some notes.\r\nEnd.\r\n\x1a" + kUtf8Line,
       Reading::kShiftJis, 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Detect(c.text), (Outcome{c.reading, true, c.looked})) << c.name;
  }
}

TEST(EncodingDetectorTest, UTF16WithoutMarkIsToldByItsNULs) {
  for (bool bigEndian : {false, true}) {
    Outcome outcome = Detect(Utf16(kUtf16Text, bigEndian));
    EXPECT_EQ(outcome.verdict, Reading::kUtf16) << bigEndian;
    EXPECT_EQ(Detect(Utf16(u"Hello\r\n", bigEndian)).verdict, Reading::kUtf16) << bigEndian;
    // 本多さんの本: 多 is U+591A, and its 1A a Ctrl-Z in a head that is all ASCII.
    std::u16string honda = u"\u672c\u591a\u3055\u3093\u306e\u672c\r\n";
    EXPECT_EQ(Detect(Utf16(honda + honda + honda, bigEndian)).verdict, Reading::kUtf16)
        << bigEndian;
    std::u16string longer;
    for (int i = 0; i < 8; ++i) longer += kUtf16Text;
    outcome = Detect(Utf16(longer, bigEndian));
    EXPECT_EQ(outcome, (Outcome{Reading::kUtf16, true, 512})) << bigEndian;
  }
}

TEST(EncodingDetectorTest, ATerminalResetIsNoISO2022JPEscape) {
  // ESC ( B switches a terminal back to ASCII; nothing Japanese follows.
  std::string text = "\x1b[1mbold\x1b[0m \x1b(Bplain\n";
  EXPECT_EQ(Detect(text), (Outcome{Reading::kShiftJis, false, text.size()}));
}

TEST(EncodingDetectorTest, DecisionsFallAtALineFeedOrA4KiBBoundary) {
  // Past the first 512 bytes, the Shift-JIS lines decide at the end of
  // one of them; one line without an end decides at 4096, whether that
  // falls in a character or among ASCII words.
  std::string lines = Ascii(600) + Repeat(kSjisLine, 40);
  Outcome outcome = Detect(lines);
  EXPECT_TRUE(outcome.decided);
  EXPECT_EQ(lines[outcome.looked - 1], '\n');
  EXPECT_LT(outcome.looked, lines.size());
  std::string oneLine = Ascii(600);
  oneLine.pop_back();
  oneLine += ' ';
  while (oneLine.size() < 6000) oneLine += kSjisLine.substr(0, kSjisLine.size() - 1);
  EXPECT_EQ(Detect(oneLine), (Outcome{Reading::kShiftJis, true, 4096}));
  std::string words = Ascii(600);
  words.back() = ' ';
  while (words.size() < 6000) words += "\x8d\x91 and some words ";  // 国
  EXPECT_EQ(Detect(words), (Outcome{Reading::kShiftJis, true, 4096}));
}

// A way of cutting a text into Add calls: pieces of one size, or, when
// size is 0, of random sizes from 1 to 700 drawn from seed.
struct Cutting {
  const char* name;
  size_t size;
  unsigned seed;
};

std::function<size_t()> PieceSizes(const Cutting& cutting) {
  if (cutting.size != 0) return [size = cutting.size] { return size; };
  auto random = std::make_shared<std::mt19937>(cutting.seed);
  return [random] { return std::uniform_int_distribution<size_t>(1, 700)(*random); };
}

TEST(EncodingDetectorTest, OutcomeDoesNotDependOnHowTheTextIsCut) {
  std::string longLine = Ascii(600);
  while (longLine.size() < 6000) longLine += kEucLine.substr(0, kEucLine.size() - 1);
  std::string texts[] = {
      "",
      Ascii(10000),
      kSjisLine,
      Ascii(600) + Repeat(kSjisLine, 40),
      Ascii(300) + Repeat(kEucLine, 40),
      Ascii(4090) + Repeat(kUtf8Line, 40),
      longLine,
      kUtf8School + "\ncaf\xe9\n",
      Repeat(kUtf8Line, 3) + kUtf8School.substr(0, kUtf8School.size() - 2),
      Utf16(kUtf16Text, false),
      Utf16(kUtf16Text + kUtf16Text + kUtf16Text + kUtf16Text, true),
      "\xff\xfe" + Utf16(kUtf16Text, false),
      Ascii(700) + "\x1b$B\x45\x34\x1b(B\n",
      Ascii(100) + "\x1a" + kSjisLine,
      "Some notes.\r\nEnd.\r\n\x1a" + kSjisLine,
      Utf16(u"\u672c\u591a\u3055\u3093\u306e\u672c\r\n", false) + kSjisLine,
      Ascii(1000) + "\x1a" + kSjisLine,
      Ascii(1000) + "\x1b(Bplain" + kEucLine + Repeat(kEucLine, 20),
  };
  const Cutting cuttings[] = {{"byte by byte", 1, 0}, {"pairs", 2, 0},    {"threes", 3, 0},
                              {"sevens", 7, 0},       {"511s", 511, 0},  {"4097s", 4097, 0},
                              {"random", 0, 1},       {"random", 0, 2},  {"random", 0, 3}};
  for (size_t t = 0; t < std::size(texts); ++t) {
    Outcome whole = Detect(texts[t]);
    for (const Cutting& cutting : cuttings) {
      EXPECT_EQ(Feed(texts[t], PieceSizes(cutting)), whole)
          << "text " << t << ", " << cutting.name << " " << cutting.seed;
    }
  }
}

}  // namespace
