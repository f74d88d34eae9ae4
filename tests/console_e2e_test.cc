// The console texts as a terminal shows them: UTF-8 on a terminal under a
// UTF-8 locale (or one that names UTF-8 when the system lacks it), Shift-JIS bytes when JIKAEN_CONSOLE=sjis, under another
// locale and whenever the output is redirected; file names always as given.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

const std::string kBanner = kBannerText;

const std::string kUsage = kUsageText;

// What the terminal shows of a text the program wrote: the program writes
// every LF as CR LF, and the terminal (ONLCR) turns that LF into CR LF again.
std::string OnPty(const std::string& text) {
  std::string out;
  for (char c : text) {
    // One CR comes from the program and one from the terminal, so "A\n" shows as A, CR, CR, LF.
    // Going byte by byte is sound in both encodings, since 0x0A is never part of a multi-byte
    // character in Shift-JIS or UTF-8.
    if (c == '\n') out += "\r\r";
    out += c;
  }
  return out;
}

RunOptions OnTerminal(std::vector<std::string> env) {
  RunOptions options;
  options.usePty = true;
  options.env = std::move(env);
  return options;
}

// Run without arguments, the program prints its usage and ends with 0. The cases fix the
// precedence: JIKAEN_CONSOLE=sjis or UTF-8 overrides the locale, then LC_ALL goes before LANG, and
// an empty LC_ALL counts as unset. In a locale name the part after the dot counts, in either case,
// with or without the hyphen and up to an @, so Utf8@euro is UTF-8 and UTF-16 is not.
TEST(ConsoleE2eTest, UsageOnTerminalFollowsLocaleAndSetting) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  struct Case {
    std::vector<std::string> env;
    bool utf8;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, true},
      {{"LC_CTYPE=C.UTF-8"}, true},
      {{"LANG=C.UTF-8"}, true},
      {{"LC_ALL=C.UTF-8", "JIKAEN_CONSOLE=auto"}, true},
      {{"LC_ALL=C", "JIKAEN_CONSOLE=UTF-8"}, true},
      {{"LC_ALL=C.UTF-8", "JIKAEN_CONSOLE=sjis"}, false},
      {{"LC_ALL=C"}, false},
      {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
      {{}, false},
      // No system has these locales: the codeset in the name decides.
      {{"LANG=xx_XX.UTF-8"}, true},
      {{"LANG=xx_XX.utf8"}, true},
      {{"LC_CTYPE=xx_XX.Utf8@euro"}, true},
      {{"LC_ALL=", "LC_CTYPE=xx_XX.UTF-8"}, true},
      {{"LC_ALL=xx_XX.UTF-8", "LANG=xx_XX.eucJP"}, true},
      {{"LC_ALL=xx_XX.eucJP", "LANG=xx_XX.UTF-8"}, false},
      {{"LANG=xx_XX.SJIS"}, false},
      {{"LANG=xx_XX"}, false},
      {{"LANG=xx_XX.UTF-16"}, false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& e : c.env) label += e + " ";
    RunResult result = RunProgram(OnTerminal(c.env));
    EXPECT_EQ(result.status, 0) << label;
    EXPECT_EQ(result.terminal, OnPty(c.utf8 ? kUsage : Sjis(kUsage))) << label;
  }
}

// CrLf is expected here instead of OnPty, as no terminal adds a second CR. A UTF-8 locale alone
// does not change redirected bytes; JIKAEN_CONSOLE=utf-8 does, even with no locale given.
TEST(ConsoleE2eTest, RedirectedUsageKeepsItsBytesUnlessUtf8IsAskedFor) {
  struct Case {
    std::vector<std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, CrLf(Sjis(kUsage))},
      {{"LC_ALL=C.UTF-8", "JIKAEN_CONSOLE=sjis"}, CrLf(Sjis(kUsage))},
      {{"JIKAEN_CONSOLE=utf-8"}, CrLf(kUsage)},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.env = c.env;
    RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 0) << c.env.back();
    EXPECT_EQ(result.out, c.expected) << c.env.back();
    EXPECT_EQ(result.err, "") << c.env.back();
  }
}

class ConsoleConversionTest : public ::testing::Test {
 protected:
  RunOptions Options(std::vector<std::string> env, std::vector<std::string> args) {
    RunOptions options;
    options.cwd = dir_.path();
    // The working folder and the program's own path both lie in dir_, so a jikaen.ini that a test
    // writes there is the one its run uses.
    options.argv0 = dir_.File("jikaen");
    options.env = std::move(env);
    options.args = std::move(args);
    return options;
  }

  ScopedTempDir dir_;
};

