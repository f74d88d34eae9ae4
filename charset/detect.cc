#include "charset/detect.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first bytes, where a byte-order mark and the UTF-16 readings are
// looked for.
constexpr uint64_t kWindow = 512;
// Checkpoints fall after every line feed and at every multiple of this.
constexpr uint64_t kCheckpointSpan = 4096;
// This much of pure ASCII decides Shift-JIS.
constexpr uint64_t kAsciiLimit = 64ull << 20;
// A reading is decided at a checkpoint when its score is positive and leads
// every other by this much.
constexpr int64_t kMargin = 256;
// After this many bytes of 0x80 or more, the best reading is decided at the
// next checkpoint whatever the margin (so that a text that none of them
// fits is not held without end).
constexpr uint32_t kEvidenceCap = 16 * 1024;

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kCtrlZ = 0x1a;

// What a two-byte code of Shift-JIS or EUC-JP is, by its JIS row and cell.
enum Kind : uint8_t {
  kUnassigned,
  kHiragana,
  kKatakana,
  kKanji1,        // JIS level 1: the common kanji
  kKanji2,        // JIS level 2
  kPunctuation,   // row 1: CJK punctuation and marks
  kAlnum,         // row 3: full-width digits and Latin letters
  kSymbol,        // rows 2, 6, 7 and 8: symbols, Greek, Cyrillic, box drawing
  kNecSpecial,    // row 13 of code page 932: circled numbers, units
  kIbmExtension,  // rows 89 to 92 and lead bytes FA to FC of code page 932
  kUserDefined,   // lead bytes F0 to F9 of code page 932
  kKinds
};

// The weights, in half bits: about twice log2 of how much likelier the
// bytes are as that character of a Japanese text than as noise.
constexpr int kSjisWeight[kKinds] = {-24, 16, 12, 6, -4, 12, 10, 4, 2, -8, -24};
constexpr int kEucWeight[kKinds] = {-24, 16, 12, 6, -4, 12, 10, 4, 0, -10, -24};
// A sequence that is no character: a byte no character starts with, a lead
// with a wrong trail.
constexpr int kBroken = -24;
// A sequence cut by the end of the text: it may start any character, but
// the text holds no whole one.
constexpr int kCutAtEnd = -8;
// A Shift-JIS pair whose trail byte is ASCII (40-7E): only its lead is
// evidence, and a kanji glued to a Latin letter is unlikely.
constexpr int kAsciiTrail = -16;
// Half-width katakana, by what the characters before make of them: the
// first letter of a text, a letter after others, a mark (voiced mark,
// small kana, long vowel) after a letter that takes it, a mark that does
// not fit (or stands alone), and the punctuation (A1-A5). Letters prove
// little: the bytes of EUC-JP kanji read as runs of them in Shift-JIS, and
// Shift-JIS kanji of lead 8E as runs of them in EUC-JP; the marks, which
// fall only after certain letters, tell them.
enum HalfWidthKind {
  kFirstLetter,
  kMoreLetter,
  kFittingMark,   // a voiced mark or small vowel after a letter that takes it
  kLengthMark,    // ｯ or ｰ after a letter
  kStrayMark,
  kHalfWidthPunctuation
};
// By kind. In Shift-JIS only the marks outweigh the EUC-JP kanji that the
// same bytes would be; in EUC-JP each one outweighs the Shift-JIS kanji of
// lead 8E.
constexpr int kSjisHalfWidth[] = {-6, 2, 8, 2, -12, -4};
constexpr int kEucHalfWidth[] = {6, 12, 12, 8, -8, 6};  // 8E xx
// JIS X 0212 in EUC-JP (8F xx xx): its kanji, its accented Latin letters
// (what a name like Mäkisara becomes), its other rows.
constexpr int kSupplementKanji = 0;
constexpr int kSupplementLatin = 4;
constexpr int kSupplementOther = -8;

bool Within(int value, int low, int high) { return value >= low && value <= high; }

