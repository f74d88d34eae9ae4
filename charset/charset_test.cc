#include "charset/charset.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Whole characters at the start of the bytes, encoding by encoding (the
// codes of 亜: Shift-JIS 88 9F, EUC-JP B0 A1, UTF-8 E4 BA 9C).
TEST(CharsetTest, WholeCharactersOfEachEncoding) {
  struct {
    Encoding encoding;
    std::string bytes;
    int whole;
  } cases[] = {
      {Encoding::kShiftJis, "A", 1},
      {Encoding::kShiftJis, "\x88\x9f", 2},
      {Encoding::kShiftJis, "\x88\x0a", 2},  // any byte after a lead byte
      {Encoding::kShiftJis, "\x88", 0},      // cut by the end
      {Encoding::kShiftJis, "\xb1", 1},      // half-width katakana
      {Encoding::kEucJp, "\xb0\xa1", 2},
      {Encoding::kEucJp, "\xb0\x41", 0},      // no second byte of EUC-JP
      {Encoding::kEucJp, "\x8e\xb1", 2},      // half-width katakana
      {Encoding::kEucJp, "\x8e\xe0", 0},
      {Encoding::kEucJp, "\x8f\xb0\xa1", 3},  // JIS X 0212
      {Encoding::kEucJp, "\x8f\xb0", 0},
      {Encoding::kEucJp, "\x80", 1},          // a byte that starts none
      {Encoding::kUtf8, "\xe4\xba\x9c", 3},
      {Encoding::kUtf8, "\xf0\xa0\xae\xb7", 4},  // 𠮷
      {Encoding::kUtf8, "\xe4\xba", 0},
      {Encoding::kUtf8, "\xc0\xaf", 1},          // overlong: C0 stands alone
      {Encoding::kUtf8, "\xed\xa0\x80", 0},      // a surrogate
      {Encoding::kUtf8, "\x80", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeCharLength(c.encoding, Bytes(c.bytes), c.bytes.size()), c.whole)
        << static_cast<int>(c.encoding) << " " << c.bytes;
  }
  EXPECT_EQ(CharKey(Encoding::kShiftJis, Bytes("\x88\x9f"), 2), 0x889Fu);
  EXPECT_EQ(CharKey(Encoding::kEucJp, Bytes("\x8f\xb0\xa1"), 3), 0x8FB0A1u);
  EXPECT_EQ(CharKey(Encoding::kUtf8, Bytes("\xf0\xa0\xae\xb7"), 4), 0x20BB7u);
}

// Lists walked by character: in Shift-JIS as the double-byte primitives walk
// them (a lead byte before the end is not counted), elsewhere a stray byte
// counting as one character that is not whole.
TEST(CharsetTest, ListsAreWalkedByCharacter) {
  struct {
    Encoding encoding;
    std::string text;
    uint16_t count;
    size_t secondAt;  // byte position of the character with index 1
    int findIndex;    // the index of "\x88\x9f" / its counterpart, or -1
  } cases[] = {
      {Encoding::kShiftJis, "", 0, 0, -1},
      {Encoding::kShiftJis, "A\x88\x9f", 2, 1, 1},
      {Encoding::kShiftJis, "\x88\x9f" "A\x88", 2, 2, 0},  // a truncated lead byte
      {Encoding::kEucJp, "\xb0\xa1" "A", 2, 2, 0},
      {Encoding::kEucJp, "\x80\xb0\xa1", 2, 1, 1},
      {Encoding::kUtf8, "ab", 2, 1, -1},
      {Encoding::kUtf8, "\xe6\xb2\xa2\xe4\xba\x9c", 2, 3, 1},  // 沢亜
      {Encoding::kUtf8, "\xe6\xb2x", 3, 1, -1},                // a cut sequence: two stray bytes
      {Encoding::kUtf8, "\x91\xf2\xe4\xba\x9c", 3, 1, 2},      // Shift-JIS bytes, then 亜
  };
  const std::string wanted[] = {"\x88\x9f", "\xb0\xa1", "\xe4\xba\x9c"};
  for (auto& c : cases) {
    const std::string& character = wanted[static_cast<int>(c.encoding)];
    EXPECT_EQ(ListCharCount(c.encoding, c.text.c_str()), c.count) << c.text;
    EXPECT_EQ(static_cast<size_t>(ListNthChar(c.encoding, &c.text[0], 1) - &c.text[0]), c.secondAt)
        << c.text;
    EXPECT_EQ(ListFindChar(c.encoding, c.text.c_str(), character.data(),
                           static_cast<int>(character.size())),
              c.findIndex)
        << c.text;
  }
  // A stray byte is a character of a list, but no whole one.
  EXPECT_FALSE(IsWholeListChar(Encoding::kUtf8, "\x80" "a"));
  EXPECT_TRUE(IsWholeListChar(Encoding::kUtf8, "\xe4\xba\x9c"));
  EXPECT_FALSE(IsWholeListChar(Encoding::kShiftJis, "\x88"));
  EXPECT_TRUE(IsWholeListChar(Encoding::kShiftJis, "\x80"));
}

}  // namespace
