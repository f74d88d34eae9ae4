#include "settings/settings.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/getini.h"
#include "tests/support/support.h"

namespace {

// What ReadSettingsFile leaves in the settings: the six switches in the
// order of their fields (toQji, toNew, jis90, exItaiji, exUser, message),
// then the three lists (notExchange, userExFrom, userExTo) as Shift-JIS
// bytes, nullptr for none.
struct Expected {
  int16_t switches[6];
  const char* lists[3];
};

// ReadInto starts from these same values, so a match alone does not show that a field was written.
// A test that must tell the two apart first sets the field to something else.
constexpr Expected kDefaults = {1, 0, 0, 1, 0, 1, nullptr, nullptr, nullptr};

// Keeps an absent list apart from an empty one: nullptr gives (none), an empty string gives a bare
// pair of quotes. The null check has to come first, since a std::string cannot be built from
// nullptr.
std::string Describe(const char* list) {
  return list == nullptr ? "(none)" : "\"" + std::string(list) + "\"";
}

// The values that a run starts with, read over by the file; the lists are
// released at the end.
class ReadInto {
 public:
  ReadInto()
      : settings{1,            0,           0,       1, 0, 1, nullptr, nullptr, nullptr,
                 std::nullopt, std::nullopt, Encoding::kShiftJis, std::nullopt, 0, nullptr} {}
  ~ReadInto() {
    delete[] settings.notExchange;
    delete[] settings.userExFrom;
    delete[] settings.userExTo;
    delete[] settings.wordsFile;
  }
  ReadInto(const ReadInto&) = delete;
  ReadInto& operator=(const ReadInto&) = delete;

  Settings settings;
};

// Covers nine of the twelve fields; encoding, lineEnds and listsUtf8 are checked by the tests that
// are about them.
void ExpectSettings(const Settings& run, const Expected& want,
                    const std::string& context) {
  SCOPED_TRACE(context);
  const int16_t switches[] = {run.toQji,    run.toNew,  run.jis90,
                              run.exItaiji, run.exUser, run.message};
  const char* const switchNames[] = {"toQji", "toNew", "jis90", "exItaiji", "exUser", "message"};
  // Value, expected value and name share one index, so the three arrays must keep the same order.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(switches[i], want.switches[i]) << switchNames[i];
  const char* const lists[] = {run.notExchange, run.userExFrom, run.userExTo};
  const char* const listNames[] = {"notExchange", "userExFrom", "userExTo"};
  for (int i = 0; i < 3; ++i) {
    // Compared as text: EXPECT_EQ on two char pointers would compare addresses, and the settings
    // hold heap copies.
    EXPECT_EQ(Describe(lists[i]), Describe(want.lists[i])) << listNames[i];
  }
}

class ReadSettingsTest : public ::testing::Test {
 protected:
  // Writes the settings file into the folder and reads it into the values.
  void Read(ReadInto& run, const std::string& fileBytes) {
    // The bytes go in as given, so the caller chooses the encoding and the line ends.
    WriteFile(dir_.File("jikaen.ini"), fileBytes);
    ReadSettingsFile(dir_.File("jikaen.ini").c_str(), run.settings);
  }

