/*
 * Small helpers that work on single bytes. The text functions stop at the NUL, while CountBytes
 * takes a length, so NUL bytes there are ordinary data.
 */
#include "base/strutil.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

char* StrUpper(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 0x20);
  }
  return text;
}

char* StrDup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

const char* StrFindLast(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == c) found = p;
  }
  return found;
}

char* StrFindLast(char* text, char c) {
  // The cast to const picks the other overload; without it this function would call itself without
  // end. Dropping const again is sound, since the result points into the caller's writable text.
  return const_cast<char*>(StrFindLast(static_cast<const char*>(text), c));
}

size_t CountBytes(const unsigned char* bytes, size_t count, unsigned char c) {
  size_t found = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time: each match subtracts 1 (0xFF) from its lane, for at
  // most 255 rounds, before the lanes are summed.
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  const __m128i zero = _mm_setzero_si128();
  while (count - i >= 16) {
    __m128i lanes = zero;
    // For 8960 bytes, 560 rounds are done as 255, 255 and 50.
    size_t rounds = (count - i) / 16;
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; ++r, i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, wanted));
    }
    // Gives one sum per 8 lanes, at most 8 * 255 = 2040, so the low 32 bits of each half hold it.
    __m128i sums = _mm_sad_epu8(lanes, zero);
    found += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < count; ++i) found += bytes[i] == c ? 1 : 0;
  return found;
}