// The kind of the character at row and cell (1 to 94) of JIS X 0208, with
// the rows that code page 932 adds: 13 and 89 to 92, and past row 94 those
// of its lead bytes F0 to FC (95 to 114 user-defined, 115 to 119 IBM).
Kind KindOfJis(int row, int cell) {
  switch (row) {
    case 1:
      return kPunctuation;
    case 2:
      return Within(cell, 1, 14) || Within(cell, 26, 33) || Within(cell, 42, 48) ||
                     Within(cell, 60, 74) || Within(cell, 82, 89) || cell == 94
                 ? kSymbol
                 : kUnassigned;
    case 3:
      return Within(cell, 16, 25) || Within(cell, 33, 58) || Within(cell, 65, 90) ? kAlnum
                                                                                   : kUnassigned;
    case 4:
      return cell <= 83 ? kHiragana : kUnassigned;
    case 5:
      return cell <= 86 ? kKatakana : kUnassigned;
    case 6:
      return cell <= 24 || Within(cell, 33, 56) ? kSymbol : kUnassigned;
    case 7:
      return cell <= 33 || Within(cell, 49, 81) ? kSymbol : kUnassigned;
    case 8:
      return cell <= 32 ? kSymbol : kUnassigned;
    case 13:
      return cell <= 30 || Within(cell, 32, 54) || Within(cell, 63, 92) ? kNecSpecial
                                                                        : kUnassigned;
    case 47:
      return cell <= 51 ? kKanji1 : kUnassigned;
    case 84:
      return cell <= 6 ? kKanji2 : kUnassigned;
    case 92:
      return cell <= 78 || cell >= 81 ? kIbmExtension : kUnassigned;
    case 119:
      return cell <= 12 ? kIbmExtension : kUnassigned;
    default:
      break;
  }
  if (Within(row, 16, 46)) return kKanji1;
  if (Within(row, 48, 83)) return kKanji2;
  if (Within(row, 89, 91) || Within(row, 115, 118)) return kIbmExtension;
  if (Within(row, 95, 114)) return kUserDefined;
  return kUnassigned;
}

// The weight of a Shift-JIS pair. REQUIRES: lead 81-9F or E0-FC, trail
// 40-7E or 80-FC.
int SjisPairWeight(unsigned char lead, unsigned char trail) {
  int rows = 2 * (lead <= 0x9f ? lead - 0x81 : lead - 0xc1);
  int row, cell;
  if (trail >= 0x9f) {
    row = rows + 2;
    cell = trail - 0x9e;
  } else {
    row = rows + 1;
    cell = trail - (trail >= 0x80 ? 0x40 : 0x3f);
  }
  int weight = kSjisWeight[KindOfJis(row, cell)];
  return trail < 0x80 ? weight + kAsciiTrail : weight;
}

// The weight of a JIS X 0212 character (8F row cell in EUC-JP).
int SupplementWeight(int row, int cell) {
  if (Within(row, 16, 76) || (row == 77 && cell <= 67)) return kSupplementKanji;
  if (Within(row, 9, 11)) return kSupplementLatin;
  if (row == 2 || row == 6 || row == 7) return kSupplementOther;
  return kBroken;
}

// The weight of a well-formed UTF-8 sequence by its code point. UTF-8
// carries every language, so accented Latin letters weigh about as much as
// common kanji do in the other readings.
int Utf8Weight(uint32_t c) {
  if (c < 0x800) {
    if (c < 0xa0) return -16;  // C1 controls
    if (c < 0xc0 || c == 0xd7 || c == 0xf7) return 8;
    if (c < 0x100) return 12;  // Latin-1 letters
    if (c < 0x180) return 8;
    if (c < 0x250) return 4;
    if (Within(c, 0x370, 0x4ff)) return 6;  // Greek, Cyrillic
    return 2;
  }
  if (c < 0x10000) {
    if (c < 0x2000) return 4;
    if (c < 0x2c00) return 12;  // punctuation, arrows, math, box drawing, shapes
    if (c < 0x3000) return 4;
    if (c < 0x3040) return 28;  // CJK punctuation
    if (c < 0x30a0) return 32;  // hiragana
    if (c < 0x3100) return 28;  // katakana
    if (c < 0x3400) return 12;  // enclosed and compatibility forms
    if (c < 0x4e00) return 8;   // rare kanji
    if (c < 0xa000) return 20;  // kanji
    if (Within(c, 0xac00, 0xd7a3)) return 12;  // Hangul
    if (Within(c, 0xe000, 0xf8ff)) return -4;  // private use
    if (Within(c, 0xf900, 0xfaff)) return 8;
    if (Within(c, 0xfe30, 0xfe4f)) return 12;
    if (Within(c, 0xff01, 0xff5e)) return 24;  // full-width forms
    if (Within(c, 0xff61, 0xff9f)) return 20;  // half-width katakana
    if (Within(c, 0xffe0, 0xffef)) return 20;
    if (c >= 0xfffe) return kBroken;  // noncharacters
    return 4;
  }
  if (Within(c, 0x1f000, 0x1faff) || Within(c, 0x20000, 0x3ffff) || Within(c, 0xe0100, 0xe01ef)) {
    return 12;  // emoji, rare kanji, variation selectors
  }
  return 4;
}

