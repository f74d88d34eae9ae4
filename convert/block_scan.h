// The character boundaries of Shift-JIS or EUC-JP text, found for 64 bytes
// at once so that the conversion pass can skip over the many characters
// that need no work, and the bytes that the text mode treats apart (line
// feed, CR, NUL, Ctrl-Z). Each result is a mask with bit j for byte j of
// the block. Inline: the pass calls it for every block of its input.
#ifndef JIKAEN_CONVERT_BLOCK_SCAN_H_
#define JIKAEN_CONVERT_BLOCK_SCAN_H_

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int kScanBlockSize = 64;

struct BlockScan {
  uint64_t leadStarts;  // first bytes that start a two-byte character
  uint64_t trails;      // second bytes of two-byte characters
  // Bytes that can be the first of a two-byte character (Shift-JIS lead
  // bytes; in EUC-JP the bytes 0xA1-0xFE and 0x8E, which starts a
  // half-width katakana), wherever they stand.
  uint64_t firsts;
  // In EUC-JP, bytes of 0x80 or more; 0 in Shift-JIS.
  uint64_t highs;
  // In EUC-JP, the 0x8E bytes and the bytes of 0xE0 or more (which cannot
  // follow one); 0 in Shift-JIS.
  uint64_t kanaFirsts;
  uint64_t aboveKana;
  uint64_t lineFeeds;   // 0x0A bytes
  uint64_t carriageReturns;  // 0x0D bytes
  uint64_t nuls;        // 0x00 bytes
  uint64_t endMarks;    // 0x1A bytes (Ctrl-Z)
  uint64_t atLeast;     // bytes at least the minimum given to ScanBlock
};

// The second bytes of two-byte characters given the first bytes of a block
// (bit j set when byte j can start one: a Shift-JIS lead byte, 0x81-0x9F or
// 0xE0-0xFC, or an EUC-JP byte 0xA1-0xFE) and trailIn
// (1 when the first byte is the second byte of a character that started
// before the block, else 0): byte j is a second byte when byte j - 1 is a
// lead byte that is not itself a second byte.
inline uint64_t TrailBytes(uint64_t leads, uint64_t trailIn) {
  // A first byte that is a second byte is no lead byte here. Then every
  // run of lead bytes starts on a boundary (the byte before it ends a
  // character), and in a run that starts at s the second bytes are s + 1,
  // s + 3, ... up to the byte after the run. Adding a run's first bit to
  // the run clears it, which picks out the runs that start at even or at
  // odd positions.
  constexpr uint64_t kEvenBits = 0x5555555555555555ull;
  constexpr uint64_t kOddBits = ~kEvenBits;
  uint64_t runs = leads & ~trailIn;
  uint64_t starts = runs & ~(runs << 1);
  uint64_t evenRuns = runs & ~(runs + (starts & kEvenBits));
  uint64_t oddRuns = runs & ~(runs + (starts & kOddBits));
  uint64_t afterEven = (evenRuns | evenRuns << 1) & ~starts;
  uint64_t afterOdd = (oddRuns | oddRuns << 1) & ~starts;
  return (afterEven & kOddBits) | (afterOdd & kEvenBits) | trailIn;
}

#if defined(__SSE2__)

namespace block_scan_detail {

inline uint64_t Bits(__m128i lanes, int part) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(lanes))) << (16 * part);
}

// 0xFF in each lane at least the matching lane of minimum, else 0.
inline __m128i AtLeast(__m128i x, __m128i minimum) {
  return _mm_cmpeq_epi8(_mm_max_epu8(x, minimum), x);
}

}  // namespace block_scan_detail

#endif

// Scans the 64 bytes at bytes of Shift-JIS text, or with kEuc of EUC-JP
// text, the first being a second byte when trailIn is 1. Every first byte
// at a boundary takes the next byte as its second byte, whatever it is (the
// pass itself treats a byte that cannot be one apart).
// REQUIRES: 64 readable bytes at bytes.
template <bool kEuc = false>
inline BlockScan ScanBlock(const unsigned char* bytes, uint64_t trailIn, unsigned char minimum) {
  uint64_t leads = 0;
  uint64_t highs = 0;
  uint64_t kanaFirsts = 0;
  uint64_t aboveKana = 0;
  uint64_t lineFeeds = 0;
  uint64_t carriageReturns = 0;
  uint64_t nuls = 0;
  uint64_t endMarks = 0;
  uint64_t atLeast = 0;
#if defined(__SSE2__)
  using namespace block_scan_detail;
  // With bit 0x20 flipped the two Shift-JIS lead ranges meet as 0xA1-0xDC.
  const __m128i flip = _mm_set1_epi8(kEuc ? 0 : 0x20);
  const __m128i leadLow = _mm_set1_epi8(static_cast<char>(0xA1));
  const __m128i leadHigh = _mm_set1_epi8(static_cast<char>(kEuc ? 0xFE : 0xDC));
  const __m128i lineFeed = _mm_set1_epi8(0x0A);
  const __m128i carriageReturn = _mm_set1_epi8(0x0D);
  const __m128i zero = _mm_setzero_si128();
  const __m128i endMark = _mm_set1_epi8(0x1A);
  const __m128i min = _mm_set1_epi8(static_cast<char>(minimum));
  const __m128i kanaFirst = _mm_set1_epi8(static_cast<char>(0x8E));
  const __m128i kanaEnd = _mm_set1_epi8(static_cast<char>(0xE0));
  for (int part = 0; part < 4; ++part) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    __m128i flipped = _mm_xor_si128(x, flip);
    __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(flipped, leadLow), leadHigh), flipped);
    leads |= Bits(lead, part);
    if (kEuc) {
      highs |= Bits(x, part);
      kanaFirsts |= Bits(_mm_cmpeq_epi8(x, kanaFirst), part);
      aboveKana |= Bits(AtLeast(x, kanaEnd), part);
    }
    lineFeeds |= Bits(_mm_cmpeq_epi8(x, lineFeed), part);
    carriageReturns |= Bits(_mm_cmpeq_epi8(x, carriageReturn), part);
    nuls |= Bits(_mm_cmpeq_epi8(x, zero), part);
    endMarks |= Bits(_mm_cmpeq_epi8(x, endMark), part);
    atLeast |= Bits(AtLeast(x, min), part);
  }
