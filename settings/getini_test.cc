#include "settings/getini.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

const char kDefault[] = "DEF";

struct Lookup {
  int16_t result;
  std::string value;
};

class GetIniTest : public ::testing::Test {
 protected:
  // Writes the bytes to a fresh file and looks the key up under [Jikaen].
  Lookup Find(const std::string& fileBytes, const char* key,
              uint16_t size = 256) {
    std::string path = dir_.File("f" + std::to_string(count_++) + ".ini");
    WriteFile(path, fileBytes);
    return FindIn(path, key, size);
  }

  static Lookup FindIn(const std::string& path, const char* key,
                       uint16_t size = 256) {
    char keyText[64];
    std::strcpy(keyText, key);
    std::string buffer(size, '\x7f');
    Lookup found;
    found.result = GetIniString("Jikaen", keyText, kDefault, &buffer[0], size,
                                path.c_str());
    found.value = buffer.c_str();
    return found;
  }

  ScopedTempDir dir_;
  int count_ = 0;
};

TEST_F(GetIniTest, KeyLinesForCode) {
  struct Case {
    std::string line;
    int16_t result;
    std::string value;
  } cases[] = {
      {"Code=JIS90", 1, "JIS90"},
      {"Code = JIS90", 1, "JIS90"},
      {"code\t=\tJIS90 ; remark", 1, "JIS90"},
      {"Code = ;JIS90 ; remark", 1, ";JIS90 ; remark"},
      {"Code =", 1, ""},
      {"Code = \t ", 1, ""},
      {" Code = JIS90", 0, kDefault},
      {"\tCode = JIS90", 0, kDefault},
      {"Code JIS90", 0, kDefault},
      {"; Code = JIS90", 0, kDefault},
      {"CODE=jis90", 1, "jis90"},           // the value keeps its case
      {"Code = " + Sjis("ヂ"), 1, Sjis("ヂ")},  // 0x83 0x61 stays as it is
      {"Code = To New", 1, "To"},
      {"Code = JIS90;remark", 1, "JIS90"},
      {"Code = A=B", 1, "A=B"},
      {"Code==X", 1, "=X"},
      {"Code x = JIS90", 1, "JIS90"},       // the key ends at its first blank
      {"Codex = JIS90", 0, kDefault},
      {"Cod = JIS90", 0, kDefault},
      {"=JIS90", 0, kDefault},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\n", ""}) {
      Lookup found = Find("[Jikaen]\n" + c.line + end, "Code");
      EXPECT_EQ(found.result, c.result) << "line: " << c.line;
      EXPECT_EQ(found.value, c.value) << "line: " << c.line;
    }
  }
}

TEST_F(GetIniTest, KeyIsUpperCasedInPlace) {
  std::string path = dir_.File("k.ini");
  WriteFile(path, "[Jikaen]\nExUser=Yes\n");
  char key[] = "exUser";
  char buffer[16];
  EXPECT_EQ(GetIniString("Jikaen", key, kDefault, buffer, sizeof buffer,
                         path.c_str()),
            1);
  EXPECT_STREQ(key, "EXUSER");
  EXPECT_STREQ(buffer, "Yes");
}

TEST_F(GetIniTest, SectionHeaders) {
  struct Case {
    std::string before;  // the lines up to and including the header
    int16_t found;
  } cases[] = {
      {"[Jikaen]\n", 1},
      {"[jikaen]\n", 1},
      {"[JIKAEN]\n", 1},
      {"\n\n\n[Jikaen]\n", 1},
      {"; remark\n\n[Jikaen]\n", 1},
      {"[Other]\nCode=O\n[Jikaen]\n", 1},  // found under the later header
      {"[Jikaen] \n", 0},
      {"[Jikaen]\t\n", 0},
      {"[Jikaen];remark\n", 0},
      {"[Jikaen] ; remark\n", 0},
      {"[ Jikaen ]\n", 0},
      {"[Jik aen]\n", 0},
      {" [Jikaen]\n", 0},
      {"[Jikaen\n", 0},
      {"[Jikaen]]\n", 0},
      {"[JikaenX]\n", 0},
      {"[]\n", 0},
  };
  for (const Case& c : cases) {
    Lookup found = Find(c.before + "Code=J\n", "Code");
    EXPECT_EQ(found.result, c.found) << "header: " << c.before;
    EXPECT_EQ(found.value, c.found ? "J" : kDefault) << "header: " << c.before;
  }
}

