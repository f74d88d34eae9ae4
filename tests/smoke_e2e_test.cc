#include <gtest/gtest.h>

#include "tests/support/support.h"

TEST(Smoke, ProgramRunsAndEnds) {
  RunOptions options;
  options.args = {"/m-"};
  RunResult result = RunProgram(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_NE(result.status, -1);
}