#else
  for (int j = 0; j < kScanBlockSize; ++j) {
    uint64_t bit = 1ull << j;
    unsigned char b = bytes[j];
    bool lead = kEuc ? b >= 0xA1 && b <= 0xFE : (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) leads |= bit;
    if (kEuc && b >= 0x80) highs |= bit;
    if (kEuc && b == 0x8E) kanaFirsts |= bit;
    if (kEuc && b >= 0xE0) aboveKana |= bit;
    if (b == 0x0A) lineFeeds |= bit;
    if (b == 0x0D) carriageReturns |= bit;
    if (b == 0) nuls |= bit;
    if (b == 0x1A) endMarks |= bit;
    if (b >= minimum) atLeast |= bit;
  }
#endif
  leads |= kanaFirsts;
  uint64_t trails = TrailBytes(leads, trailIn);
  return {leads & ~trails, trails, leads,   highs, kanaFirsts, aboveKana, lineFeeds,
          carriageReturns, nuls, endMarks, atLeast};
}


#if defined(__x86_64__)
#include <immintrin.h>

// Whether the processor runs ScanBlockAvx2 (and the population count and
// bit instructions that come with it).
inline bool ProcessorHasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}

#define JIKAEN_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

// ScanBlock in two runs of 32 bytes. REQUIRES: ProcessorHasAvx2().
template <bool kEuc = false>
JIKAEN_AVX2_TARGET inline BlockScan ScanBlockAvx2(const unsigned char* bytes, uint64_t trailIn,
                                                  unsigned char minimum) {
  const __m256i flip = _mm256_set1_epi8(kEuc ? 0 : 0x20);
  const __m256i leadLow = _mm256_set1_epi8(static_cast<char>(0xA1));
  const __m256i leadHigh = _mm256_set1_epi8(static_cast<char>(kEuc ? 0xFE : 0xDC));
  const __m256i lineFeed = _mm256_set1_epi8(0x0A);
  const __m256i carriageReturn = _mm256_set1_epi8(0x0D);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i endMark = _mm256_set1_epi8(0x1A);
  const __m256i min = _mm256_set1_epi8(static_cast<char>(minimum));
  const __m256i kanaFirst = _mm256_set1_epi8(static_cast<char>(0x8E));
  const __m256i kanaEnd = _mm256_set1_epi8(static_cast<char>(0xE0));
  uint64_t masks[9][2];
  for (int half = 0; half < 2; ++half) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
    __m256i flipped = _mm256_xor_si256(x, flip);
    __m256i lead =
        _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(flipped, leadLow), leadHigh), flipped);
    __m256i lanes[9] = {lead,
                        _mm256_cmpeq_epi8(x, lineFeed),
                        _mm256_cmpeq_epi8(x, carriageReturn),
                        _mm256_cmpeq_epi8(x, zero),
                        _mm256_cmpeq_epi8(x, endMark),
                        _mm256_cmpeq_epi8(_mm256_max_epu8(x, min), x),
                        kEuc ? x : zero,
                        kEuc ? _mm256_cmpeq_epi8(x, kanaFirst) : zero,
                        kEuc ? _mm256_cmpeq_epi8(_mm256_max_epu8(x, kanaEnd), x) : zero};
    for (int k = 0; k < 9; ++k) {
      masks[k][half] = static_cast<uint32_t>(_mm256_movemask_epi8(lanes[k]));
    }
  }
  uint64_t m[9];
  for (int k = 0; k < 9; ++k) m[k] = masks[k][0] | masks[k][1] << 32;
  uint64_t leads = m[0] | m[7];
  uint64_t trails = TrailBytes(leads, trailIn);
  return {leads & ~trails, trails, leads, m[6], m[7], m[8], m[1], m[2], m[3], m[4], m[5]};
}
#endif

#endif  // JIKAEN_CONVERT_BLOCK_SCAN_H_
