#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Utf8Test, SequenceLengthAcceptsOnlyWellFormedSequences) {
  struct {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"A", 1},
      {"\xc2\x80", 2},
      {"\xe9\xa7\x85", 3},          // 駅
      {"\xf0\xa0\xae\xb7", 4},      // 𠮷
      {"\xc0\xaf", 0},              // overlong
      {"\xe0\x9f\xbf", 0},          // overlong three-byte form
      {"\xed\xa0\x80", 0},          // a surrogate
      {"\xf4\x90\x80\x80", 0},      // past U+10FFFF
      {"\xe9\xa7", 0},              // cut by the end
      {"\x89\x77", 0},              // Shift-JIS 駅 starts with a continuation byte
      {"\xe9\x41\x85", 0},          // a wrong continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(Bytes(c.bytes), c.bytes.size()), c.length) << c.bytes;
  }
  EXPECT_EQ(Utf8CodePoint(Bytes("\xf0\xa0\xae\xb7"), 4), 0x20bb7u);
  EXPECT_EQ(Utf8CodePoint(Bytes("\xe9\xa7\x85"), 3), 0x99c5u);
}

TEST(Utf8Test, TextsAreWalkedByCharacterAStrayByteCountingAsOne) {
  struct {
    std::string text;
    uint16_t count;
    size_t secondAt;  // byte position of the character with index 1
  } cases[] = {
      {"", 0, 0},
      {"ab", 2, 1},
      {"\xe6\xb2\xa2\xe6\x96\x89", 2, 3},  // 沢斉
      {"\xf0\xa0\xae\xb7x", 2, 4},         // 𠮷x
      {"\xe6\xb2x", 3, 1},                 // a cut sequence: two stray bytes
      {"\x91\xf2\xe6\xb2\xa2", 3, 1},      // Shift-JIS bytes, then 沢
  };
  for (auto& c : cases) {
    EXPECT_EQ(Utf8CharCount(c.text.c_str()), c.count) << c.text;
    EXPECT_EQ(static_cast<size_t>(Utf8NthChar(&c.text[0], 1) - &c.text[0]), c.secondAt) << c.text;
  }
}

TEST(Utf8Test, CheckNeedsAMultiByteSequenceAndNoStrayByte) {
  struct {
    std::string text;
    int16_t utf8;
  } cases[] = {
      {"", 0},
      {"plain ASCII\r\n", 0},
      {"Code = JIS90\n\xe6\xb2\xa2\n", 1},
      {"\x91\xf2 Shift-JIS", 0},
      {"\xe6\xb2\xa2 then \x91\xf2", 0},
      {"ends cut \xe6\xb2", 0},
  };
  for (const auto& c : cases) {
    Utf8Check check;
    check.Add(Bytes(c.text), c.text.size());
    EXPECT_EQ(check.IsUtf8Text(), c.utf8) << c.text;
    // The same bytes one at a time: sequences cut between pieces.
    Utf8Check byBytes;
    for (size_t i = 0; i < c.text.size(); ++i) byBytes.Add(Bytes(c.text) + i, 1);
    EXPECT_EQ(byBytes.IsUtf8Text(), c.utf8) << c.text;
  }
}

}  // namespace
