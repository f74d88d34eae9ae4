#include "textio/console.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/platform.h"

#include "tests/support/support.h"

namespace {

TEST(ConsoleOutTest, TiedStreamKeepsProgramOrder) {
  ScopedTempDir dir;
  std::string path = dir.File("console");
  int fd = PlatformCreate(path.c_str());
  ASSERT_GE(fd, 0);
  {
    // On the heap: a stream holds a buffer too large for a stack.
    auto outStream = std::make_unique<ConsoleOut>(fd, false, nullptr);
    ConsoleOut& out = *outStream;
    auto errStream = std::make_unique<ConsoleOut>(fd, true, &out);
    ConsoleOut& err = *errStream;
    // Shift-JIS streams: every LF reaches the file as CR LF.
    out.SetEncoding(Encoding::kShiftJis);
    err.SetEncoding(Encoding::kShiftJis);
    out.Write("one\n");
    err.Write("two\n");
    out.Write("three ");
    out.WriteNumber(0);
    out.Write(" ");
    out.WriteNumber(4294967295u);
    err.WriteName("four\n");
    out.Write("five\n");
  }
  PlatformClose(fd);
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\nthree 0 4294967295four\r\nfive\r\n");
}

TEST(ConsoleOutTest, LongTextAndFailure) {
  int fd = PlatformCreate("/dev/full");
  if (fd == kNoHandle) GTEST_SKIP() << "no /dev/full on this system";
  // On the heap: a stream holds a buffer too large for a stack.
  auto outStream = std::make_unique<ConsoleOut>(fd, false, nullptr);
  ConsoleOut& out = *outStream;
  out.Write("buffered");
  EXPECT_FALSE(out.Fails());
  out.Flush();
  EXPECT_TRUE(out.Fails());
  PlatformClose(fd);
}

}  // namespace
