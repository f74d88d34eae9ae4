#include "charset/utf8.h"

#include <cstring>


const char kUtf8Bom[] = "\xef\xbb\xbf";

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

}  // namespace

size_t Utf8Announced(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xbf;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) {
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
    return 4;
  }
  return 0;
}

namespace {

// The bytes at p form the start of a well-formed sequence, as far as they
// go (count of them, fewer than the sequence needs).
bool IsCutSequence(const unsigned char* p, size_t count) {
  unsigned char low, high;
  size_t length = Utf8Announced(p[0], low, high);
  if (length <= count) return false;
  if (count >= 2 && (p[1] < low || p[1] > high)) return false;
  for (size_t i = 2; i < count; ++i) {
    if (!IsContinuation(p[i])) return false;
  }
  return true;
}

}  // namespace

size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  unsigned char low, high;
  size_t length = Utf8Announced(p[0], low, high);
  if (length == 0 || length > left) return 0;
  if (length >= 2 && (p[1] < low || p[1] > high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
  }
  return length;
}

uint32_t Utf8CodePoint(const unsigned char* p, size_t length) {
  static const unsigned char kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  uint32_t value = p[0] & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3f);
  return value;
}

size_t Utf8Encode(uint32_t code, char* out) {
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  if (code < 0x80) {
    o[0] = static_cast<unsigned char>(code);
    return 1;
  }
  if (code < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | code >> 6);
    o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | code >> 12);
    o[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | code >> 18);
  o[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  return 4;
}

namespace {

// Passes over whole runs of 64 bytes that hold nothing but ASCII and the
// three-byte sequences whose first byte needs no special check (E1-EC,
// EE, EF), which is most of a Japanese text, from the boundary `at` on.
// Returns the boundary where it stopped: before the first run that holds
// anything else (left to the check a sequence at a time), or where fewer
// than 64 bytes are left; sets multiByte when it passed a sequence.
size_t PassBlocks(const unsigned char* bytes, size_t count, size_t at, int16_t& multiByte) {
  size_t boundary = at;
  uint64_t carry = 0;  // continuation bytes that the run before announced
  while (count - at >= 64) {
    Utf8Scan scan = ScanUtf8Block(bytes + at, 0x80, 0xFF);
    uint64_t leads = scan.plainLeads;
    uint64_t expected = leads << 1 | leads << 2 | carry;
    if (scan.high != (leads | scan.follows) || scan.follows != expected ||
        (leads & expected) != 0) {
      break;
    }
    if (leads != 0) multiByte = 1;
    // A sequence that starts at byte 62 or 63 ends in the next run.
    carry = ((leads >> 63) != 0 ? 3 : 0) | ((leads >> 62) & 1);
    at += 64;
    boundary = at - ((leads >> 63) != 0 ? 1 : (leads >> 62) & 1 ? 2 : 0);
  }
  return boundary;
}

}  // namespace

void Utf8Check::Add(const unsigned char* bytes, size_t count) {
  // A sequence cut at the end of the last piece is completed first.
  // (A cut sequence holds at most 3 bytes, so the carry never overflows.)
  while (carried_ > 0 && carried_ < sizeof carry_ && count > 0 && !invalid_) {
    carry_[carried_++] = *bytes++;
    --count;
    size_t length = Utf8SequenceLength(carry_, carried_);
    if (length == carried_) {
      multiByte_ = 1;
      carried_ = 0;
    } else if (!IsCutSequence(carry_, carried_)) {
      invalid_ = 1;
    }
  }
  size_t i = 0;
  size_t scalarEnd = 0;  // the sequence at a time up to here, then blocks again
  while (i < count && !invalid_) {
    if (i >= scalarEnd) {
      i = PassBlocks(bytes, count, i, multiByte_);
      scalarEnd = i + 64;
      if (i >= count) break;
    }
    // Runs of ASCII eight bytes at a time, and the three-byte sequences
    // whose first byte needs no special check (most of a Japanese text),
    // without a call.
    if (count - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (count - i >= 3 && c >= 0xE1 && c <= 0xEF && c != 0xED && (bytes[i + 1] & 0xC0) == 0x80 &&
        (bytes[i + 2] & 0xC0) == 0x80) {
      multiByte_ = 1;
      i += 3;
      continue;
    }
    size_t length = Utf8SequenceLength(bytes + i, count - i);
    if (length == 0) {
      if (count - i >= sizeof carry_ || !IsCutSequence(bytes + i, count - i)) {
        invalid_ = 1;
        break;
      }
      carried_ = count - i;
      for (size_t k = 0; k < carried_; ++k) carry_[k] = bytes[i + k];
      break;
    }
    multiByte_ = 1;
    i += length;
  }
}

int16_t Utf8Check::IsUtf8Text() const { return !invalid_ && carried_ == 0 && multiByte_ ? 1 : 0; }
