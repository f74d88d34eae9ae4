// Fuzz target for the encoding detector. The input is one byte that seeds
// how the text is cut, then the text. Beside "no crash and no access
// outside the bytes", it checks that the verdict, whether it was decided
// and the deciding point are the same whether the text is handed over
// whole, a byte at a time or in pieces of random sizes; that a call that
// decides takes the bytes up to the deciding point and no more; and that
// nothing is added once decided.
#include <cstddef>
#include <cstdint>

#include "charset/detect.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Outcome {
  Reading verdict;
  bool decided;
  uint64_t lookedAt;
};

// Hands the text over in pieces whose sizes next() gives, as a reader of
// a file or a pipe would, stopping once the evidence has decided.
template <class Next>
Outcome Feed(const uint8_t* text, size_t size, Next next) {
  EncodingDetector detector;
  size_t at = 0;
  while (at < size && !detector.Decided()) {
    size_t piece = next();
    if (piece > size - at) piece = size - at;
    uint64_t before = detector.BytesLookedAt();
    size_t taken = detector.Add(text + at, piece);
    FUZZ_CHECK(taken <= piece);
    FUZZ_CHECK(detector.BytesLookedAt() == before + taken);
    // Fewer bytes are taken only where the evidence decided.
    FUZZ_CHECK(taken == piece || detector.Decided());
    at += piece;
  }
  return {detector.Verdict(), detector.Decided(), detector.BytesLookedAt()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] * 2654435761u + 1;
  const uint8_t* text = data + 1;
  size_t length = size - 1;
  Outcome whole = Feed(text, length, [length] { return length == 0 ? 1 : length; });
  Outcome bytes = Feed(text, length, [] { return size_t{1}; });
  Outcome random = Feed(text, length, [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>(seed >> 16) % 5000 + 1;
  });
  for (const Outcome& cut : {bytes, random}) {
    FUZZ_CHECK(cut.verdict == whole.verdict);
    FUZZ_CHECK(cut.decided == whole.decided);
    FUZZ_CHECK(cut.lookedAt == whole.lookedAt);
  }
  // Undecided, every byte was looked at.
  FUZZ_CHECK(whole.decided || whole.lookedAt == length);
  return 0;
}
