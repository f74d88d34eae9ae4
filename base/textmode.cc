#include "base/textmode.h"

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