// The weight of a UTF-16 code unit: ASCII with its NUL, kana and CJK
// punctuation speak for UTF-16; kanji prove nothing (two ASCII letters make
// one), and the rest speaks against.
int Utf16Weight(unsigned u) {
  if (u == 0x09 || u == 0x0a || u == 0x0d || Within(u, 0x20, 0x7e)) return 8;
  if (u < 0xa0) return -8;
  if (u < 0x100) return 2;
  if (Within(u, 0x3000, 0x301f)) return 16;  // CJK punctuation and brackets
  if (Within(u, 0x3020, 0x303f)) return 2;   // rare marks, where two digits fall
  if (Within(u, 0x3041, 0x30ff)) return 20;
  if (Within(u, 0x4e00, 0x9fff) || Within(u, 0xd800, 0xdfff)) return 0;
  if (Within(u, 0xff01, 0xff5e)) return 12;
  if (Within(u, 0xff61, 0xff9f)) return 4;
  if (Within(u, 0xe000, 0xf8ff)) return -8;
  return -4;
}

// The length of the run at bytes (of at most count) with no byte of 0x80 or
// more, and, when stopAtControls, no ESC or Ctrl-Z either.
size_t PlainRun(const unsigned char* bytes, size_t count, bool stopAtControls) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i escOrCtrlZ = _mm_set1_epi8(kEsc);
  const __m128i one = _mm_set1_epi8(1);
  // A byte to stop at has its top bit set in the result: a high byte, or
  // (x | 1) == 1B, which is ESC or Ctrl-Z.
  auto stops = [&](size_t at) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return stopAtControls ? _mm_or_si128(x, _mm_cmpeq_epi8(_mm_or_si128(x, one), escOrCtrlZ)) : x;
  };
  // 64 bytes a step while none stops, then 16 to find the one that does.
  for (; i + 64 <= count; i += 64) {
    __m128i any = _mm_or_si128(_mm_or_si128(stops(i), stops(i + 16)),
                               _mm_or_si128(stops(i + 32), stops(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i + 16 <= count; i += 16) {
    if (_mm_movemask_epi8(stops(i)) != 0) break;
  }
#else
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    uint64_t stop = word & kHighs;
    if (stopAtControls) {
      // A zero byte of (word | 1) ^ 1B: a byte that is 1A or 1B.
      uint64_t v = (word | kOnes) ^ (kOnes * kEsc);
      stop |= (v - kOnes) & ~v & kHighs;
    }
    if (stop != 0) break;
  }
#endif
  for (; i < count; ++i) {
    unsigned char b = bytes[i];
    if (b >= 0x80 || (stopAtControls && (b == kEsc || b == kCtrlZ))) break;
  }
  return i;
}

// Whether half-width mark b fits after half-width character last (0: none
// right before it).
bool MarkFits(unsigned char last, unsigned char b) {
  bool marked = last == 0xde || last == 0xdf;
  switch (b) {
    case 0xde:  // ﾞ after ｳ, ｶ-ﾄ, ﾊ-ﾎ
      return last == 0xb3 || Within(last, 0xb6, 0xc4) || Within(last, 0xca, 0xce);
    case 0xdf:  // ﾟ after ﾊ-ﾎ
      return Within(last, 0xca, 0xce);
    case 0xac:  // ｬ ｭ ｮ after the i row (ｷ ｼ ﾁ ﾆ ﾋ ﾐ ﾘ, voiced too), ﾃ and ﾌ
    case 0xad:
    case 0xae:
      return last == 0xb7 || last == 0xbc || last == 0xc1 || last == 0xc3 || last == 0xc6 ||
             last == 0xcb || last == 0xcc || last == 0xd0 || last == 0xd8 || marked;
    case 0xa7:  // ｧ ｨ ｩ ｪ ｫ after ｲ ｳ ｸ ｼ ﾁ ﾂ ﾃ ﾄ ﾌ, voiced too
    case 0xa8:
    case 0xa9:
    case 0xaa:
    case 0xab:
      return last == 0xb2 || last == 0xb3 || last == 0xb8 || last == 0xbc ||
             Within(last, 0xc1, 0xc4) || last == 0xcc || last == 0xde;
    default:
      return false;
  }
}

// Whether ｯ or ｰ fits after half-width character last: after any letter
// or mark.
bool LengthMarkFits(unsigned char last) {
  return Within(last, 0xa6, 0xdf);
}

// The order in which equal scores are taken: Shift-JIS, the program's own
// encoding, first.
constexpr int kScoreOrder[] = {0, 2, 1};
constexpr Reading kReadingOfScore[] = {Reading::kShiftJis, Reading::kEucJp, Reading::kUtf8};

// The index of the best score and the best of the others.
int BestOf(const int64_t scores[], int64_t& rival) {
  int best = kScoreOrder[0];
  for (int k : kScoreOrder) {
    if (scores[k] > scores[best]) best = k;
  }
  bool any = false;
  for (int k : kScoreOrder) {
    if (k == best) continue;
    if (!any || scores[k] > rival) rival = scores[k];
    any = true;
  }
  return best;
}

}  // namespace

