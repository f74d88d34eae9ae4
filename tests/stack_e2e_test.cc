// The program under a small stack limit: nothing large lives on its stack,
// not on the main thread nor on the worker threads that share a large file.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

constexpr size_t kSmallStack = 256 * 1024;

TEST(StackE2eTest, LargeFileWithReportsConvertsUnderASmallStackLimit) {
  // Some 3.5 MB: every line holds two new forms and a byte that stays.
  constexpr int kLines = 500000;
  const std::string line = Sjis("亜a悪\n");
  const std::string changed = Sjis("亞a惡\n");
  std::string input;
  std::string output;
  std::string reports;
  for (int i = 1; i <= kLines; ++i) {
    input += line;
    output += changed;
    reports += "\nout.txt (" + std::to_string(i) + ") :" + Sjis("(Q)亜->亞:(Q)悪->惡:");
  }

  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), CrLf(input));
  RunOptions run;
  run.cwd = dir.path();
  run.args = {"/q", "in.txt", "out.txt"};
  run.stackLimitBytes = kSmallStack;
  RunResult result = RunProgram(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(ReadFile(dir.File("out.txt")) == CrLf(output)) << "output differs";
  EXPECT_TRUE(result.out == CrLf(reports)) << "reports differ";
  EXPECT_EQ(result.err, CrLf(kBannerText) + Sjis("処理中....") +
                            CrLf(Sjis("\nout.txtに出力しました。\n")));
}

TEST(StackE2eTest, SmallFileAndTheTableListingUnderASmallStackLimit) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), Sjis("亜\r\n"));
  RunOptions run;
  run.cwd = dir.path();
  run.args = {"/m-", "in.txt", "out.txt"};
  run.stackLimitBytes = kSmallStack;
  RunResult converted = RunProgram(run);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(ReadFile(dir.File("out.txt")), Sjis("亞\r\n"));

  run.args = {"/t"};
  RunResult listed = RunProgram(run);
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out.substr(0, CrLf(kBannerText).size()), CrLf(kBannerText));
}

}  // namespace
