// The name "-": standard input as the input, standard output as the output,
// so that the program works in a pipe. With the output on standard output
// there is no question and no banner, progress or completion text; reports
// only with /m or /m+ on the command line, on standard error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// The input text and what the defaults (new forms to old) make of it.
const char kText[] = "a国b\n駅と学\n";
const char kConverted[] = "a國b\n驛と學\n";
const char kReports[] = "\n- (1) :(Q)国->國:\n- (2) :(Q)駅->驛:(Q)学->學:\n";

std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& a : args) shown += a + " ";
  return shown;
}

TEST(StdioE2eTest, StandardInputToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    bool fromFile;  // in.txt instead of standard input
    bool reports;
  } cases[] = {
      {{"-"}, false, false},
      {{"-", "-"}, false, false},
      {{"/m", "-"}, false, true},
      {{"-", "/M+"}, false, true},
      {{"/m", "/m-", "-"}, false, false},
      {{"/m-", "/m", "-"}, false, true},
      {{"in.txt", "-"}, true, false},
      {{"/m", "in.txt", "-"}, true, true},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), CrLf(Sjis(kText)));
    RunOptions options;
    options.cwd = dir.path();
    options.args = c.args;
    if (!c.fromFile) options.stdinData = CrLf(Sjis(kText));
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 0) << Shown(c.args);
    EXPECT_EQ(r.out, CrLf(Sjis(kConverted))) << Shown(c.args);
    EXPECT_EQ(r.err, c.reports ? CrLf(Sjis(kReports)) : "") << Shown(c.args);
  }
}

TEST(StdioE2eTest, MessageKeyAloneLeavesAFiltersReportsOff) {
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nMessage = Yes\r\n");
  RunOptions options;
  options.argv0 = dir.File("jikaen");
  options.args = {"-"};
  options.stdinData = CrLf(Sjis(kText));
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.out, CrLf(Sjis(kConverted)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(StdioE2eTest, StandardInputToAFileIsAnOrdinaryRun) {
  ScopedTempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"-", "out.txt"};
  options.stdinData = CrLf(Sjis(kText));
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("out.txt")), CrLf(Sjis(kConverted)));
  EXPECT_EQ(r.out, CrLf(Sjis("\nout.txt (1) :(Q)国->國:\nout.txt (2) :(Q)駅->驛:(Q)学->學:")));
  EXPECT_EQ(r.err, CrLf(std::string(kBannerText) + Sjis("処理中....") +
                        Sjis("\nout.txtに出力しました。\n")));
}

TEST(StdioE2eTest, ExistingOutputOfStandardInputIsAskedAtTheTerminalOrRefused) {
  // Without a terminal the answer is N; the input's bytes ("y") never answer.
  ScopedTempDir dir;
  WriteFile(dir.File("out.txt"), "old\r\n");
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"-", "out.txt"};
  options.stdinData = "y\r\n";
  options.newSession = true;
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, CrLf("out.txt" + Sjis("が既に存在します。上書きしますか？") + "(Y/N)...N\n" +
                        Sjis("処理を中止しました。\n")));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "old\r\n");
}

TEST(StdioE2eTest, StandardOutputThatIsTheInputIsRefused) {
  SKIP_THROUGH_LAUNCHER("a standard handle that Wine makes of a POSIX descriptor is not known as the input");
  // jikaen f - >> f, and jikaen - < f >> f.
  for (bool fromStdin : {false, true}) {
    ScopedTempDir dir;
    WriteFile(dir.File("f"), CrLf(Sjis(kText)));
    RunOptions options;
    options.cwd = dir.path();
    options.args = fromStdin ? std::vector<std::string>{"-"} : std::vector<std::string>{"f", "-"};
    if (fromStdin) options.stdinPath = dir.File("f");
    options.stdoutPath = dir.File("f");
    options.stdoutAppend = true;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 2) << fromStdin;
    EXPECT_EQ(r.err, Sjis("入力と同じファイルには出力できません。--> ") + "-\r\n") << fromStdin;
    EXPECT_EQ(ReadFile(dir.File("f")), CrLf(Sjis(kText))) << fromStdin;
  }
}

TEST(StdioE2eTest, CtrlZEndsAPipedTextWithoutWaitingForTheWriter) {
  // (printf 'abc\n\x1a'; sleep ...) | jikaen /sjis - out.txt: the output is
  // put in place while the writer still holds the pipe open, the encoding
  // given or told (a Ctrl-Z in a head of ASCII ends the wait for evidence).
  // Bytes after the mark that came with it are warned about; later ones are
  // not read.
  struct Case {
    std::string encoding;
    std::string input;
    bool warned;
  } cases[] = {{"/sjis", "abc\n\x1a", false},
               {"/sjis", "abc\n\x1a" "def\n", true},
               {"/m-", "abc\n\x1a" "def\n", true}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    RunOptions options;
    options.cwd = dir.path();
    options.args = {c.encoding, "/m-", "-", "out.txt"};
    StartedProgram program(options);
    program.Input(c.input);
    EXPECT_TRUE(program.WaitForErr(Sjis("に出力しました。"))) << c.warned;
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "abc\r\n") << c.warned;
    program.Input("xyz\n");
    RunResult r = program.Finish();
    EXPECT_EQ(r.status, 0);
    std::string completed = CrLf(std::string(kBannerText)) + Sjis("処理中....") + "\r\nout.txt" +
                            CrLf(Sjis("に出力しました。\n"));
    std::string warning = c.warned ? CrLf("-" + Sjis("の2行目にあるCtrl-Zで読み込みを終えました。"
                                                     "その後の部分も変換するには /keep を指定してください。\n"))
                                   : "";
    EXPECT_EQ(r.err, completed + warning);
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "abc\r\n");
  }
}

TEST(StdioE2eTest, FailedWriteToStandardOutputIsReportedWithStatus2) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), CrLf(Sjis(kText)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt", "-"}, std::vector<std::string>{"/m", "in.txt", "-"}}) {
    RunOptions options;
    options.cwd = dir.path();
    options.args = args;
    options.stdoutPath = "/dev/full";
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 2) << Shown(args);
    std::string reports = args[0] == "/m" ? CrLf(Sjis("\n- (1) :(Q)国->國:\n- (2) :(Q)駅->驛:(Q)学->學:\n")) : "";
    EXPECT_EQ(SameReasons(r.err),
              SameReasons(reports + Sjis("標準出力に書き込めません。") + " (No space left on device)\r\n"))
        << Shown(args);
  }
}

}  // namespace