size_t EncodingDetector::Add(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  while (i < count && !decided_) {
    if (offset_ < kWindow || escape_ != 0 || Pending()) {
      Step(bytes[i++]);
      continue;
    }
    if (!sawHigh_) {
      // Pure ASCII so far: only a high byte, an escape or a Ctrl-Z matter,
      // and the limit.
      uint64_t left = kAsciiLimit - offset_;
      size_t span = count - i < left ? count - i : static_cast<size_t>(left);
      size_t run = PlainRun(bytes + i, span, true);
      i += run;
      offset_ += run;
      if (offset_ == kAsciiLimit) {
        Decide(Reading::kShiftJis);
      } else if (i < count) {
        Step(bytes[i++]);
      }
      continue;
    }
    // ASCII weighs nothing; only the first checkpoint after a change of
    // the scores needs finding in a run of it.
    size_t run = PlainRun(bytes + i, count - i, false);
    if (dirty_) {
      uint64_t toSpan = kCheckpointSpan - offset_ % kCheckpointSpan;
      size_t limit = run < toSpan ? run : static_cast<size_t>(toSpan);
      const void* lineFeed = std::memchr(bytes + i, '\n', limit);
      if (lineFeed != nullptr || limit == toSpan) {
        size_t taken = lineFeed != nullptr
                           ? static_cast<size_t>(static_cast<const unsigned char*>(lineFeed) -
                                                 (bytes + i)) + 1
                           : limit;
        i += taken;
        offset_ += taken;
        Checkpoint();
        continue;
      }
    }
    i += run;
    offset_ += run;
    if (i < count) Step(bytes[i++]);
  }
  return i;
}

void EncodingDetector::Step(unsigned char b) {
  uint64_t at = offset_++;
  if (at < kWindow) {
    StepWindow(b);
    if (decided_) return;
  }
  if (!sawHigh_) {
    if (b >= 0x80) {
      sawHigh_ = true;
      escape_ = 0;  // escapes count only in a text that is all ASCII
    } else if (b == kCtrlZ && !sawCtrlZ_) {
      // The end of a Shift-JIS text in DOS mode. Among the first bytes it
      // may be half of a UTF-16 unit (多 is 1A 59): while the bytes before
      // it read as UTF-16 with it as a low byte, it waits for their end.
      int32_t utf16 = at % 2 == 0 ? utf16Le_ : utf16Be_;
      if (offset_ > kWindow || (!sawNul_ && utf16 < 0)) {
        Decide(Reading::kShiftJis);
        return;
      }
      sawCtrlZ_ = true;
    } else if ((escape_ != 0 || b == kEsc) && !sawCtrlZ_) {
      StepEscape(b);
      if (decided_) return;
    }
  }
  if (b >= 0x80 || Pending()) {
    if (b >= 0x80) ++highBytes_;
    StepSjis(b);
    StepEuc(b);
    StepUtf8(b);
  }
  if (offset_ == kWindow) {
    int64_t best8 = score_[0];
    for (int64_t s : score_) best8 = s > best8 ? s : best8;
    if (Utf16Leads(best8)) {
      Decide(Reading::kUtf16);
      return;
    }
    if (sawCtrlZ_) {
      Decide(Reading::kShiftJis);
      return;
    }
  }
  if (b == '\n' || offset_ % kCheckpointSpan == 0) Checkpoint();
  if (!sawHigh_ && offset_ == kAsciiLimit && !decided_) Decide(Reading::kShiftJis);
}