  ScopedTempDir dir_;
};

// Sets the five switch keys to the opposite of their defaults. Message must come out 0, so the
// blank and the remark after No may not become part of the value. UserExFrom has two characters
// and UserExTo one, so the second character of UserExFrom is cut.
TEST_F(ReadSettingsTest, ExampleFile) {
  std::string file = Sjis(
      "; settings of Jikaen\n"
      "\n"
      "[Jikaen]\n"
      "Exchange = ToNew\n"
      "Code = JIS90\n"
      "ExItaiji = No\n"
      "ExUser = Yes\n"
      "Message = No ; quiet\n"
      "UserExFrom = 沢斉\n"
      "UserExTo = 澤\n");
  std::string from = Sjis("沢");
  std::string to = Sjis("澤");
  ReadInto run;
  Read(run, CrLf(file));
  ExpectSettings(run.settings, {0, 1, 1, 0, 1, 0, nullptr, from.c_str(), to.c_str()},
                 "example file");
}

TEST_F(ReadSettingsTest, SingleLines) {
  struct Case {
    std::string lines;  // UTF-8, under the header
    Expected want;      // lists in UTF-8
  } cases[] = {
      {"", kDefaults},
      {"Exchange = No", {0, 0, 0, 1, 0, 1, nullptr, nullptr, nullptr}},
      {"Exchange = ToNew", {0, 1, 0, 1, 0, 1, nullptr, nullptr, nullptr}},
      {"exchange = tonew", {0, 1, 0, 1, 0, 1, nullptr, nullptr, nullptr}},
      {"Exchange = Old", kDefaults},
      {"Exchange =", kDefaults},
      {"Exchange = To New", kDefaults},  // read as "To"
      {"Code = jis90", {1, 0, 1, 1, 0, 1, nullptr, nullptr, nullptr}},
      {"Code = 90", kDefaults},
      {"Code =", kDefaults},
      {"Code = JIS78", kDefaults},
      {"ExItaiji = no", {1, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr}},
      {"ExItaiji = Off", kDefaults},
      {"ExUser = yes", {1, 0, 0, 1, 1, 1, nullptr, nullptr, nullptr}},
      {"ExUser = On", kDefaults},
      {"Message = NO", {1, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr}},
      {"Message = Off", kDefaults},
      {"NotExchange =", kDefaults},
      {"NotExchange = ;", {1, 0, 0, 1, 0, 1, ";", nullptr, nullptr}},
      {"NotExchange = 沢　斉 a", {1, 0, 0, 1, 0, 1, "沢　斉", nullptr, nullptr}},
      {"NotExchange = abc", {1, 0, 0, 1, 0, 1, "abc", nullptr, nullptr}},
      {"UserExFrom = 亜唖娃\nUserExTo = 阿哀",
       {1, 0, 0, 1, 0, 1, nullptr, "亜唖", "阿哀"}},
      {"UserExTo = 阿哀\nUserExFrom = 亜唖娃",  // the order of lines is free
       {1, 0, 0, 1, 0, 1, nullptr, "亜唖", "阿哀"}},
      {"UserExFrom = 亜唖娃", {1, 0, 0, 1, 0, 1, nullptr, "亜唖娃", nullptr}},
      {"UserExTo = 阿哀", {1, 0, 0, 1, 0, 1, nullptr, nullptr, "阿哀"}},
      {"UserExFrom = 亜a\nUserExTo = 阿哀娃",
       {1, 0, 0, 1, 0, 1, nullptr, "亜a", "阿哀娃"}},
      {"UserExFrom = ｱbC\nUserExTo = 阿x",
       {1, 0, 0, 1, 0, 1, nullptr, "ｱb", "阿x"}},
      {"userexfrom = AbC\nUSEREXTO = dEf",
       {1, 0, 0, 1, 0, 1, nullptr, "AbC", "dEf"}},
  };
  for (const Case& c : cases) {
    // Expected holds bare pointers, so the converted bytes are parked in keep, which must outlive
    // the comparison. A nullptr stays nullptr and still means that no list is expected.
    auto sjisOrNone = [](const char* utf8, std::string& keep) -> const char* {
      if (utf8 == nullptr) return nullptr;
      keep = Sjis(utf8);
      return keep.c_str();
    };
    std::string keep[3];
    Expected want = c.want;
    for (int i = 0; i < 3; ++i) want.lists[i] = sjisOrNone(c.want.lists[i], keep[i]);
    ReadInto run;
    Read(run, Sjis("[Jikaen]\n" + c.lines + "\n"));
    ExpectSettings(run.settings, want, c.lines);
  }
}

// Starts from ToNew, the reverse of the default, so that a value left alone differs from one set
// to ToQji. A key present with an empty value matches none of the three words and changes nothing,
// whereas a missing key would read as ToQji.
TEST_F(ReadSettingsTest, ExchangeSetsBothDirectionsOrNeither) {
  struct Case {
    const char* line;
    int16_t toQji;
    int16_t toNew;
  } cases[] = {
      {"Exchange = ToQji", 1, 0},
      {"Exchange = No", 0, 0},
      {"Exchange = Old", 0, 1},  // left as they were
      {"Exchange =", 0, 1},
  };
  for (const Case& c : cases) {
    ReadInto run;
    run.settings.toQji = 0;
    run.settings.toNew = 1;
    Read(run, std::string("[Jikaen]\n") + c.line + "\n");
    EXPECT_EQ(run.settings.toQji, c.toQji) << c.line;
    EXPECT_EQ(run.settings.toNew, c.toNew) << c.line;
  }
}

TEST_F(ReadSettingsTest, LongValuesAreCutAt255Bytes) {
  // 128 characters of two bytes: the 255th byte is the lead byte of the
  // last one, which is kept alone and not counted as a character.
  std::string from;
  // 128 times two bytes is 256, one more than a value can keep beside its terminator. The cut at
  // 255 leaves 127 whole characters and the lead byte 0x88 of 亜.
  for (int i = 0; i < 128; ++i) from += Sjis("亜");
  std::string cut = from.substr(0, 255);
  ASSERT_EQ(cut.back(), '\x88');
  std::string to127, to126;
  for (int i = 0; i < 127; ++i) to127 += Sjis("阿");
  to126 = to127.substr(0, 252);

  // Both lists count 127 characters, so nothing is trimmed and the lone lead byte stays at the
  // end.
  ReadInto asMany;
  Read(asMany, "[Jikaen]\nUserExFrom=" + from + "\nUserExTo=" + to127 + "\n");
  EXPECT_EQ(std::string(asMany.settings.userExFrom), cut);
  EXPECT_EQ(std::string(asMany.settings.userExTo), to127);

  // With 126 partners the list is cut after 126 characters, at byte 252, which takes the 127th
  // character and the lone lead byte away together.
  ReadInto fewer;
  Read(fewer, "[Jikaen]\nUserExFrom=" + from + "\nUserExTo=" + to126 + "\n");
  EXPECT_EQ(std::string(fewer.settings.userExFrom), from.substr(0, 252));

  ReadInto notExchange;
  Read(notExchange, "[Jikaen]\nNotExchange=" + std::string(300, 'n') + "\n");
  EXPECT_EQ(std::string(notExchange.settings.notExchange), std::string(255, 'n'));
}

// Goes through the ways a file can fail to give settings: absent, no path at all, a folder of that
// name, and a file whose reading fails. The steps share one path, so their order matters.
TEST_F(ReadSettingsTest, UnusableFilesGiveTheDefaults) {
  const std::string path = dir_.File("jikaen.ini");
  ReadInto missing;
  ReadSettingsFile(path.c_str(), missing.settings);
  ExpectSettings(missing.settings, kDefaults, "no file");

  ReadInto none;
  // With nullptr the reader copies the default texts itself and skips the UTF-8 check.
  ReadSettingsFile(nullptr, none.settings);
  ExpectSettings(none.settings, kDefaults, "no path");

  std::filesystem::create_directory(path);
  ReadInto folder;
  ReadSettingsFile(path.c_str(), folder.settings);
  ExpectSettings(folder.settings, kDefaults, "a folder named jikaen.ini");
  // The name must be free again, or the link below could not be made.
  std::filesystem::remove(path);

  // Opens, but the first read fails.
  std::error_code error;
  // Reading starts at offset 0 of the process's own memory, where nothing is mapped. The
  // error_code form turns a failure to make the link into a skip instead of an exception.
  std::filesystem::create_symlink("/proc/self/mem", path, error);
  if (error) GTEST_SKIP() << "no link to /proc/self/mem can be made here: " << error.message();
  ReadInto unreadable;
  ReadSettingsFile(path.c_str(), unreadable.settings);
  ExpectSettings(unreadable.settings, kDefaults, "a file that cannot be read");
}

TEST(ExampleSettingsFileTest, HoldsEveryKeyWithItsDefault) {
  std::string source = __FILE__;
  std::string path =
      source.substr(0, source.rfind('/')) + "/../examples/jikaen.ini";
  std::string bytes = ReadFile(path);
  // Stops here on an empty file, because size() - 2 further down would wrap round and substr would
  // throw.
  ASSERT_FALSE(bytes.empty()) << path;
  // CR LF line ends throughout, and no line is a lone CR or LF.
  for (size_t i = 0; i < bytes.size(); ++i) {
    // At the last byte compare sees one character instead of two and reports a difference, so a CR
    // that ends the file counts as lone.
    bool crAndLf = bytes.compare(i, 2, "\r\n") == 0;
    if (bytes[i] == '\r') {
      EXPECT_TRUE(crAndLf) << "lone CR at " << i;
    } else if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at " << i;
    }
  }
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  struct Key {
    const char* key;
    const char* value;
  } keys[] = {
      {"Exchange", "ToQji"}, {"Code", "JIS78"},    {"ExItaiji", "Yes"},
      {"ExUser", "No"},      {"Message", "Yes"},   {"NotExchange", ""},
      {"UserExFrom", ""},    {"UserExTo", ""},
  };
  for (const Key& k : keys) {
    // The reader upper-cases the key in place, so it needs a writable copy; a string literal may
    // not be changed. NotExchange with its terminator takes 12 of the 16 bytes.
    char key[16];
    std::strcpy(key, k.key);
    char value[256];
    // The default (missing) tells an absent key from one present with an empty value: UserExTo
    // must read as an empty text here, which it would not if its line were gone.
    EXPECT_EQ(GetIniString("Jikaen", key, "(missing)", value, sizeof value,
                           path.c_str()),
              1)
        << k.key;
    EXPECT_STREQ(value, k.value) << k.key;
  }

