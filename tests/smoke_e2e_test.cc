#include <gtest/gtest.h>

#include "tests/support/support.h"

TEST(Smoke, ProgramRunsAndEnds) {
  RunOptions options;
  options.args = {"/m-"};
  RunResult result = RunProgram(options);
  EXPECT_FALSE(result.timedOut);
  // Options alone name no input: the usage text, and nothing else.
  EXPECT_EQ(result.out, CrLf(Sjis(kUsageText)));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}
