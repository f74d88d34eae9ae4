#include "textio/textfile.h"

#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/textmode.h"

namespace {

// The text mode of the files: DOS text mode.
const TextMode& FileMode() { return TextMode::Dos(); }

// Moves the count bytes at bytes down in place without those that the text
// mode does not deliver, up to the first that ends the text. Returns the
// count kept; sets ended when the end was met.
size_t KeepDelivered(unsigned char* bytes, size_t count, int& ended) {
  const TextMode& mode = FileMode();
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    ByteRole role = mode.Role(bytes[i]);
    if (role == kEndByte) {
      ended = 1;
      break;
    }
    if (role != kAbsentByte) bytes[kept++] = bytes[i];
  }
  return kept;
}

// The size of the block after one of the given size.
size_t NextBlock(size_t block) { return block < kTextBlockLimit ? 2 * block : block; }

// A stream's start on an open handle (or a failed open, below 0): the
// state cleared and a buffer of kTextBlockLimit bytes. Returns the handle,
// or kNoHandle with the state bad when there is none or no memory for the
// buffer (the handle is closed then).
int TakeHandle(int handle, StreamState& state, unsigned char*& buffer) {
  state.Clear();
  if (handle < 0) {
    state.SetBad(PlatformLastError());
    return kNoHandle;
  }
  buffer = new (std::nothrow) unsigned char[kTextBlockLimit];
  if (buffer == nullptr) {
    PlatformClose(handle);
    state.bad = 1;
    return kNoHandle;
  }
  return handle;
}

}  // namespace

namespace {

// Hands bytes to the system in DOS text mode, a piece at a time through
// write(context, piece, count).
template <typename WritePiece>
int WriteInTextMode(const unsigned char* bytes, size_t count, WritePiece write) {
  // Each line feed is written as the text mode writes it; each full piece
  // is one system call.
  const TextMode& mode = FileMode();
  unsigned char out[kTextModePieceSize];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used + mode.LineFeedLength() > sizeof out) {
      if (!write(out, used)) return 0;
      used = 0;
    }
    if (mode.Role(bytes[i]) == kLineFeedByte) {
      std::memcpy(out + used, mode.LineFeedText(), mode.LineFeedLength());
      used += mode.LineFeedLength();
    } else {
      out[used++] = bytes[i];
    }
  }
  if (used > 0 && !write(out, used)) return 0;
  return 1;
}

}  // namespace

int WriteTextMode(int handle, const unsigned char* bytes, size_t count) {
  return WriteInTextMode(bytes, count, [handle](const unsigned char* piece, size_t n) {
    return PlatformWriteAll(handle, piece, n);
  });
}

TextInFile::TextInFile()
    : handle_(kNoHandle),
      ended_(0),
      readError_(0),
      pos_(0),
      len_(0),
      block_(kTextBlockSize),
      left_(UINT64_MAX),
      buffer_(nullptr) {}

TextInFile::~TextInFile() { Close(); }

void TextInFile::Open(const char* name) { OpenHandle(PlatformOpenRead(name)); }

void TextInFile::OpenStandardInput() { OpenHandle(PlatformDuplicate(kStdInHandle)); }

void TextInFile::OpenRegular(const char* name, uint64_t limit) {
  OpenHandle(PlatformOpenRegularRead(name));
  left_ = limit;
}

void TextInFile::OpenHandle(int handle) {
  Close();
  left_ = UINT64_MAX;
  handle_ = TakeHandle(handle, state_, buffer_);
  start_ = handle_ != kNoHandle && PlatformIsRegularFile(handle_) ? PlatformPosition(handle_) : 0;
  if (handle_ != kNoHandle) PlatformWidenPipe(handle_);
}

void TextInFile::Close() {
  if (handle_ != kNoHandle) PlatformClose(handle_);
  handle_ = kNoHandle;
  ended_ = 0;
  readError_ = 0;
  pos_ = len_ = 0;
  block_ = kTextBlockSize;
  delete[] buffer_;
  buffer_ = nullptr;
}

int16_t TextInFile::IsSameFile(const char* name) const {
  return handle_ != kNoHandle && PlatformIsSameFile(handle_, name) ? 1 : 0;
}

long TextInFile::ReadLimited(unsigned char* buffer, size_t size) {
  long got = PlatformRead(handle_, buffer, left_ < size ? static_cast<size_t>(left_) : size);
  if (got > 0) left_ -= static_cast<uint64_t>(got);
  return got;
}

int TextInFile::Fill() {
  while (pos_ == len_) {
    if (ended_ || handle_ == kNoHandle) {
      if (readError_) state_.SetBad(readError_ > 0 ? readError_ : 0);
      return 0;
    }
    long got = ReadLimited(buffer_, block_);
    block_ = NextBlock(block_);
    if (got <= 0) {
      ended_ = 1;
      // The code of the failed read, or -1 when the system gave none.
      if (got < 0) readError_ = PlatformLastError() != 0 ? PlatformLastError() : -1;
      continue;
    }
    // The first Ctrl-Z ends the input for good; every CR before it is
    // dropped, in place.
    len_ = KeepDelivered(buffer_, static_cast<size_t>(got), ended_);
    pos_ = 0;
  }
  return 1;
}

