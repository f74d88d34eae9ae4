#include "textio/textfile.h"

#include <cstring>

#include "textio/platform.h"

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kEndOfFileMark = 0x1A;

}  // namespace

int WriteTextMode(int handle, const unsigned char* bytes, size_t count) {
  unsigned char out[2 * kTextBlockSize];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used + 2 > sizeof out) {
      if (!PlatformWriteAll(handle, out, used)) return 0;
      used = 0;
    }
    if (bytes[i] == kLineFeed) out[used++] = kCarriageReturn;
    out[used++] = bytes[i];
  }
  if (used > 0 && !PlatformWriteAll(handle, out, used)) return 0;
  return 1;
}

TextInFile::TextInFile() : handle_(kNoHandle), ended_(0), pos_(0), len_(0) {}

TextInFile::~TextInFile() { Close(); }

void TextInFile::Open(const char* name) {
  Close();
  handle_ = PlatformOpenRead(name);
  state_.Clear();
  if (handle_ == kNoHandle) state_.bad = 1;
}

void TextInFile::Close() {
  if (handle_ != kNoHandle) PlatformClose(handle_);
  handle_ = kNoHandle;
  ended_ = 0;
  pos_ = len_ = 0;
}

int16_t TextInFile::IsSameFile(const char* name) const {
  return handle_ != kNoHandle && PlatformIsSameFile(handle_, name) ? 1 : 0;
}

int TextInFile::Fill() {
  while (pos_ == len_) {
    if (ended_ || handle_ == kNoHandle) return 0;
    long got = PlatformRead(handle_, buffer_, sizeof buffer_);
    if (got <= 0) {
      ended_ = 1;
      if (got < 0) state_.bad = 1;
      return 0;
    }
    // Drop every CR; the first Ctrl-Z ends the input for good.
    size_t kept = 0;
    for (long i = 0; i < got; ++i) {
      unsigned char c = buffer_[i];
      if (c == kEndOfFileMark) {
        ended_ = 1;
        break;
      }
      if (c != kCarriageReturn) buffer_[kept++] = c;
    }
    pos_ = 0;
    len_ = kept;
  }
  return 1;
}

void TextInFile::Get(unsigned char& c) {
  if (state_.AnySet()) {
    state_.failed = 1;
    return;
  }
  if (!Fill()) {
    c = 0xFF;
    if (!state_.bad) state_.atEnd = 1;
    state_.failed = 1;
    return;
  }
  c = buffer_[pos_++];
}

int16_t TextInFile::GetByte() {
  if (state_.AnySet()) {
    state_.failed = 1;
    return -1;
  }
  if (!Fill()) {
    state_.atEnd = 1;
    return -1;
  }
  return buffer_[pos_++];
}

int16_t TextInFile::PeekByte() {
  if (state_.AnySet()) {
    state_.failed = 1;
    return -1;
  }
  if (!Fill()) return -1;
  return buffer_[pos_];
}

void TextInFile::GetLine(char* buffer, uint16_t size, char delimiter) {
  buffer[0] = '\0';
  if (state_.AnySet()) {
    state_.failed = 1;
    return;
  }
  uint16_t stored = 0;
  while (stored + 1 < size) {
    if (!Fill()) {
      state_.atEnd = 1;
      if (stored == 0) state_.failed = 1;
      break;
    }
    char c = static_cast<char>(buffer_[pos_++]);
    if (c == delimiter) break;
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
}

void TextInFile::SkipLine(uint16_t count, char delimiter) {
  if (state_.AnySet()) {
    state_.failed = 1;
    return;
  }
  for (uint16_t discarded = 0; discarded < count;) {
    if (!Fill()) {
      state_.atEnd = 1;
      return;
    }
    char c = static_cast<char>(buffer_[pos_++]);
    ++discarded;
    if (c == delimiter) return;
  }
}

TextOutFile::TextOutFile() : handle_(kNoHandle), len_(0) {}

TextOutFile::~TextOutFile() { Close(); }

void TextOutFile::Open(const char* name) {
  Close();
  state_.Clear();
  handle_ = PlatformCreate(name);
  if (handle_ == kNoHandle) state_.bad = 1;
}

void TextOutFile::FlushBuffer() {
  if (len_ == 0) return;
  // Once a write has failed nothing more is handed over: a later success
  // would leave a hole in the file instead of a short one.
  if (!state_.bad &&
      (handle_ == kNoHandle || !WriteTextMode(handle_, buffer_, len_))) {
    state_.bad = 1;
  }
  len_ = 0;
}

void TextOutFile::Put(unsigned char c) {
  if (len_ == sizeof buffer_) FlushBuffer();
  buffer_[len_++] = c;
}

void TextOutFile::Write(const char* text) {
  if (Fails()) return;
  for (const char* p = text; *p != '\0'; ++p) Put(static_cast<unsigned char>(*p));
}

int TextOutFile::Close() {
  if (handle_ != kNoHandle) {
    FlushBuffer();
    if (!PlatformClose(handle_)) state_.bad = 1;
    handle_ = kNoHandle;
  }
  len_ = 0;
  return state_.bad ? 0 : 1;
}