TEST_F(GetIniTest, MissingSectionGivesTheDefaultForEveryKey) {
  std::string file = "; no section\nCode=JIS90\nMessage=No\n[Other]\nExUser=Yes\n";
  for (const char* key : {"Code", "Message", "ExUser"}) {
    Lookup found = Find(file, key);
    EXPECT_EQ(found.result, 0) << key;
    EXPECT_EQ(found.value, kDefault) << key;
  }
}

TEST_F(GetIniTest, WhereTheKeyLineStands) {
  struct Case {
    std::string file;
    int16_t result;
    std::string value;
  } cases[] = {
      // Lines before the header are never used.
      {"Code=Before\n[Jikaen]\nCode=After\n", 1, "After"},
      {"Code=Before\n[Jikaen]\nMessage=No\n", 0, kDefault},
      // The search runs on past later headers.
      {"[Jikaen]\nMessage=No\n[Later]\nCode=Later\n", 1, "Later"},
      // The first matching line wins, wherever the second stands.
      {"[Jikaen]\nCode=First\nCode=Second\n", 1, "First"},
      {"[Jikaen]\nCode=First\n[Jikaen]\nCode=Second\n", 1, "First"},
      // The first matching header starts the search.
      {"[Jikaen]\nA=1\n[Jikaen]\nCode=Second\n", 1, "Second"},
      // A header as the last line, with or without its line feed.
      {"[Jikaen]\n", 0, kDefault},
      {"[Jikaen]", 0, kDefault},
      {"", 0, kDefault},
  };
  for (const Case& c : cases) {
    Lookup found = Find(c.file, "Code");
    EXPECT_EQ(found.result, c.result) << "file: " << c.file;
    EXPECT_EQ(found.value, c.value) << "file: " << c.file;
  }
}

TEST_F(GetIniTest, ValueIsCutToTheBuffer) {
  std::string value(300, 'v');
  value[254] = 'a';
  value[255] = 'b';
  Lookup found = Find("[Jikaen]\nCode=" + value + "\n", "Code", 256);
  EXPECT_EQ(found.result, 1);
  EXPECT_EQ(found.value, value.substr(0, 255));
  EXPECT_EQ(Find("[Jikaen]\nCode=abc\n", "Code", 1).value, "");
  EXPECT_EQ(Find("[Jikaen]\nCode=abc\n", "Code", 3).value, "ab");
}

TEST_F(GetIniTest, LongLinesAreReadInPieces) {
  // A key line of 511 bytes fills the line buffer; the rest of the line is
  // read as a line of its own and here holds a key line itself.
  std::string first = "Other=" + std::string(505, 'x');
  ASSERT_EQ(first.size(), 511u);
  std::string file = "[Jikaen]\n" + first + "Code=Rest\nTail=1\n";
  EXPECT_EQ(Find(file, "Other", 1024).value, std::string(505, 'x'));
  EXPECT_EQ(Find(file, "Code").value, "Rest");
  EXPECT_EQ(Find(file, "Tail").value, "1");

  // A passed-over line before the header is discarded 512 bytes after its
  // first byte; what is left counts as a new line.
  std::string skipped = ";" + std::string(512, 'x');
  EXPECT_EQ(Find(skipped + "[Jikaen]\nCode=J\n", "Code").value, "J");
  EXPECT_EQ(Find(skipped + "y[Jikaen]\nCode=J\n", "Code").value, kDefault);

  // So is a long comment after the header.
  std::string comment = ";" + std::string(511, 'x');
  EXPECT_EQ(Find("[Jikaen]\n" + comment + "Code=C\n", "Code").value, "C");
  EXPECT_EQ(Find("[Jikaen]\n" + comment + "yCode=C\n", "Code").value,
            kDefault);
}

TEST_F(GetIniTest, TextModeFilesReadAlike) {
  std::string file =
      "; remark\n\n[Jikaen]\nCode = JIS90\n\nMessage=No ; quiet\nLast=" +
      Sjis("澤");
  for (const std::string& variant :
       {file, CrLf(file), file + "\x1a", CrLf(file) + "\r\n\x1a" + "Missing=1\n"}) {
    EXPECT_EQ(Find(variant, "Code").value, "JIS90");
    EXPECT_EQ(Find(variant, "Message").value, "No");
    EXPECT_EQ(Find(variant, "Last").value, Sjis("澤"));
    EXPECT_EQ(Find(variant, "Missing").result, 0);
  }
  // The Ctrl-Z mark ends the file: nothing after it is read.
  EXPECT_EQ(Find("[Jikaen]\nA=1\n\x1a" "Code=Z\n", "Code").result, 0);
  EXPECT_EQ(Find("\x1a[Jikaen]\nCode=Z\n", "Code").result, 0);
}

