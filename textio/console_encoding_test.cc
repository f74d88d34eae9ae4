#include "textio/console_encoding.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/platform.h"

#include "tests/support/support.h"
#include "textio/console.h"

namespace {

// U+FFFD as UTF-8.
const std::string kBad = "\xef\xbf\xbd";

std::string Convert(const std::string& sjis, size_t room) {
  SjisToUtf8 converter(sjis.data(), sjis.size());
  std::string out;
  std::string piece(room, '\0');
  size_t got;
  while ((got = converter.Next(&piece[0], room)) > 0) {
    EXPECT_LE(got, room);
    out.append(piece, 0, got);
  }
  return out;
}

TEST(ConsoleEncodingTest, ChoiceFollowsSettingThenTerminalAndLocale) {
  struct Case {
    const char* setting;
    bool isTerminal;
    bool localeIsUtf8;
    ConsoleEncoding expected;
  };
  const Case cases[] = {
      {nullptr, true, true, kUtf8Console},
      {nullptr, true, false, kSjisConsole},
      {nullptr, false, true, kSjisConsole},
      {nullptr, false, false, kSjisConsole},
      {"sjis", true, true, kSjisConsole},
      {"SJIS", true, true, kSjisConsole},
      {"utf-8", false, false, kUtf8Console},
      {"UTF-8", false, true, kUtf8Console},
      {"Utf-8", true, false, kUtf8Console},
      // Anything else is the automatic choice.
      {"utf8", false, true, kSjisConsole},
      {"utf8", true, true, kUtf8Console},
      {"", true, true, kUtf8Console},
      {"sjis ", true, true, kUtf8Console},
      {"shift_jis", false, false, kSjisConsole},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleEncodingFor(c.setting, c.isTerminal, c.localeIsUtf8), c.expected)
        << (c.setting ? c.setting : "(unset)") << " terminal " << c.isTerminal << " utf-8 "
        << c.localeIsUtf8;
  }
}

TEST(ConsoleEncodingTest, ConvertsCharactersAndReplacesInvalidBytes) {
  struct Case {
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"abc\n", "abc\n"},
      {Sjis("旧漢字新漢字相方向変換ツール for MS-DOS\n"), "旧漢字新漢字相方向変換ツール for MS-DOS\n"},
      {Sjis("(I)圀->國:(N)國->国:"), "(I)圀->國:(N)國->国:"},
      {"\x5c\x7e", "\\~"},                           // the ASCII bytes stay ASCII
      {"\xb1\xdf", "\xef\xbd\xb1\xef\xbe\x9f"},      // half-width katakana ｱﾟ
      {"\x87\x90\xed\x40", "\xe2\x89\x92\xe7\xba\x8a"},  // ≒ and 纊 of the extensions
      {"\x81", kBad},                                // a lead byte at the end
      {"a\x88", "a" + kBad},
      {"\x85\x40z", kBad + "z"},                     // an unassigned code: one U+FFFD
      {"\x81\x7fz", kBad + "\x7fz"},                 // 0x7F is no trail byte
      {"\x81\n", kBad + "\n"},                       // no trail byte: the LF stays
      {"\x81 x", kBad + " x"},
      {"\x81\xfd", kBad + kBad},
      {"\x80\xa0\xfd\xfe\xff", kBad + kBad + kBad + kBad + kBad},
      {"\xff" + Sjis("亜"), kBad + "亜"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.sjis, 64), c.utf8) << c.utf8;
  }
}

TEST(ConsoleEncodingTest, SmallPiecesNeverSplitACharacter) {
  std::string sjis;
  for (int i = 0; i < 40; ++i) sjis += Sjis("亞aｱ") + "\x85";
  const std::string whole = Convert(sjis, 4096);
  for (size_t room = kMaxUtf8CharBytes; room <= 8; ++room) {
    SjisToUtf8 converter(sjis.data(), sjis.size());
    std::string out;
    char piece[8];
    size_t got;
    while ((got = converter.Next(piece, room)) > 0) {
      ASSERT_LE(got, room);
      // Every piece begins a UTF-8 sequence, so the one before ended whole.
      unsigned char first = static_cast<unsigned char>(piece[0]);
      EXPECT_FALSE(first >= 0x80 && first <= 0xbf) << "room " << room;
      out.append(piece, got);
    }
    EXPECT_EQ(out, whole) << "room " << room;
  }
  EXPECT_EQ(Convert(sjis, 3), whole);
}

class ConsoleOutEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("console");
    fd_ = PlatformCreate(path_.c_str());
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { PlatformClose(fd_); }

  ScopedTempDir dir_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(ConsoleOutEncodingTest, Utf8StreamConvertsTextsButNotNames) {
  // A name made of bytes that are valid UTF-8 but would change as Shift-JIS.
  const std::string name = "データ.txt";
  {
    // On the heap: a stream holds a buffer too large for a stack.
    auto outStream = std::make_unique<ConsoleOut>(fd_, false, nullptr);
    ConsoleOut& out = *outStream;
    auto errStream = std::make_unique<ConsoleOut>(fd_, true, &out);
    ConsoleOut& err = *errStream;
    out.SetEncoding(kUtf8Console);
    err.SetEncoding(kUtf8Console);
    out.Write(Sjis("\na.q (").c_str());
    out.WriteNumber(3);
    out.Write(Sjis(") :(Q)亜->亞:").c_str());
    err.WriteName(name.c_str());
    err.Write(Sjis("が既に存在します。上書きしますか？").c_str());
  }
  EXPECT_EQ(ReadFile(path_), "\r\na.q (3) :(Q)亜->亞:" + name + "が既に存在します。上書きしますか？");
}

TEST_F(ConsoleOutEncodingTest, SjisStreamKeepsEveryByte) {
  const std::string text = Sjis("処理中....\n") + "\x81\x85\x40";
  {
    // On the heap: a stream holds a buffer too large for a stack.
    auto outStream = std::make_unique<ConsoleOut>(fd_, false, nullptr);
    ConsoleOut& out = *outStream;
    out.SetEncoding(kSjisConsole);
    out.Write(text.c_str());
  }
  EXPECT_EQ(ReadFile(path_), CrLf(text));
}

TEST_F(ConsoleOutEncodingTest, TextLongerThanTheBufferArrivesWhole) {
  // A table line of 560 bytes grows to 840 bytes of UTF-8.
  std::string sjis, utf8;
  for (int i = 0; i < 280; ++i) {
    sjis += Sjis("鼠");
    utf8 += "鼠";
  }
  {
    // On the heap: a stream holds a buffer too large for a stack.
    auto outStream = std::make_unique<ConsoleOut>(fd_, false, nullptr);
    ConsoleOut& out = *outStream;
    out.SetEncoding(kUtf8Console);
    out.Write("x");
    out.Write((sjis + "\n").c_str());
    out.Write("\x81");
  }
  EXPECT_EQ(ReadFile(path_), "x" + utf8 + "\r\n" + kBad);
}

}  // namespace
