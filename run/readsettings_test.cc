#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/strutil.h"
#include "run/readsettings.h"
#include "tests/support/support.h"

namespace {

TEST(ReadSettingsTest, PathIsTheDirectoryTextAndTheName) {
  ScopedTempDir dir;
  const char kFile[] = "[Jikaen]\nCode = JIS90\n";

  // A directory far longer than any fixed buffer would hold.
  std::string deep = dir.File(std::string(120, 'd'));
  std::filesystem::create_directory(deep);
  WriteFile(deep + "/jikaen.ini", kFile);
  Options longDir;
  longDir.progDir = StrDup((deep + "/").c_str());
  ReadSettings(longDir);
  EXPECT_EQ(longDir.jis90, 1);

  // No separator is added after the directory text.
  WriteFile(dir.File("xjikaen.ini"), kFile);
  Options prefixed;
  prefixed.progDir = StrDup(dir.File("x").c_str());
  ReadSettings(prefixed);
  EXPECT_EQ(prefixed.jis90, 1);

  // Without a directory there is no file of the program's own: the
  // working folder is not searched in its place.
  WriteFile(dir.File("jikaen.ini"), kFile);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Options noDir;
  ReadSettings(noDir);
  std::filesystem::current_path(before);
  EXPECT_EQ(noDir.jis90, 0);
}

// The run's own values stand where the file is silent, and the lists it
// held are replaced by those of the file.
TEST(ReadSettingsTest, FileValuesReplaceTheRunsOwn) {
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\nExchange = Bad\nNotExchange = ab\n");
  Options run;
  run.progDir = StrDup((dir.path() + "/").c_str());
  run.toQji = 0;
  run.toNew = 1;
  run.notExchange = StrDup("x");
  run.userExTo = StrDup("y");
  ReadSettings(run);
  EXPECT_EQ(run.toQji, 0);
  EXPECT_EQ(run.toNew, 1);
  EXPECT_STREQ(run.notExchange, "ab");
  EXPECT_EQ(run.userExTo, nullptr);
}

}  // namespace
