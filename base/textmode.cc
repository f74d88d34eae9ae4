#include "base/textmode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndMark = 0x1A;  // Ctrl-Z

}  // namespace

TextMode::TextMode(LineEnds lineEnds) : lineEnds_(lineEnds), roles_(), breaks_() {
  bool dos = lineEnds == LineEnds::kDos;
  roles_[kLineFeed] = kLineFeedByte;
  roles_[kCarriageReturn] = dos ? kAbsentByte : kTextByte;
  roles_[kNul] = dos ? kEmptyByte : kTextByte;
  roles_[kEndMark] = dos ? kEndByte : kTextByte;
  breaks_[kLineFeed] = 1;
  breaks_[kNul] = 1;
  breaks_[kEndMark] = 1;
  breaks_[kCarriageReturn] = dos ? 0 : 1;
}

size_t TextMode::WriteLineFeeds(const char* text, size_t length, char* out) const {
  size_t stored = 0;
  bool crLf = lineEnds_ == LineEnds::kDos;
  for (size_t i = 0; i < length; ++i) {
    if (crLf && static_cast<unsigned char>(text[i]) == kLineFeed) out[stored++] = '\r';
    out[stored++] = text[i];
  }
  return stored;
}

const TextMode& TextMode::Dos() {
  static const TextMode dos(LineEnds::kDos);
  return dos;
}

const TextMode& TextMode::Keep() {
  static const TextMode keep(LineEnds::kKeep);
  return keep;
}

void LostLineEndScan::Step(unsigned char byte) {
  if (byte == kEndMark) {
    ended_ = true;
  } else if (byte == kCarriageReturn) {
    pendingCr_ = true;
  } else if (byte == kLineFeed) {
    pendingCr_ = false;
    ++lineFeeds_;
  } else if (pendingCr_) {
    foundLine_ = lineFeeds_ + 1;
  }
}

namespace {

// The count of bytes at the start of bytes[0, count) that the fast way
// takes: whole groups of 16, each with no Ctrl-Z and each CR of it followed
// by a line feed, a CR or a Ctrl-Z (the byte after the group looked at too,
// so that no CR waits for its next byte). Their line feeds are added to
// lineFeeds.
size_t PlainGroups(const unsigned char* bytes, size_t count, uint64_t& lineFeeds) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i endMark = _mm_set1_epi8(static_cast<char>(kEndMark));
  const __m128i zero = _mm_setzero_si128();
  uint64_t found = 0;
  bool plain = true;
  while (plain && count - i > 16) {
    // Each line feed subtracts 1 (0xFF) from its lane, for at most 255
    // groups, before the lanes are summed.
    __m128i lanes = zero;
    for (int round = 0; round < 255 && count - i > 16; ++round, i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
      __m128i keepsLineEnd = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(next, carriageReturn)),
          _mm_cmpeq_epi8(next, endMark));
      __m128i lost = _mm_andnot_si128(keepsLineEnd, _mm_cmpeq_epi8(x, carriageReturn));
      if (_mm_movemask_epi8(_mm_or_si128(lost, _mm_cmpeq_epi8(x, endMark))) != 0) {
        plain = false;
        break;
      }
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, lineFeed));
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    found += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  lineFeeds += found;
#else
  (void)bytes;
  (void)count;
  (void)lineFeeds;
#endif
  return i;
}

}  // namespace

void LostLineEndScan::Add(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  while (i < count && foundLine_ == 0 && !ended_) {
    if (!pendingCr_) i += PlainGroups(bytes + i, count - i, lineFeeds_);
    // Then byte by byte up to the end of the next 16.
    size_t stop = count - i > 16 ? i + 16 : count;
    for (; i < stop && foundLine_ == 0 && !ended_; ++i) Step(bytes[i]);
  }
}

void LostLineEndScan::Join(const LostLineEndScan& next) {
  if (foundLine_ != 0 || ended_) return;
  if (next.foundLine_ != 0) foundLine_ = lineFeeds_ + next.foundLine_;
  lineFeeds_ += next.lineFeeds_;
  pendingCr_ = next.pendingCr_;
  ended_ = next.ended_;
}
