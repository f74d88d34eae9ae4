#include "base/strutil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(StrUtilTest, StrUpperChangesOnlyTheBytesAToZ) {
  struct {
    std::string text;
    std::string upper;
  } cases[] = {
      {"", ""},
      {"abc xyz", "ABC XYZ"},
      {"/jis90 -Jis78 i+ m-", "/JIS90 -JIS78 I+ M-"},
      {"`az{@AZ[", "`AZ{@AZ["},  // the neighbours of both ranges stay
      // Byte by byte: the second byte 0x61 of 83 61 becomes 0x41, while a
      // second byte 0x5C and the bytes 0x81 and 0xE0 and up stay.
      {"\x83\x61\x83\x5c\x95\x5c", "\x83\x41\x83\x5c\x95\x5c"},
      {"\x82\x81\xe0\xfc", "\x82\x81\xe0\xfc"},
  };
  for (const auto& c : cases) {
    std::string buffer = c.text;
    char* result = StrUpper(&buffer[0]);
    EXPECT_EQ(result, &buffer[0]);
    EXPECT_EQ(buffer, c.upper) << c.text;
  }
}

TEST(StrUtilTest, StrDupMakesAnIndependentCopy) {
  for (const char* text : {"", "TEST.TXT", "\x90V\x8e\x9a"}) {
    char* copy = StrDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    delete[] copy;
  }
}

TEST(StrUtilTest, StrFindLastFindsTheLastEqualByte) {
  struct {
    const char* text;
    char c;
    long offset;  // -1: not found
  } cases[] = {
      {"", '.', -1},
      {"README", '.', -1},
      {"A.B.C", '.', 3},
      {".hidden", '.', 0},
      {"dir/", '/', 3},
      // Bytes, not characters: the second byte of ソ (83 5C) and of 表 (95 5C)
      // count as backslashes.
      {"C:\\TOOLS\\\x83\x5c" "A", '\\', 10},
      {"\x95\x5c", '\\', 1},
  };
  for (const auto& c : cases) {
    const char* found = StrFindLast(c.text, c.c);
    EXPECT_EQ(found == nullptr ? -1 : found - c.text, c.offset) << c.text;
  }
  char text[] = "a/b/c";
  char* found = StrFindLast(text, '/');
  ASSERT_NE(found, nullptr);
  *found = '\0';
  EXPECT_STREQ(text, "a/b");
}

// Counts agree with a count byte by byte at any start and length: short
// texts, whole runs of 16 bytes, and past the 255 runs after which the
// lanes are summed; a text of nothing but the byte counts every byte.
TEST(StrUtilTest, CountBytesCountsEveryMatch) {
  std::vector<unsigned char> text(9000);
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = i % 7 == 0 ? '\n' : static_cast<unsigned char>(0x80 + i % 113);
  }
  for (size_t start : {size_t{0}, size_t{1}, size_t{15}}) {
    for (size_t length : {size_t{0}, size_t{5}, size_t{16}, size_t{17}, size_t{4080},
                          size_t{4081}, size_t{8960}}) {
      size_t expected = static_cast<size_t>(
          std::count(text.begin() + start, text.begin() + start + length, '\n'));
      EXPECT_EQ(CountBytes(text.data() + start, length, '\n'), expected)
          << start << " " << length;
    }
  }
  std::vector<unsigned char> all(5000, 0xFF);
  EXPECT_EQ(CountBytes(all.data(), all.size(), 0xFF), all.size());
}

}  // namespace