// The output name is taken from the input, データ.txt to データ.q, and that file exists, so the program
// asks before it prints its banner. The key y is shown as Y.
TEST_F(ConsoleConversionTest, QuestionAndReportOnUtf8TerminalWithUtf8FileName) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  WriteFile(dir_.File("データ.txt"), Sjis("亜\n"));
  WriteFile(dir_.File("データ.q"), "old\r\n");
  RunOptions options = Options({"LC_ALL=C.UTF-8"}, {"/jis90", "データ.txt"});
  options.usePty = true;
  options.waitFor = "(Y/N)...";
  options.ptyKeys = "y";
  RunResult result = RunProgram(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.terminal,
            OnPty(std::string("データ.qが既に存在します。上書きしますか？(Y/N)...Y\n") + kBanner +
                  "処理中....\nデータ.q (1) :(Q)亜->亞:\nデータ.qに出力しました。\n"));
  // The terminal's encoding does not reach the file: the converted text stays Shift-JIS, with its
  // LF written as CR LF.
  EXPECT_EQ(ReadFile(dir_.File("データ.q")), CrLf(Sjis("亞\n")));
}

TEST_F(ConsoleConversionTest, AnswerNoOnShiftJisTerminalLeavesNameBytesAlone) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  WriteFile(dir_.File("データ.txt"), Sjis("亜\n"));
  WriteFile(dir_.File("データ.q"), "old\r\n");
  RunOptions options =
      Options({"LC_ALL=C.UTF-8", "JIKAEN_CONSOLE=sjis"}, {"データ.txt"});
  options.usePty = true;
  options.waitFor = "(Y/N)...";
  // The x is no answer and must leave no trace on the screen; the n after it is shown as N and
  // ends the run.
  options.ptyKeys = "xn";
  RunResult result = RunProgram(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  // One line mixes two encodings: the name keeps its UTF-8 bytes as given, and only the program's
  // own words are Shift-JIS.
  EXPECT_EQ(result.terminal, OnPty("データ.q" + Sjis("が既に存在します。上書きしますか？") +
                                   "(Y/N)...N\n" + Sjis("処理を中止しました。\n")));
  // Declining is no error: the status is 0 and the old file stays untouched.
  EXPECT_EQ(ReadFile(dir_.File("データ.q")), "old\r\n");
}

// An input that cannot be opened ends the run with status 2, and the message comes without a
// banner before it.
TEST_F(ConsoleConversionTest, CannotOpenMessageKeepsTheUtf8Name) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  RunOptions options = Options({"LC_ALL=C.UTF-8"}, {"存在しない.txt"});
  options.usePty = true;
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.terminal, OnPty("ファイルがオープンできません。--> 存在しない.txt\n"));
}

// The pair counts as one character throughout: the user exchange maps both bytes to a single A,
// and the report shows one U+FFFD (EF BF BD) for them, not a mark followed by the @ that 0x40
// would be alone.
TEST_F(ConsoleConversionTest, InvalidPairInAReportShowsAsReplacementCharacter) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  // 0x85 0x40 is no code page 932 character; the user exchange turns it into A.
  WriteFile(dir_.File("jikaen.ini"), "[Jikaen]\r\nExUser = Yes\r\nUserExFrom = \x85\x40\r\n"
                                     "UserExTo = A\r\n");
  WriteFile(dir_.File("in.txt"), "\x85\x40\n");
  RunOptions options = Options({"LC_ALL=C.UTF-8"}, {"in.txt"});
  options.usePty = true;
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.terminal, OnPty(std::string(kBanner) +
                                   "処理中....\nin.q (1) :(U)\xef\xbf\xbd->A:\n"
                                   "in.qに出力しました。\n"));
  EXPECT_EQ(ReadFile(dir_.File("in.q")), "A\r\n");
}

// Needs no terminal, so it is not skipped under a launcher. It also shows the split that a
// terminal hides: change reports go to standard output, the banner and messages to standard error.
// Each report line and the closing message begin with their own line feed, which is why they line
// up when both streams share one screen.
TEST_F(ConsoleConversionTest, RedirectedReportAndMessagesKeepTheirBytes) {
  WriteFile(dir_.File("in.txt"), Sjis("亜\n"));
  RunResult result = RunProgram(Options({"LC_ALL=C.UTF-8"}, {"/jis90", "in.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CrLf(Sjis("\nin.q (1) :(Q)亜->亞:")));
  EXPECT_EQ(result.err, CrLf(Sjis(std::string(kBanner) + "処理中....\nin.qに出力しました。\n")));
}

}  // namespace
