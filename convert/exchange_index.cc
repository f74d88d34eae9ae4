#include "convert/exchange_index.h"

#include <cstring>
#include <new>

#include "charset/mbchar.h"

void ExchangeIndex::Build(const char* text) {
  text_ = text;
  std::memset(oneByte_, 0, sizeof oneByte_);
  size_t length = std::strlen(text);
  scan_ = 1;
  if (length >= 0xFFFF) return;
  if (twoByte_ == nullptr) twoByte_ = new (std::nothrow) uint16_t[0x10000];
  if (twoByte_ == nullptr) return;
  scan_ = 0;
  std::memset(twoByte_, 0, 0x10000 * sizeof twoByte_[0]);
  // Walk the character boundaries as MbFindString does; at each one a
  // one-byte pattern can match its first byte, and a two-byte pattern its
  // first two bytes when the second is not the terminator.
  for (size_t i = 0; i < length;) {
    unsigned char first = static_cast<unsigned char>(text[i]);
    unsigned char second = static_cast<unsigned char>(text[i + 1]);
    uint16_t offsetPlusOne = static_cast<uint16_t>(i + 1);
    if (oneByte_[first] == 0) oneByte_[first] = offsetPlusOne;
    if (second != 0) {
      uint16_t code = static_cast<uint16_t>(first << 8 | second);
      if (twoByte_[code] == 0) twoByte_[code] = offsetPlusOne;
    }
    i += IsLeadByte(first) && second != 0 ? 2 : 1;
  }
}

const char* ExchangeIndex::Find(const char* unit) const {
  if (unit[0] == '\0') return text_;
  uint16_t offsetPlusOne;
  if (scan_) {
    return MbFindString(text_, unit);
  } else if (unit[1] == '\0') {
    offsetPlusOne = oneByte_[static_cast<unsigned char>(unit[0])];
  } else if (unit[2] == '\0') {
    offsetPlusOne = twoByte_[static_cast<unsigned char>(unit[0]) << 8 |
                             static_cast<unsigned char>(unit[1])];
  } else {
    return MbFindString(text_, unit);
  }
  return offsetPlusOne == 0 ? nullptr : text_ + (offsetPlusOne - 1);
}