TEST_F(GetIniTest, FilesThatCannotBeReadGiveTheDefault) {
  // The default itself is cut to the buffer.
  EXPECT_EQ(FindIn(dir_.File("missing.ini"), "Code", 3).value, "DE");
  Lookup missing = FindIn(dir_.File("missing.ini"), "Code");
  EXPECT_EQ(missing.result, 0);
  EXPECT_EQ(missing.value, kDefault);

  std::string folder = dir_.File("folder.ini");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(FindIn(folder, "Code").result, 0);
  EXPECT_EQ(FindIn(folder, "Code").value, kDefault);

  // Opens, but every read fails: nothing of the process's own memory is
  // mapped at address 0.
  std::string unreadable = dir_.File("unreadable.ini");
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", unreadable, error);
  if (error) GTEST_SKIP() << "no link to /proc/self/mem can be made here: " << error.message();
  EXPECT_EQ(FindIn(unreadable, "Code").result, 0);
  EXPECT_EQ(FindIn(unreadable, "Code").value, kDefault);
}

TEST_F(GetIniTest, FileWithoutReadPermissionGivesTheDefault) {
  std::string path = dir_.File("locked.ini");
  WriteFile(path, "[Jikaen]\nCode=JIS90\n");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  if (std::ifstream(path).is_open()) {
    GTEST_SKIP() << "permissions do not stop this user from reading";
  }
  Lookup found = FindIn(path, "Code");
  EXPECT_EQ(found.result, 0);
  EXPECT_EQ(found.value, kDefault);
}

TEST(SplitKeyValueTest, Splits) {
  struct Case {
    const char* line;
    const char* key;    // the line's text up to its first NUL after the split
    const char* value;  // nullptr: no "="
  } cases[] = {
      {"Key=Value", "Key", "Value"},
      {"Key = Value", "Key", "Value"},
      {"Key\t=\t \tValue\tmore", "Key", "Value"},
      {"Key = Value;remark", "Key", "Value"},
      {"Key = ;Value ; remark", "Key", ";Value ; remark"},
      {"Key = ;", "Key", ";"},
      {"Key =", "Key", ""},
      {"Key =   ", "Key", ""},
      {"=Value", "", "Value"},
      {" Key = Value", " Key ", "Value"},
      {"\tKey=Value", "\tKey", "Value"},
      {"Two words = x", "Two", "x"},
      {"Key;x = v", "Key;x", "v"},
      {"Key = a=b = c", "Key", "a=b"},
      {"Key", "Key", nullptr},
      {"", "", nullptr},
      {"Key ; no mark", "Key ; no mark", nullptr},
  };
  for (const Case& c : cases) {
    char line[64];
    std::strcpy(line, c.line);
    char* value = SplitKeyValue(line);
    EXPECT_STREQ(line, c.key) << "line: " << c.line;
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << "line: " << c.line;
      EXPECT_EQ(std::memcmp(line, c.line, std::strlen(c.line) + 1), 0);
    } else {
      ASSERT_NE(value, nullptr) << "line: " << c.line;
      EXPECT_STREQ(value, c.value) << "line: " << c.line;
      EXPECT_GT(value, line);
      EXPECT_LE(value, line + std::strlen(c.line));
    }
  }
}

TEST(CopyBoundedTest, CopiesAndCuts) {
  struct Case {
    std::string source;
    uint16_t size;
    std::string copy;
  } cases[] = {
      {"abc", 10, "abc"},
      {"abc", 4, "abc"},
      {"abc", 3, "ab"},
      {"abc", 1, ""},
      {"", 1, ""},
      {"", 5, ""},
      {Sjis("亜唖"), 4, Sjis("亜") + "\x88"},  // a character loses its second byte
      {Sjis("亜唖"), 5, Sjis("亜唖")},
  };
  for (const Case& c : cases) {
    char dest[16];
    std::memset(dest, '#', sizeof dest);
    CopyBounded(dest, c.source.c_str(), c.size);
    EXPECT_EQ(std::string(dest), c.copy) << c.source << " size " << c.size;
    // Nothing is written past the size.
    for (size_t i = c.size; i < sizeof dest; ++i) {
      EXPECT_EQ(dest[i], '#') << c.source << " size " << c.size;
    }
  }
}

}  // namespace
