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

TEST(ConsoleEncodingTest, ChoiceFollowsSettingThenTerminalAndLocale) {
  struct Case {
    const char* setting;
    bool isTerminal;
    bool localeIsUtf8;
    Encoding expected;
  };
  const Case cases[] = {
      {nullptr, true, true, Encoding::kUtf8},
      {nullptr, true, false, Encoding::kShiftJis},
      {nullptr, false, true, Encoding::kShiftJis},
      {nullptr, false, false, Encoding::kShiftJis},
      {"sjis", true, true, Encoding::kShiftJis},
      {"SJIS", true, true, Encoding::kShiftJis},
      {"utf-8", false, false, Encoding::kUtf8},
      {"UTF-8", false, true, Encoding::kUtf8},
      {"Utf-8", true, false, Encoding::kUtf8},
      // Anything else is the automatic choice.
      {"utf8", false, true, Encoding::kShiftJis},
      {"utf8", true, true, Encoding::kUtf8},
      {"", true, true, Encoding::kUtf8},
      {"sjis ", true, true, Encoding::kUtf8},
      {"shift_jis", false, false, Encoding::kShiftJis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleEncodingFor(c.setting, c.isTerminal, c.localeIsUtf8), c.expected)
        << (c.setting ? c.setting : "(unset)") << " terminal " << c.isTerminal << " utf-8 "
        << c.localeIsUtf8;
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
  EXPECT_EQ(ReadFile(path_), "\r\na.q (3) :(Q)亜->亞:" + name + "が既に存在します。上書きしますか？");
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
  EXPECT_EQ(ReadFile(path_), "x" + utf8 + "\r\n" + kBad);
}

}  // namespace