  ReadInto run;
  ReadSettingsFile(path.c_str(), run.settings);
  ExpectSettings(run.settings, kDefaults, "the example file");
}

TEST_F(ReadSettingsTest, EncodingAndLineEndsKeys) {
  constexpr std::nullopt_t kNone = std::nullopt;
  struct Case {
    std::string lines;
    std::optional<Encoding> encoding;
    std::optional<LineEnds> lineEnds;
  } cases[] = {
      {"", kNone, kNone},
      {"Encoding = SJIS", Encoding::kShiftJis, kNone},
      {"Encoding = euc", Encoding::kEucJp, kNone},
      {"Encoding = UTF-8", Encoding::kUtf8, kNone},
      {"Encoding = utf8", Encoding::kUtf8, kNone},
      {"Encoding = UTF-16", kNone, kNone},
      {"Encoding = Auto", kNone, kNone},
      {"LineEnds = DOS", kNone, LineEnds::kDos},
      {"LineEnds = keep", kNone, LineEnds::kKeep},
      {"LineEnds = CRLF", kNone, kNone},
      {"Encoding = EUC\nLineEnds = Dos", Encoding::kEucJp, LineEnds::kDos},
  };
  for (const Case& c : cases) {
    ReadInto run;
    run.settings.encoding = Encoding::kUtf8;  // the file decides, also when silent
    run.settings.lineEnds = LineEnds::kKeep;
    Read(run, "[Jikaen]\n" + c.lines + "\n");
    EXPECT_EQ(run.settings.encoding, c.encoding) << c.lines;
    EXPECT_EQ(run.settings.lineEnds, c.lineEnds) << c.lines;
  }
}

