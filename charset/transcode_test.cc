#include "charset/transcode.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// U+FFFD as UTF-8.
const std::string kBad = "\xef\xbf\xbd";

std::string Convert(Encoding from, Encoding to, const std::string& text, size_t room) {
  Transcoder transcoder(from, to, text.data(), text.size());
  std::string out;
  std::string piece(room, '\0');
  size_t got;
  while ((got = transcoder.Next(&piece[0], room)) > 0) {
    EXPECT_LE(got, room);
    out.append(piece, 0, got);
  }
  return out;
}

// One character into each encoding, by the code tables: 亜 is Shift-JIS
// 88 9F, EUC-JP B0 A1 (row 16, cell 1), UTF-8 E4 BA 9C; ｱ is B1, 8E B1,
// EF BD B1.
TEST(TranscodeTest, CharactersTakeTheirFormInEachEncoding) {
  const std::string forms[][3] = {
      {"\x88\x9f", "\xb0\xa1", "\xe4\xba\x9c"},
      {"\xb1", "\x8e\xb1", "\xef\xbd\xb1"},
      {"A", "A", "A"},
      {"\x81\xa6", "\xa2\xa8", "\xe2\x80\xbb"},  // ※, row 2 cell 8
      {"\xea\xa4", "\xf4\xa6", "\xe7\x86\x99"},  // 熙, the last kanji, row 84 cell 6
  };
  for (const auto& form : forms) {
    for (int from = 0; from < 3; ++from) {
      for (int to = 0; to < 3; ++to) {
        char out[kMaxCharBytes];
        int got = TranscodeChar(static_cast<Encoding>(from), form[from].data(),
                                static_cast<int>(form[from].size()), static_cast<Encoding>(to), out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(got)), form[to]) << from << " " << to;
      }
    }
  }
  // What the other encodings lack.
  char out[kMaxCharBytes];
  EXPECT_EQ(TranscodeChar(Encoding::kUtf8, "\xf0\xa0\xae\xb7", 4, Encoding::kShiftJis, out), 0);
  EXPECT_EQ(TranscodeChar(Encoding::kUtf8, "\xf0\xa0\xae\xb7", 4, Encoding::kEucJp, out), 0);
  EXPECT_EQ(TranscodeChar(Encoding::kEucJp, "\x8f\xb0\xa1", 3, Encoding::kUtf8, out), 0);
  EXPECT_EQ(TranscodeChar(Encoding::kShiftJis, "\xfa\x40", 2, Encoding::kEucJp, out), 0);  // ⅰ
  EXPECT_EQ(TranscodeChar(Encoding::kShiftJis, "\x85\x40", 2, Encoding::kUtf8, out), 0);   // unassigned
}

TEST(TranscodeTest, ShiftJisToUtf8ReplacesInvalidBytes) {
  struct Case {
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"abc\n", "abc\n"},
      {Sjis("旧漢字新漢字相方向変換ツール for MS-DOS\n"), "旧漢字新漢字相方向変換ツール for MS-DOS\n"},
      {Sjis("(I)圀->國:(N)國->国:"), "(I)圀->國:(N)國->国:"},
      {"\x5c\x7e", "\\~"},                           // the ASCII bytes stay ASCII
      {"\xb1\xdf", "\xef\xbd\xb1\xef\xbe\x9f"},      // half-width katakana ｱﾟ
      {"\x87\x90\xed\x40", "\xe2\x89\x92\xe7\xba\x8a"},  // ≒ and 纊 of the extensions
      {"\x81", kBad},                                // a lead byte at the end
      {"a\x88", "a" + kBad},
      {"\x85\x40z", kBad + "z"},                     // an unassigned code: one U+FFFD
      {"\x81\x7fz", kBad + "\x7fz"},                 // 0x7F is no trail byte
      {"\x81\n", kBad + "\n"},                       // no trail byte: the LF stays
      {"\x81 x", kBad + " x"},
      {"\x81\xfd", kBad + kBad},
      {"\x80\xa0\xfd\xfe\xff", kBad + kBad + kBad + kBad + kBad},
      {"\xff" + Sjis("亜"), kBad + "亜"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(Encoding::kShiftJis, Encoding::kUtf8, c.sjis, 64), c.utf8) << c.utf8;
  }
}

// Into Shift-JIS a character that it lacks is "?", and a stray byte goes as
// it is; into UTF-8 both are U+FFFD.
TEST(TranscodeTest, WhatTheTargetLacksAndBrokenBytes) {
  EXPECT_EQ(Convert(Encoding::kUtf8, Encoding::kShiftJis, "(U)\xf0\xa0\xae\xb7->\xe5\x90\x89:\x80", 16),
            "(U)?->" + Sjis("吉") + ":\x80");
  EXPECT_EQ(Convert(Encoding::kEucJp, Encoding::kShiftJis, "\xb0\xa1\x8e\xb1\x8f\xb0\xa1\x80", 16),
            "\x88\x9f\xb1?\x80");
  EXPECT_EQ(Convert(Encoding::kEucJp, Encoding::kUtf8, "\xb0\xa1\x8f\xb0\xa1\x80", 16),
            "\xe4\xba\x9c" + kBad + kBad);
  EXPECT_EQ(Convert(Encoding::kUtf8, Encoding::kUtf8, "\xff\x80", 16), "\xff\x80");
}

TEST(TranscodeTest, SmallPiecesNeverSplitACharacter) {
  std::string sjis;
  for (int i = 0; i < 40; ++i) sjis += Sjis("亞aｱ") + "\x85";
  const std::string whole = Convert(Encoding::kShiftJis, Encoding::kUtf8, sjis, 4096);
  for (size_t room = kMaxCharBytes; room <= 8; ++room) {
    Transcoder transcoder(Encoding::kShiftJis, Encoding::kUtf8, sjis.data(), sjis.size());
    std::string out;
    char piece[8];
    size_t got;
    while ((got = transcoder.Next(piece, room)) > 0) {
      ASSERT_LE(got, room);
      // Every piece begins a UTF-8 sequence, so the one before ended whole.
      unsigned char first = static_cast<unsigned char>(piece[0]);
      EXPECT_FALSE(first >= 0x80 && first <= 0xbf) << "room " << room;
      out.append(piece, got);
    }
    EXPECT_EQ(out, whole) << "room " << room;
  }
  // The whole text, or a length above the room when it does not fit.
  char out[7];
  EXPECT_EQ(TranscodeText(Encoding::kShiftJis, Encoding::kUtf8, sjis.data(), 5, out, sizeof out),
            sizeof out + 1);
  EXPECT_EQ(TranscodeText(Encoding::kShiftJis, Encoding::kUtf8, sjis.data(), 4, out, sizeof out), 7u);
  EXPECT_EQ(std::string(out, 7), "亞aｱ");
}

}  // namespace
