#include "run/openfiles.h"

#include <string>

#include <gtest/gtest.h>

#include "base/strutil.h"
#include "run/jikaen.h"
#include "tests/support/support.h"

namespace {

// The extension of a derived name follows the first exchange that is on;
// the settings file can turn both directions off, which no option can.
TEST(OpenFilesTest, DerivedExtensionFollowsTheFirstExchangeThatIsOn) {
  struct {
    int16_t toQji, toNew, exItaiji, exUser;
    const char* outFile;
  } cases[] = {
      {1, 0, 1, 0, "TEST.q"}, {1, 0, 0, 1, "TEST.q"}, {0, 1, 1, 1, "TEST.n"},
      {0, 0, 1, 0, "TEST.i"}, {0, 0, 1, 1, "TEST.i"}, {0, 0, 0, 1, "TEST.u"},
      {0, 0, 0, 0, "TEST.x"},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("TEST.TXT"), "text\r\n");
    Jikaen jikaen;
    jikaen.options.toQji = c.toQji;
    jikaen.options.toNew = c.toNew;
    jikaen.options.exItaiji = c.exItaiji;
    jikaen.options.exUser = c.exUser;
    jikaen.options.inName = StrDup(dir.File("TEST.TXT").c_str());
    ASSERT_EQ(jikaen.OpenFiles(), 1) << c.outFile;
    EXPECT_EQ(std::string(jikaen.options.outName), dir.File(c.outFile));
    EXPECT_TRUE(FileExists(dir.File(c.outFile))) << c.outFile;
    EXPECT_EQ(jikaen.status, kExitOk);
  }
}

TEST(OpenFilesTest, GivenOutputNameIsUsedUnchanged) {
  ScopedTempDir dir;
  WriteFile(dir.File("TEST.TXT"), "text\r\n");
  Jikaen jikaen;
  jikaen.options.inName = StrDup(dir.File("TEST.TXT").c_str());
  jikaen.options.outName = StrDup(dir.File("result").c_str());
  ASSERT_EQ(jikaen.OpenFiles(), 1);
  EXPECT_EQ(std::string(jikaen.options.outName), dir.File("result"));
  EXPECT_TRUE(FileExists(dir.File("result")));
  EXPECT_FALSE(FileExists(dir.File("TEST.q")));
}

// ConfirmOverwrite returns before it touches the keyboard, so this cannot block.
TEST(OpenFilesTest, NothingOfTheNameNeedsNoQuestion) {
  ScopedTempDir dir;
  EXPECT_EQ(ConfirmOverwrite(dir.File("absent").c_str()), 1);
}

}  // namespace