TEST_F(ReadSettingsTest, ExtendedWordsAndWordsFileKeys) {
  struct Case {
    std::string lines;
    std::optional<bool> extended;
    int16_t words;
    const char* wordsFile;
  } cases[] = {
      {"", std::nullopt, 0, nullptr},
      {"Extended = Yes", true, 0, nullptr},
      {"extended = no", false, 0, nullptr},
      {"Extended = On", std::nullopt, 0, nullptr},
      {"Words = YES", std::nullopt, 1, nullptr},
      {"Words = On", std::nullopt, 0, nullptr},
      {"WordsFile = my-words.txt", std::nullopt, 0, "my-words.txt"},
      {"WordsFile =", std::nullopt, 0, nullptr},
  };
  for (const Case& c : cases) {
    ReadInto run;
    run.settings.extended = true;  // the file decides, also when silent
    run.settings.words = 1;
    Read(run, "[Jikaen]\n" + c.lines + "\n");
    EXPECT_EQ(run.settings.extended, c.extended) << c.lines;
    EXPECT_EQ(run.settings.words, c.words) << c.lines;
    EXPECT_EQ(Describe(run.settings.wordsFile), Describe(c.wordsFile)) << c.lines;
  }
}

TEST_F(ReadSettingsTest, FileEncodingIsToldAndItsListsTrimmedByItsCharacters) {
  struct Case {
    std::string bytes;  // the whole file
    Encoding listsEncoding;
    std::string from;   // userExFrom as read
    int16_t jis90;
  } cases[] = {
      // Shift-JIS: cut by Shift-JIS characters.
      {Sjis("[Jikaen]\nUserExFrom = 沢斉\nUserExTo = 澤\n"), Encoding::kShiftJis, Sjis("沢"), 0},
      // UTF-8 holding a multi-byte sequence: cut by UTF-8 characters.
      {"[Jikaen]\nUserExFrom = 沢斉\nUserExTo = 澤\n", Encoding::kUtf8, "沢", 0},
      // A byte-order mark: UTF-8 even with no other multi-byte sequence,
      // and the first line is still the section header.
      {"\xef\xbb\xbf[Jikaen]\r\nCode = JIS90\r\nUserExFrom = ab\r\nUserExTo = c\r\n", Encoding::kUtf8, "a", 1},
      // ASCII only: nothing tells UTF-8, nothing differs either.
      {"[Jikaen]\nUserExFrom = ab\nUserExTo = c\n", Encoding::kShiftJis, "a", 0},
      // UTF-8 with a stray byte in a comment: still UTF-8.
      {"[Jikaen]\n; \xe6\xb2\xa2\xe9\nUserExFrom = 沢斉\nUserExTo = 澤\n", Encoding::kUtf8, "沢", 0},
      // EUC-JP: cut by EUC-JP characters.
      {EucJp("[Jikaen]\n; 沢と斉の旧字\nUserExFrom = 沢斉\nUserExTo = 澤\n"), Encoding::kEucJp,
       EucJp("沢"), 0},
  };
  for (const Case& c : cases) {
    ReadInto run;
    Read(run, c.bytes);
    EXPECT_EQ(run.settings.listsEncoding, c.listsEncoding) << c.bytes;
    EXPECT_EQ(Describe(run.settings.userExFrom), Describe(c.from.c_str())) << c.bytes;
    EXPECT_EQ(run.settings.jis90, c.jis90) << c.bytes;
  }
}

