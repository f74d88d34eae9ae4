// Telling a text's encoding from its bytes: which of Shift-JIS (code page
// 932), EUC-JP, UTF-8, UTF-16 and ISO-2022-JP the text most plausibly is,
// read as Japanese. Pure code over bytes: the caller reads the text and
// hands it over in pieces of any size, and the answer and the point where
// it is reached depend on the bytes alone, never on how they were cut.
//
// How it reads: each of Shift-JIS, EUC-JP and UTF-8 is followed by its own
// decoder, which gives every character (or broken sequence) a weight: about
// how much likelier those bytes are as that character of a Japanese text
// than as noise. Kana, common kanji, CJK punctuation and full-width forms
// weigh most; rare kanji, extension rows and symbols less; half-width
// katakana by whether their marks fit the letters before them; unassigned
// codes and broken sequences count against. ASCII bytes weigh nothing. The evidence decides, at a line feed or at a multiple of
// 4 KiB from the start, once one reading leads every other by a clear
// margin. A byte-order mark, the NUL pattern of UTF-16 within the first 512
// bytes, an ISO-2022-JP escape or a Ctrl-Z in a text that is so far all
// ASCII decide at once (the Ctrl-Z decides Shift-JIS; among the first 512
// bytes, where it may be half of a UTF-16 character, it waits for their end
// unless the bytes before it cannot be UTF-16); 64 MiB of ASCII decide
// Shift-JIS.
#ifndef JIKAEN_CHARSET_DETECT_H_
#define JIKAEN_CHARSET_DETECT_H_

#include <cstddef>
#include <cstdint>

// What a text's bytes most plausibly are.
enum class Reading : uint8_t { kShiftJis, kEucJp, kUtf8, kUtf16, kIso2022Jp };

class EncodingDetector {
 public:
  // Looks at the next count bytes of the text. Returns how many it took: all, or fewer when
  // the evidence decided within them (the bytes after the deciding point are not looked at).
  // REQUIRES: !Decided().
  size_t Add(const unsigned char* bytes, size_t count);
  // Whether the evidence has decided (then Verdict() is final and more bytes change nothing).
  bool Decided() const { return decided_; }
  // The verdict once Decided(); otherwise the best reading of all that was added, to be
  // taken at the end of the text (an empty or pure-ASCII text, and one that no reading takes
  // for Japanese, is kShiftJis).
  Reading Verdict() const;
  // The count of bytes taken so far: once Decided(), the deciding point (the bytes up to and
  // including the one that decided).
  uint64_t BytesLookedAt() const { return offset_; }

 private:
  // The readings scored by their decoders, as indexes of score_.
  enum Scored { kSjisScore, kEucScore, kUtf8Score, kScoredCount };

  // A run of half-width katakana under one reading: whether the text has
  // had any, where the last one ended and which it was.
  struct HalfWidthRun {
    bool seen = false;
    uint64_t end = 0;
    unsigned char last = 0;
  };

  void Step(unsigned char b);
  void StepWindow(unsigned char b);
  void StepEscape(unsigned char b);
  void StepSjis(unsigned char b);
  // The weight of half-width katakana b (A1-DF), whose bytes run from
  // offset start to end, by what the run before makes of it, taken from the
  // reading's weights (by HalfWidthKind).
  static int HalfWidthWeight(HalfWidthRun& run, unsigned char b, uint64_t start, uint64_t end,
                             const int weights[]);
  void StepEuc(unsigned char b);
  void StepUtf8(unsigned char b);
  void Score(int scored, int weight);
  void Checkpoint();
  void Decide(Reading reading);
  bool Pending() const { return sjisLead_ != 0 || eucHeld_ != 0 || utf8Need_ != 0; }
  // Whether the better UTF-16 reading of the first bytes beats best8, the best of the others.
  bool Utf16Leads(int64_t best8) const;

  uint64_t offset_ = 0;  // bytes taken
  bool decided_ = false;
  Reading verdict_ = Reading::kShiftJis;
  bool sawHigh_ = false;  // a byte of 0x80 or more was taken
  bool dirty_ = false;    // the scores changed since the last checkpoint
  uint8_t escape_ = 0;    // how far an ISO-2022-JP escape has gone
  uint32_t highBytes_ = 0;
  int64_t score_[kScoredCount] = {0, 0, 0};

  // The first 512 bytes: the byte-order mark and the two UTF-16 readings.
  unsigned char first_[2] = {0, 0};
  unsigned char unitByte_ = 0;  // the first byte of a UTF-16 unit
  bool sawNul_ = false;
  bool sawCtrlZ_ = false;  // a Ctrl-Z among them in pure ASCII, waiting for their end
  int32_t utf16Le_ = 0;
  int32_t utf16Be_ = 0;

  // The decoders' unfinished sequences.
  unsigned char sjisLead_ = 0;
  HalfWidthRun sjisHalfWidth_;
  HalfWidthRun eucHalfWidth_;
  unsigned char eucHeld_ = 0;    // first byte: A1-FE, 8E or 8F
  unsigned char eucSecond_ = 0;  // second byte after 8F
  uint8_t utf8Need_ = 0;         // continuation bytes still to come
  unsigned char utf8Low_ = 0x80;
  unsigned char utf8High_ = 0xbf;
  uint32_t utf8Value_ = 0;
};

#endif  // JIKAEN_CHARSET_DETECT_H_
