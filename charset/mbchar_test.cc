#include "charset/mbchar.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// Texts are written as their bytes; 83 41 is a katakana, 88 9F the first
// kanji.
constexpr const char* kNone = "none";

// The byte offset of a found position, or kNone.
std::string OffsetOf(const char* text, const char* found) {
  return found == nullptr ? kNone : std::to_string(found - text);
}

TEST(MbCharTest, ByteClasses) {
  for (int c = 0; c < 256; ++c) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    bool trail = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(c)), lead) << c;
    EXPECT_EQ(IsTrailByte(static_cast<unsigned char>(c)), trail) << c;
  }
}

TEST(MbCharTest, IsNonKanji) {
  struct {
    uint16_t code;
    int16_t expected;
  } cases[] = {{0x8140, 1}, {0x889E, 1}, {0x889F, 0}, {0x813F, 0}, {0x817F, 0},
               {0x81FD, 0}, {0x810A, 0}, {0x0041, 0}, {0x81A6, 1}, {0x8341, 1}};
  for (const auto& c : cases) EXPECT_EQ(IsNonKanji(c.code), c.expected) << std::hex << c.code;
}

TEST(MbCharTest, FindChar) {
  struct {
    const char* text;
    uint16_t code;
    std::string offset;
  } cases[] = {
      {"", 0, "0"},
      {"", 0x41, kNone},
      {"\x41\x88", 0, "2"},
      {"\x41\x88", 0x88, kNone},
      {"\x88\x9f", 0x9F, kNone},
      {"\x88\x9f", 0x889F, "0"},
      {"\x83\x41\x41", 0x41, "2"},
      {"\x41\x42", 0x42, "1"},
      {"\x88\x9f\x88\xa0", 0x88A0, "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OffsetOf(c.text, MbFindChar(c.text, c.code)), c.offset)
        << "code " << std::hex << c.code;
  }
}

TEST(MbCharTest, FindString) {
  struct {
    const char* text;
    const char* pattern;
    std::string offset;
  } cases[] = {
      {"abc", "", "0"},
      {"", "", "0"},
      {"", "a", kNone},
      {"ab", "abc", kNone},
      {"\x83\x41", "\x41", kNone},
      {"\x83\x41\x41", "\x41", "2"},
      {"\x88\x9f\x88\x9f", "\x88\x9f", "0"},
      {"\x88\x9f", "\x88", "0"},
      {"\x41\x88", "\x88", "1"},
      {"\x41\x88\x9f", "\x88\x9f", "1"},
      {"\x88\x41\x88\x9f", "\x41\x88", kNone},
      {"\x89\x88\x9f", "\x88\x9f", kNone},
      {"xyz", "yz", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OffsetOf(c.text, MbFindString(c.text, c.pattern)), c.offset)
        << "text of " << std::strlen(c.text) << " bytes";
  }
}

TEST(MbCharTest, Counts) {
  EXPECT_EQ(MbCharCount(""), 0);
  EXPECT_EQ(MbCharCount("\x88\x9f\x41"), 2);
  EXPECT_EQ(MbCharCount("\x41\x88"), 1);
  EXPECT_EQ(MbCharCount("\x88"), 0);
  EXPECT_EQ(MbCharCount("\xa0\xdf\x80\xfd"), 4);  // one-byte characters

  struct {
    const char* text;
    uint16_t n;
    uint16_t bytes;
  } forChars[] = {{"\x88\x9f\x41", 1, 2}, {"\x88\x9f\x41", 5, 3}, {"\x88\x9f\x41", 0, 0},
                  {"\x41\x88", 2, 1}};
  for (const auto& c : forChars) EXPECT_EQ(MbBytesForChars(c.text, c.n), c.bytes) << c.n;

  struct {
    const char* text;
    uint16_t n;
    uint16_t chars;
  } inBytes[] = {{"\x41\x88\x9f", 2, 1}, {"\x41\x88\x9f", 3, 2}, {"\x41\x88\x9f", 0, 0},
                 {"\x41\x88\x9f", 10, 2}, {"\x88\x9f\x41", 1, 0}, {"\x41\x88", 2, 1}};
  for (const auto& c : inBytes) EXPECT_EQ(MbCharsInBytes(c.text, c.n), c.chars) << c.n;
}

TEST(MbCharTest, NthChar) {
  EXPECT_EQ(MbNthChar(static_cast<const char*>(nullptr), 0), nullptr);
  const char* text = "\x88\x9f\x41";
  EXPECT_EQ(MbNthChar(text, 0), text);
  EXPECT_EQ(MbNthChar(text, 1), text + 2);
  EXPECT_EQ(MbNthChar(text, 7), text + 3);
  const char* truncated = "\x41\x88";
  EXPECT_EQ(MbNthChar(truncated, 5), truncated + 1);
}

TEST(MbCharTest, CopyChars) {
  struct {
    const char* source;
    uint16_t n;
    std::string written;
  } cases[] = {
      {"\x88\x9f", 1, "\x88\x9f"},
      {"\x41", 3, std::string("\x41\0\0", 3)},
      {"", 1, std::string("\0", 1)},
      {"\x88", 1, std::string("\0", 1)},
      {"\x88\x9f\x41", 2, "\x88\x9f\x41"},
      {"\x88\x9f\x41", 3, std::string("\x88\x9f\x41\0", 4)},
  };
  for (const auto& c : cases) {
    char dest[8];
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(MbCopyChars(dest, c.source, c.n), dest);
    EXPECT_EQ(std::string(dest, c.written.size()), c.written) << c.n;
    EXPECT_EQ(dest[c.written.size()], '#') << "wrote past the copy";
  }
}

// Rows and cells of JIS X 0208 at the turns of the code: the first and
// last cells of an odd row (the second byte skips 0x7F), the first kanji of
// each level and the last one.
TEST(MbCharTest, SjisOfRowCell) {
  struct {
    unsigned row;
    unsigned cell;
    const char* character;
  } cases[] = {
      {1, 1, "　"}, {1, 63, "×"}, {1, 64, "÷"}, {16, 1, "亜"}, {48, 1, "弌"}, {84, 6, "熙"},
  };
  for (const auto& c : cases) {
    std::string bytes = Sjis(c.character);
    ASSERT_EQ(bytes.size(), 2u) << c.character;
    uint16_t expected = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                              static_cast<unsigned char>(bytes[1]));
    EXPECT_EQ(SjisOfRowCell(c.row, c.cell), expected) << c.row << "-" << c.cell;
  }
}

}  // namespace
