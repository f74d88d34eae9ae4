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

TEST(ConsoleEncodingTest, ChoiceFollowsSettingThenLocaleThenTerminal) {
  struct Case {
    const char* setting;
    bool isTerminal;
    int locale;
    Encoding expected;
  };
  const Case cases[] = {
      // A UTF-8 locale: UTF-8 on a terminal and off it.
      {nullptr, true, kLocaleUtf8, Encoding::kUtf8},
      {nullptr, false, kLocaleUtf8, Encoding::kUtf8},
      // Another codeset: Shift-JIS everywhere.
      {nullptr, true, kLocaleOther, Encoding::kShiftJis},
      {nullptr, false, kLocaleOther, Encoding::kShiftJis},
      // C, POSIX or no locale: what the terminal shows, else Shift-JIS.
      {nullptr, true, kLocalePlain, Encoding::kUtf8},
      {nullptr, false, kLocalePlain, Encoding::kShiftJis},
      {"sjis", true, kLocaleUtf8, Encoding::kShiftJis},
      {"SJIS", false, kLocaleUtf8, Encoding::kShiftJis},
      {"sjis", true, kLocalePlain, Encoding::kShiftJis},
      {"utf-8", false, kLocaleOther, Encoding::kUtf8},
      {"UTF-8", false, kLocalePlain, Encoding::kUtf8},
      {"Utf-8", true, kLocaleOther, Encoding::kUtf8},
      // Anything else is the automatic choice.
      {"utf8", false, kLocalePlain, Encoding::kShiftJis},
      {"utf8", false, kLocaleUtf8, Encoding::kUtf8},
      {"", true, kLocaleOther, Encoding::kShiftJis},
      {"sjis ", true, kLocalePlain, Encoding::kUtf8},
      {"shift_jis", false, kLocaleUtf8, Encoding::kUtf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleEncodingFor(c.setting, c.isTerminal, c.locale), c.expected)
        << (c.setting ? c.setting : "(unset)") << " terminal " << c.isTerminal << " locale "
        << c.locale;
  }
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
    out.SetEncoding(Encoding::kUtf8);
    err.SetEncoding(Encoding::kUtf8);
    out.Write(Sjis("\na.q (").c_str());
    out.WriteNumber(3);
    out.Write(Sjis(") :(Q)亜->亞:").c_str());
    err.WriteName(name.c_str());
    err.Write(Sjis("が既に存在します。上書きしますか？").c_str());
  }
  // A UTF-8 stream ends its lines with LF alone.
  EXPECT_EQ(ReadFile(path_), "\na.q (3) :(Q)亜->亞:" + name + "が既に存在します。上書きしますか？");
}

TEST_F(ConsoleOutEncodingTest, SjisStreamKeepsEveryByte) {
  const std::string text = Sjis("処理中....\n") + "\x81\x85\x40";
  {
    // On the heap: a stream holds a buffer too large for a stack.
    auto outStream = std::make_unique<ConsoleOut>(fd_, false, nullptr);
    ConsoleOut& out = *outStream;
    out.SetEncoding(Encoding::kShiftJis);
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
    out.SetEncoding(Encoding::kUtf8);
    out.Write("x");
    out.Write((sjis + "\n").c_str());
    out.Write("\x81");
  }
  EXPECT_EQ(ReadFile(path_), "x" + utf8 + "\n" + kBad);
}

}  // namespace
