#include "base/textmode.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// What each byte does in the two modes: the four that the text mode treats
// apart, and the others plain.
TEST(TextModeTest, RolesOfTheBytesInBothModes) {
  struct {
    unsigned char byte;
    ByteRole dos;
    ByteRole keep;
    bool breaksInDos;
    bool breaksInKeep;
  } cases[] = {
      {0x0A, kLineFeedByte, kLineFeedByte, true, true},
      {0x0D, kAbsentByte, kTextByte, false, true},
      {0x00, kEmptyByte, kTextByte, true, true},
      {0x1A, kEndByte, kTextByte, true, true},
      {'A', kTextByte, kTextByte, false, false},
      {0x09, kTextByte, kTextByte, false, false},
      {0x1B, kTextByte, kTextByte, false, false},
      {0x88, kTextByte, kTextByte, false, false},
      {0xFF, kTextByte, kTextByte, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextMode::Dos().Role(c.byte), c.dos) << int{c.byte};
    EXPECT_EQ(TextMode::Keep().Role(c.byte), c.keep) << int{c.byte};
    EXPECT_EQ(TextMode::Dos().BreaksCharacter(c.byte), c.breaksInDos) << int{c.byte};
    EXPECT_EQ(TextMode::Keep().BreaksCharacter(c.byte), c.breaksInKeep) << int{c.byte};
  }
  for (int b = 0; b < 256; ++b) {
    bool special = b == 0x0A || b == 0x0D || b == 0x00 || b == 0x1A;
    EXPECT_EQ(TextMode::Dos().IsSpecial(static_cast<unsigned char>(b)), special) << b;
    EXPECT_EQ(TextMode::Keep().IsSpecial(static_cast<unsigned char>(b)), special) << b;
  }
}

TEST(TextModeTest, LineFeedsAreWrittenAsTheModeWritesThem) {
  const std::string text("a\nb\r\n\n", 6);
  char out[16];
  size_t n = TextMode::Dos().WriteLineFeeds(text.data(), text.size(), out);
  EXPECT_EQ(std::string(out, n), "a\r\nb\r\r\n\r\n");
  n = TextMode::Keep().WriteLineFeeds(text.data(), text.size(), out);
  EXPECT_EQ(std::string(out, n), text);
  EXPECT_EQ(std::string(TextMode::Dos().LineFeedText(), TextMode::Dos().LineFeedLength()), "\r\n");
  EXPECT_EQ(std::string(TextMode::Keep().LineFeedText(), TextMode::Keep().LineFeedLength()), "\n");
}

// The first CR that no line feed follows, with its line; the text taken in
// two pieces cut at every place, so that a CR at the end of one piece waits
// for the next.
TEST(TextModeTest, LostLineEndIsFoundWithItsLine) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line number\r\n";
  struct {
    std::string text;
    uint64_t line;
  } cases[] = {
      {"a\rb\r", 1},
      {"\rb", 1},
      {"a\r\nb\r\n", 0},
      {"a\r\r\nb", 0},           // CR CR LF keeps its line end
      {"a\nb\nc\r\rd", 3},
      {"a\r", 0},                 // at the end of the input
      {"a\r\x1a" "b", 0},           // before the Ctrl-Z
      {"a\x1a\rb", 0},             // after it: no text
      {std::string("a\r\0b", 4), 1},
      {lines + "x\ry\n", 41},
      {lines + std::string(37, 'z') + "\n\n\r" + std::string(20, 'z'), 43},
      {lines + "\x1a" "x\ry", 0},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      LostLineEndScan scan;
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(c.text.data());
      scan.Add(bytes, cut);
      scan.Add(bytes + cut, c.text.size() - cut);
      EXPECT_EQ(scan.Line(), c.line) << c.text << " cut at " << cut;
    }
  }
}

}  // namespace
