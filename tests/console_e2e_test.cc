// The console texts as the locale asks, on a terminal and off it: UTF-8
// with LF under a UTF-8 locale (or one that names UTF-8 when the system
// lacks it), and on a terminal under C, POSIX or no locale at all;
// Shift-JIS bytes with CR LF under another codeset, when redirected under
// C, POSIX or no locale, and whenever JIKAEN_CONSOLE=sjis; file names
// always as given.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

const std::string kBanner = kBannerText;

const std::string kUsage = kUsageText;

// What the terminal shows of a text the program wrote in UTF-8: the
// terminal (ONLCR) turns each LF into CR LF.
std::string OnPty(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The same for a text written in Shift-JIS: the program writes every LF as
// CR LF, and the terminal turns that LF into CR LF again.
std::string OnPtySjis(const std::string& utf8) {
  std::string out;
  for (char c : Sjis(utf8)) {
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
      {{"JIKAEN_CONSOLE=SJIS"}, false},
      // C, POSIX or no locale at all: what terminals show.
      {{"LC_ALL=C"}, true},
      {{"LC_ALL=POSIX"}, true},
      {{"LC_ALL=C", "LANG=xx_XX.SJIS"}, true},
      {{}, true},
      // No system has these locales: the name decides.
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
    EXPECT_EQ(result.terminal, c.utf8 ? OnPty(kUsage) : OnPtySjis(kUsage)) << label;
  }
}

TEST(ConsoleE2eTest, RedirectedUsageFollowsTheLocaleOrTheSetting) {
  struct Case {
    std::vector<std::string> env;
    std::string expected;
    bool followsLocale;  // the locale variables decide (not on Windows)
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, kUsage, true},
      {{"LANG=xx_XX.UTF-8"}, kUsage, true},
      {{"LC_ALL=C.UTF-8", "JIKAEN_CONSOLE=sjis"}, CrLf(Sjis(kUsage)), false},
      {{"JIKAEN_CONSOLE=utf-8"}, kUsage, false},
      // Off a terminal C, POSIX, no locale and another codeset keep the
      // Shift-JIS bytes.
      {{}, CrLf(Sjis(kUsage)), false},
      {{"LC_ALL=C"}, CrLf(Sjis(kUsage)), false},
      {{"LANG=POSIX"}, CrLf(Sjis(kUsage)), false},
      {{"LANG=xx_XX.SJIS"}, CrLf(Sjis(kUsage)), false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& e : c.env) label += e + " ";
    if (c.followsLocale && ProgramLauncher() != nullptr) continue;
    RunOptions options;
    options.env = c.env;
    RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 0) << label;
    EXPECT_EQ(result.out, c.expected) << label;
    EXPECT_EQ(result.err, "") << label;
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
  options.ptyKeys = "xn";
  RunResult result = RunProgram(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.terminal, "データ.q" + OnPtySjis("が既に存在します。上書きしますか？(Y/N)...N\n"
                                                   "処理を中止しました。\n"));
  EXPECT_EQ(ReadFile(dir_.File("データ.q")), "old\r\n");
}

TEST_F(ConsoleConversionTest, CannotOpenMessageKeepsTheUtf8Name) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  RunOptions options = Options({"LC_ALL=C.UTF-8"}, {"存在しない.txt"});
  options.usePty = true;
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.terminal,
            OnPty("ファイルがオープンできません。--> 存在しない.txt (No such file or directory)\n"));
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

TEST_F(ConsoleConversionTest, EachStreamChoosesForItself) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  // No locale: standard error on the terminal gets UTF-8 with LF, standard
  // output in a file the Shift-JIS bytes with CR LF.
  WriteFile(dir_.File("in.txt"), "亜\n");
  RunOptions options = Options({}, {"/jis90", "in.txt"});
  options.usePty = true;
  options.stdoutPath = dir_.File("reports.txt");
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.terminal, OnPty(std::string(kBanner) + "処理中....\nin.qに出力しました。\n"));
  EXPECT_EQ(ReadFile(dir_.File("reports.txt")), CrLf(Sjis("\nin.q (1) :(Q)亜->亞:")));
}

TEST_F(ConsoleConversionTest, RedirectedReportAndMessagesFollowTheLocaleNotTheText) {
  const std::string reports = "\nin.q (1) :(Q)亜->亞:";
  const std::string messages = std::string(kBanner) + "処理中....\nin.qに出力しました。\n";
  struct Case {
    std::string input;
    std::vector<std::string> env;
    bool utf8;
  };
  const Case cases[] = {
      {Sjis("亜\n"), {"LC_ALL=C.UTF-8"}, true},
      {Sjis("亜\n"), {"LANG=xx_XX.UTF-8"}, true},
      {Sjis("亜\n"), {}, false},
      // A UTF-8 text changes nothing of the console's choice.
      {"亜\n", {}, false},
      {"亜\n", {"LANG=xx_XX.SJIS"}, false},
      {"亜\n", {"LC_ALL=C.UTF-8"}, true},
  };
  for (const Case& c : cases) {
    std::string label = c.input + (c.env.empty() ? "(no locale)" : c.env[0]);
    if (!c.env.empty() && ProgramLauncher() != nullptr) continue;  // no locale variables there
    WriteFile(dir_.File("in.txt"), c.input);
    std::remove(dir_.File("in.q").c_str());
    RunResult result = RunProgram(Options(c.env, {"/jis90", "in.txt"}));
    EXPECT_EQ(result.status, 0) << label;
    EXPECT_EQ(result.out, c.utf8 ? reports : CrLf(Sjis(reports))) << label;
    EXPECT_EQ(result.err, c.utf8 ? messages : CrLf(Sjis(messages))) << label;
  }
}

}  // namespace
