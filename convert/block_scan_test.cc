#include "convert/block_scan.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "charset/mbchar.h"

namespace {

// The second bytes walked one byte at a time.
uint64_t TrailsByWalking(uint64_t leads, uint64_t trailIn) {
  // Bit 0 can only come from trailIn; each later bit depends on the one before, so the walk must
  // go upwards. Leads 0111 give trails 1010 with trailIn 0, but 0101 with trailIn 1.
  uint64_t trails = trailIn;
  for (int j = 1; j < 64; ++j) {
    bool previousStartsPair = ((leads >> (j - 1)) & 1) != 0 && ((trails >> (j - 1)) & 1) == 0;
    if (previousStartsPair) trails |= 1ull << j;
  }
  return trails;
}

TEST(BlockScanTest, TrailBytesMatchTheWalk) {
  std::mt19937_64 random(5);
  // The edges: no leads, one unbroken run whose addition carries out of bit 63, and a lead at byte
  // 63 whose second byte lies outside the block.
  const uint64_t fixed[] = {0, ~0ull, 1, 1ull << 63, 0x5555555555555555ull,
                            0xAAAAAAAAAAAAAAAAull, 0x8000000000000001ull, 0x7FFFFFFFFFFFFFFEull};
  for (uint64_t leads : fixed) {
    for (uint64_t trailIn = 0; trailIn < 2; ++trailIn) {
      EXPECT_EQ(TrailBytes(leads, trailIn), TrailsByWalking(leads, trailIn))
          << std::hex << leads << " " << trailIn;
    }
  }
  // One, two or three draws ORed set about 1/2, 3/4 or 7/8 of the bits, which makes longer runs.
  for (int i = 0; i < 20000; ++i) {
    // Dense masks too: Japanese text is mostly lead-range bytes.
    uint64_t leads = random() | (i % 2 == 0 ? random() : 0) | (i % 3 == 0 ? random() : 0);
    uint64_t trailIn = random() & 1;
    ASSERT_EQ(TrailBytes(leads, trailIn), TrailsByWalking(leads, trailIn))
        << std::hex << leads << " " << trailIn;
  }
}

TEST(BlockScanTest, ByteMasksMatchTheBytes) {
  std::mt19937_64 random(9);
  unsigned char block[64];
  for (int i = 0; i < 2000; ++i) {
    for (unsigned char& b : block) b = static_cast<unsigned char>(random());
    if (i < 256) block[i % 64] = static_cast<unsigned char>(i);  // every byte value somewhere
    unsigned char minimum = static_cast<unsigned char>(random());
    uint64_t trailIn = random() & 1;
    BlockScan scan = ScanBlock(block, trailIn, minimum);
#if defined(__x86_64__)
    // Equality here lets the bytewise checks below cover the wide scan too.
    if (ProcessorHasAvx2()) {
      BlockScan wide = ScanBlockAvx2(block, trailIn, minimum);
      ASSERT_EQ(wide.leadStarts, scan.leadStarts);
      ASSERT_EQ(wide.trails, scan.trails);
      ASSERT_EQ(wide.lineFeeds, scan.lineFeeds);
      ASSERT_EQ(wide.carriageReturns, scan.carriageReturns);
      ASSERT_EQ(wide.nuls, scan.nuls);
      ASSERT_EQ(wide.endMarks, scan.endMarks);
      ASSERT_EQ(wide.atLeast, scan.atLeast);
    }
#endif
    uint64_t leads = 0;
    for (int j = 0; j < 64; ++j) {
      uint64_t bit = 1ull << j;
      ASSERT_EQ((scan.lineFeeds & bit) != 0, block[j] == 0x0A) << j;
      ASSERT_EQ((scan.carriageReturns & bit) != 0, block[j] == 0x0D) << j;
      ASSERT_EQ((scan.nuls & bit) != 0, block[j] == 0) << j;
      ASSERT_EQ((scan.endMarks & bit) != 0, block[j] == 0x1A) << j;
      ASSERT_EQ((scan.atLeast & bit) != 0, block[j] >= minimum) << j;
      if (IsLeadByte(block[j])) leads |= bit;
    }
    uint64_t trails = TrailsByWalking(leads, trailIn);
    ASSERT_EQ(scan.trails, trails);
    ASSERT_EQ(scan.leadStarts, leads & ~trails);
  }
}

}  // namespace