void EncodingDetector::StepWindow(unsigned char b) {
  uint64_t at = offset_ - 1;
  if (at < 2) first_[at] = b;
  if (at == 1 && ((first_[0] == 0xff && b == 0xfe) || (first_[0] == 0xfe && b == 0xff))) {
    Decide(Reading::kUtf16);
    return;
  }
  if (at == 2 && first_[0] == 0xef && first_[1] == 0xbb && b == 0xbf) {
    Decide(Reading::kUtf8);
    return;
  }
  if (b == 0) sawNul_ = true;
  if (at % 2 == 0) {
    unitByte_ = b;
  } else {
    utf16Le_ += Utf16Weight(unitByte_ | static_cast<unsigned>(b) << 8);
    utf16Be_ += Utf16Weight(static_cast<unsigned>(unitByte_) << 8 | b);
  }
}

// The escapes that designate a set of ISO-2022-JP and no other common use:
// ESC $ @, ESC $ A, ESC $ B (the kanji sets), ESC $ ( C, D, O, P, Q, ESC ( I
// (half-width katakana) and ESC ( J (JIS Roman). ESC ( B alone proves
// nothing: terminals send it to reset their character set.
void EncodingDetector::StepEscape(unsigned char b) {
  enum { kIdle, kAfterEsc, kAfterDollar, kAfterParen, kAfterDollarParen };
  switch (escape_) {
    case kAfterEsc:
      escape_ = b == '$' ? kAfterDollar : b == '(' ? kAfterParen : kIdle;
      break;
    case kAfterDollar:
      if (b == '@' || b == 'A' || b == 'B') {
        Decide(Reading::kIso2022Jp);
        return;
      }
      escape_ = b == '(' ? kAfterDollarParen : kIdle;
      break;
    case kAfterParen:
      if (b == 'I' || b == 'J') {
        Decide(Reading::kIso2022Jp);
        return;
      }
      escape_ = kIdle;
      break;
    case kAfterDollarParen:
      if (b == 'C' || b == 'D' || b == 'O' || b == 'P' || b == 'Q') {
        Decide(Reading::kIso2022Jp);
        return;
      }
      escape_ = kIdle;
      break;
    default:
      break;
  }
  if (escape_ == kIdle && b == kEsc) escape_ = kAfterEsc;
}

void EncodingDetector::Score(int scored, int weight) {
  score_[scored] += weight;
  dirty_ = true;
}

void EncodingDetector::StepSjis(unsigned char b) {
  if (sjisLead_ != 0) {
    unsigned char lead = sjisLead_;
    sjisLead_ = 0;
    if (Within(b, 0x40, 0x7e) || Within(b, 0x80, 0xfc)) {
      Score(kSjisScore, SjisPairWeight(lead, b));
      return;
    }
    Score(kSjisScore, kBroken);
  }
  if (b < 0x80) return;
  if (Within(b, 0x81, 0x9f) || Within(b, 0xe0, 0xfc)) {
    sjisLead_ = b;
  } else if (Within(b, 0xa1, 0xdf)) {
    Score(kSjisScore, HalfWidthWeight(sjisHalfWidth_, b, offset_ - 1, offset_, kSjisHalfWidth));
  } else {
    Score(kSjisScore, kBroken);
  }
}

int EncodingDetector::HalfWidthWeight(HalfWidthRun& run, unsigned char b, uint64_t start,
                                      uint64_t end, const int weights[]) {
  unsigned char last = run.seen && run.end == start ? run.last : 0;
  bool seen = run.seen;
  run.seen = true;
  run.last = b;
  run.end = end;
  if (b <= 0xa5) return weights[kHalfWidthPunctuation];
  if (b == 0xaf || b == 0xb0) {
    return LengthMarkFits(last) ? weights[kLengthMark] : weights[kStrayMark];
  }
  if (b == 0xde || b == 0xdf || Within(b, 0xa7, 0xae)) {
    return MarkFits(last, b) ? weights[kFittingMark] : weights[kStrayMark];
  }
  return seen ? weights[kMoreLetter] : weights[kFirstLetter];
}