const unsigned char* TextInFile::Buffered(size_t& count) {
  count = 0;
  if (state_.AnySet() || !Fill()) return buffer_;
  count = len_ - pos_;
  return buffer_ + pos_;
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

TextOutFile::TextOutFile()
    : handle_(kNoHandle), len_(0), block_(kTextBlockSize), buffer_(nullptr) {}

TextOutFile::~TextOutFile() { Close(); }

void TextOutFile::Open(const char* name) { Adopt(PlatformCreate(name)); }

void TextOutFile::Adopt(int handle) {
  Close();
  comparing_ = false;
  handle_ = TakeHandle(handle, state_, buffer_);
}

void TextOutFile::FlushBuffer() {
  if (len_ == 0) return;
  // Once a write has failed nothing more is handed over: a later success
  // would leave a hole in the file instead of a short one.
  if (!state_.bad && handle_ == kNoHandle) {
    state_.SetBad(0);
  } else if (!state_.bad && !WriteLines(buffer_, len_)) {
    state_.SetBad(PlatformLastError());
  }
  len_ = 0;
  block_ = NextBlock(block_);
}


void TextOutFile::Put(unsigned char c) {
  if (buffer_ == nullptr) {
    state_.bad = 1;
    return;
  }
  if (len_ == block_) FlushBuffer();
  buffer_[len_++] = c;
}


void TextOutFile::Write(const char* text) {
  if (Fails()) return;
  for (const char* p = text; *p != '\0'; ++p) Put(static_cast<unsigned char>(*p));
}

void TextOutFile::WriteRaw(const unsigned char* bytes, size_t count) {
  FlushBuffer();
  if (state_.bad || count == 0) return;
  if (handle_ == kNoHandle) {
    state_.SetBad(0);
  } else if (!WriteAll(bytes, count)) {
    state_.SetBad(PlatformLastError());
  }
}

long TextInFile::ReadRaw(unsigned char* buffer, size_t size) {
  if (state_.AnySet() || handle_ == kNoHandle) return -1;
  long got = ReadLimited(buffer, size);
  if (got == 0) state_.atEnd = 1;
  if (got < 0) state_.SetBad(PlatformLastError());
  return got;
}

long TextInFile::ReadRawReady(unsigned char* buffer, size_t size) {
  long got = ReadRaw(buffer, size);
  while (got > 0 && static_cast<size_t>(got) < size && PlatformInputWaiting(handle_)) {
    long more = ReadRaw(buffer + got, size - static_cast<size_t>(got));
    if (more <= 0) break;  // the state tells the next read what this one met
    got += more;
  }
  return got;
}

uint64_t TextInFile::SizeLeft() const {
  if (!ReadsAtOffsets()) return 0;
  uint64_t size = PlatformFileSize(handle_);
  return size > start_ ? size - start_ : 0;
}

bool TextInFile::ReadsAtOffsets() const {
  return handle_ != kNoHandle && PlatformIsRegularFile(handle_);
}

long TextInFile::ReadRawAt(unsigned char* buffer, size_t size, uint64_t offset) const {
  return PlatformReadAt(handle_, buffer, size, start_ + offset);
}

void TextInFile::NoteRawEnd(long got, int error) {
  if (got == 0) state_.atEnd = 1;
  if (got < 0) state_.SetBad(error);
}

void TextOutFile::CompareWith(int handle) {
  comparing_ = true;
  compareHandle_ = handle;
  compared_ = 0;
  differs_ = false;
  sameLength_ = false;
}

void TextOutFile::Compare(const unsigned char* bytes, size_t count) {
  unsigned char theirs[4096];
  while (count > 0 && !differs_) {
    size_t want = count < sizeof theirs ? count : sizeof theirs;
    long got = PlatformReadAt(compareHandle_, theirs, want, compared_);
    if (got <= 0 || std::memcmp(theirs, bytes, static_cast<size_t>(got)) != 0) {
      differs_ = true;
      return;
    }
    bytes += got;
    count -= static_cast<size_t>(got);
    compared_ += static_cast<uint64_t>(got);
  }
}

int TextOutFile::WriteAll(const unsigned char* bytes, size_t count) {
  if (comparing_) Compare(bytes, count);
  return PlatformWriteAll(handle_, bytes, count);
}

int TextOutFile::WriteLines(const unsigned char* bytes, size_t count) {
  return WriteInTextMode(bytes, count, [this](const unsigned char* piece, size_t n) {
    return WriteAll(piece, n);
  });
}

int TextOutFile::Close() {
  if (handle_ != kNoHandle && comparing_) {
    FlushBuffer();
    sameLength_ = !differs_ && PlatformFileSize(compareHandle_) == compared_;
  }
  if (handle_ != kNoHandle) {
    FlushBuffer();
    if (!PlatformClose(handle_)) state_.SetBad(PlatformLastError());
    handle_ = kNoHandle;
  }
  len_ = 0;
  block_ = kTextBlockSize;
  delete[] buffer_;
  buffer_ = nullptr;
  return state_.bad ? 0 : 1;
}