TEST(SettingsSampleTest, InstalledUtf8SampleSetsJis90AndWordsAndIsReadAsUtf8) {
  std::string source = __FILE__;
  std::string path = source.substr(0, source.rfind('/')) + "/../examples/jikaen-utf8.ini";
  ASSERT_FALSE(ReadFile(path).empty()) << path;
  ReadInto run;
  ReadSettingsFile(path.c_str(), run.settings);
  ExpectSettings(run.settings, {1, 0, 1, 1, 0, 1, nullptr, nullptr, nullptr}, "the UTF-8 sample");
  EXPECT_EQ(run.settings.listsEncoding, Encoding::kUtf8);
  EXPECT_FALSE(run.settings.encoding.has_value());
  EXPECT_FALSE(run.settings.lineEnds.has_value());
  EXPECT_EQ(run.settings.words, 1);
  EXPECT_FALSE(run.settings.extended.has_value());
}

// The unknown keys of a file as "line:key" texts, in file order.
std::string UnknownKeys(const std::string& bytes) {
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), bytes);
  std::string found;
  FindUnknownKeys(dir.File("jikaen.ini").c_str(),
                  [](void* context, const char* key, uint32_t line) {
                    *static_cast<std::string*>(context) += std::to_string(line) + ":" + key + " ";
                  },
                  &found);
  return found;
}

TEST(FindUnknownKeysTest, OnlyKeyLinesOfTheFirstJikaenSectionAreLookedAt) {
  struct {
    std::string bytes;
    std::string found;
  } cases[] = {
      {"[Jikaen]\nMesage=No\nMESSAGE=No\nuserexto=A\n", "2:Mesage "},
      // The keys of the extended forms and the words are known.
      {"[Jikaen]\nExtended=Yes\nwords = No\nWORDSFILE=w.txt\nWordFile=w.txt\n", "5:WordFile "},
      // Before the header, and after the next one, nothing is named.
      {"Foo=1\n[jikaen]\r\nBar = 2 ; x\r\n[Other]\r\nBaz=3\r\n[Jikaen]\nQux=4\n", "3:Bar "},
      // Comments, empty lines, lines without "=" or without a key.
      {"[JIKAEN]\n;Foo=1\n\nFoo\n=1\n  Code = 1\n", "6:  Code  "},
      // A header that does not match opens no section.
      {"[Jikaen] \nFoo=1\n", ""},
      {"\xef\xbb\xbf[Jikaen]\nFoo=1", "2:Foo "},
  };
  for (const auto& c : cases) EXPECT_EQ(UnknownKeys(c.bytes), c.found) << c.bytes;
  std::string none;
  FindUnknownKeys(nullptr, [](void*, const char*, uint32_t) { FAIL(); }, &none);
}

}  // namespace
