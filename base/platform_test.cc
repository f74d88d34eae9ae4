#include "base/platform.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// The user's folder of settings comes from the variables of the system the
// program runs on; the others are left alone.
TEST(PlatformTest, UserSettingsPathFollowsTheSystemsVariables) {
  const char* const kNames[] = {"XDG_CONFIG_HOME", "HOME", "APPDATA"};
  std::string saved[3];
  bool wasSet[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = PlatformGetEnv(kNames[i]);
    wasSet[i] = value != nullptr;
    if (wasSet[i]) saved[i] = value;
  }
  // Where "/" may start a name the POSIX places hold, else the Windows one.
  bool posix = PlatformNamesMayStartWithSlash();
  const char* kUnset = nullptr;
  struct {
    const char* values[3];  // XDG_CONFIG_HOME, HOME, APPDATA
    const char* posixPath;  // nullptr: none
    const char* windowsPath;
  } cases[] = {
      {{"/x", "/h", "C:\\a"}, "/x/jikaen/jikaen.ini", "C:\\a\\jikaen\\jikaen.ini"},
      {{"", "/h", "C:\\a"}, "/h/.config/jikaen/jikaen.ini", "C:\\a\\jikaen\\jikaen.ini"},
      {{kUnset, "/h", ""}, "/h/.config/jikaen/jikaen.ini", nullptr},
      {{"/x", kUnset, kUnset}, "/x/jikaen/jikaen.ini", nullptr},
      {{"", "", kUnset}, nullptr, nullptr},
      {{kUnset, kUnset, "C:\\a"}, nullptr, "C:\\a\\jikaen\\jikaen.ini"},
      // A relative folder counts as unset: it would be looked up from
      // wherever the program runs.
      {{"x", "/h", "C:\\a"}, "/h/.config/jikaen/jikaen.ini", "C:\\a\\jikaen\\jikaen.ini"},
      {{"x", "h", kUnset}, nullptr, nullptr},
      {{kUnset, "./h", kUnset}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) SetEnvironment(kNames[i], c.values[i]);
    const char* expected = posix ? c.posixPath : c.windowsPath;
    char* path = PlatformUserSettingsPath("jikaen", "jikaen.ini");
    if (expected == nullptr) {
      EXPECT_EQ(path, nullptr) << (path != nullptr ? path : "");
    } else {
      ASSERT_NE(path, nullptr) << expected;
      EXPECT_STREQ(path, expected);
    }
    delete[] path;
  }
  for (int i = 0; i < 3; ++i) SetEnvironment(kNames[i], wasSet[i] ? saved[i].c_str() : nullptr);
}

}  // namespace
