#include "charset/utf8.h"

#include <random>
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

// Whether a whole text is UTF-8 with a multi-byte sequence, by walking it
// one sequence at a time.
int16_t Walked(const std::string& text) {
  bool multiByte = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(Bytes(text) + i, text.size() - i);
    if (length == 0) return 0;
    multiByte = multiByte || length > 1;
    i += length;
  }
  return multiByte ? 1 : 0;
}

// Long texts go 64 bytes at a time where they hold only ASCII and plain
// three-byte sequences: the answer is that of the walk, wherever a sequence
// crosses the end of a run, and whatever stray byte stands among them.
TEST(Utf8Test, CheckOfLongTextsAgreesWithTheWalk) {
  const std::string pieces[] = {"a", "abcdefg", "\r\n", "\xe3\x81\x82", "\xe6\xb2\xa2",
                                "\xef\xbd\xb1", "\xc3\xa9", "\xf0\xa0\xae\xb7", "\xe0\xa4\xb9"};
  const std::string strays[] = {"\x80", "\xe3\x81", "\xed\xa0\x80", "\xff", "\xe0\x80\x80"};
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) {
      unsigned pick = random() % 20;
      text += pick < 9 ? pieces[pick] : pieces[3 + pick % 3];
    }
    if (random() % 3 == 0) text.insert(random() % (text.size() + 1), strays[random() % 5]);
    Utf8Check check;
    check.Add(Bytes(text), text.size());
    ASSERT_EQ(check.IsUtf8Text(), Walked(text)) << round;
    Utf8Check inPieces;
    size_t cut = text.size() / 2;
    inPieces.Add(Bytes(text), cut);
    inPieces.Add(Bytes(text) + cut, text.size() - cut);
    ASSERT_EQ(inPieces.IsUtf8Text(), Walked(text)) << round;
  }
}

}  // namespace