void EncodingDetector::StepEuc(unsigned char b) {
  bool pair = Within(b, 0xa1, 0xfe);
  if (eucHeld_ != 0) {
    unsigned char held = eucHeld_;
    eucHeld_ = 0;
    if (held == 0x8e) {
      if (Within(b, 0xa1, 0xdf)) {
        Score(kEucScore, HalfWidthWeight(eucHalfWidth_, b, offset_ - 2, offset_, kEucHalfWidth));
        return;
      }
    } else if (held == 0x8f) {
      if (pair) {
        if (eucSecond_ == 0) {
          eucHeld_ = held;
          eucSecond_ = b;
          return;
        }
        Score(kEucScore, SupplementWeight(eucSecond_ - 0xa0, b - 0xa0));
        eucSecond_ = 0;
        return;
      }
    } else if (pair) {
      Score(kEucScore, kEucWeight[KindOfJis(held - 0xa0, b - 0xa0)]);
      return;
    }
    eucSecond_ = 0;
    Score(kEucScore, kBroken);
  }
  if (b < 0x80) return;
  if (pair || b == 0x8e || b == 0x8f) {
    eucHeld_ = b;
  } else {
    Score(kEucScore, kBroken);
  }
}

void EncodingDetector::StepUtf8(unsigned char b) {
  if (utf8Need_ != 0) {
    if (b >= utf8Low_ && b <= utf8High_) {
      utf8Value_ = utf8Value_ << 6 | (b & 0x3f);
      utf8Low_ = 0x80;
      utf8High_ = 0xbf;
      if (--utf8Need_ == 0) Score(kUtf8Score, Utf8Weight(utf8Value_));
      return;
    }
    utf8Need_ = 0;
    Score(kUtf8Score, kBroken);
  }
  if (b < 0x80) return;
  utf8Low_ = 0x80;
  utf8High_ = 0xbf;
  if (Within(b, 0xc2, 0xdf)) {
    utf8Need_ = 1;
    utf8Value_ = b & 0x1f;
  } else if (Within(b, 0xe0, 0xef)) {
    utf8Need_ = 2;
    utf8Value_ = b & 0x0f;
    if (b == 0xe0) utf8Low_ = 0xa0;
    if (b == 0xed) utf8High_ = 0x9f;
  } else if (Within(b, 0xf0, 0xf4)) {
    utf8Need_ = 3;
    utf8Value_ = b & 0x07;
    if (b == 0xf0) utf8Low_ = 0x90;
    if (b == 0xf4) utf8High_ = 0x8f;
  } else {
    Score(kUtf8Score, kBroken);
  }
}

void EncodingDetector::Checkpoint() {
  if (!dirty_) return;
  // A NUL or a Ctrl-Z among the first bytes: UTF-16 is told at their end.
  if (offset_ < kWindow && (sawNul_ || sawCtrlZ_)) return;
  dirty_ = false;
  int64_t rival = 0;
  int best = BestOf(score_, rival);
  if ((score_[best] > 0 && score_[best] - rival >= kMargin) || highBytes_ >= kEvidenceCap) {
    Decide(kReadingOfScore[best]);
  }
}

void EncodingDetector::Decide(Reading reading) {
  decided_ = true;
  verdict_ = reading;
}

bool EncodingDetector::Utf16Leads(int64_t best8) const {
  // Without a NUL, no ASCII (nor line end) is there to tell UTF-16 by: a
  // run of digits reads as CJK marks, letters as kanji.
  if (!sawNul_) return false;
  int64_t units = static_cast<int64_t>((offset_ < kWindow ? offset_ : kWindow) / 2);
  int64_t utf16 = utf16Le_ > utf16Be_ ? utf16Le_ : utf16Be_;
  return units >= 2 && utf16 >= 32 && utf16 >= 2 * units && utf16 >= best8 + 32;
}

Reading EncodingDetector::Verdict() const {
  if (decided_) return verdict_;
  int64_t scores[kScoredCount] = {score_[0], score_[1], score_[2]};
  if (sjisLead_ != 0) scores[kSjisScore] += kCutAtEnd;
  if (eucHeld_ != 0) scores[kEucScore] += kCutAtEnd;
  if (utf8Need_ != 0) scores[kUtf8Score] += kCutAtEnd;
  int64_t rival = 0;
  int best = BestOf(scores, rival);
  if (offset_ < kWindow && Utf16Leads(scores[best])) return Reading::kUtf16;
  // No reading is Japanese text at all (every one has more against it than
  // for it): Shift-JIS, the encoding of an undecided text.
  if (!sawHigh_ || sawCtrlZ_ || scores[best] <= 0) return Reading::kShiftJis;
  return kReadingOfScore[best];
}
