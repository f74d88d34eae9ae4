#include "textio/console.h"

#include <cstring>

#include "base/platform.h"
#include "base/textmode.h"
#include "charset/transcode.h"

ConsoleOut StdOut(kStdOutHandle, IsCharDevice(kStdOutHandle), nullptr);
// Defined after StdOut, so it is destroyed first and its tied pointer stays valid.
ConsoleOut StdErr(kStdErrHandle, true, &StdOut);

ConsoleOut::ConsoleOut(int handle, bool flushEachWrite, ConsoleOut* tied)
    : handle_(handle),
      flushEachWrite_(flushEachWrite),
      tied_(tied),
      encoding_(Encoding::kShiftJis),
      encodingChosen_(false),
      len_(0) {}

ConsoleOut::~ConsoleOut() { Flush(); }

void ConsoleOut::BeginWrite() {
  Choose();
  if (tied_ != nullptr) tied_->Flush();
}

void ConsoleOut::EndWrite() {
  if (flushEachWrite_) Flush();
}

void ConsoleOut::Store(const char* bytes, size_t count) {
  while (count > 0) {
    // Flush empties the buffer even when writing fails, so the loop always advances.
    if (len_ == sizeof buffer_) Flush();
    size_t room = sizeof buffer_ - len_;
    size_t take = count < room ? count : room;
    std::memcpy(buffer_ + len_, bytes, take);
    len_ += take;
    bytes += take;
    count -= take;
  }
}

void ConsoleOut::Append(const char* bytes, size_t count) {
  if (Fails()) return;
  BeginWrite();
  Store(bytes, count);
  EndWrite();
}

// Converts straight into the buffer, flushing it whenever fewer bytes are
// left than the longest character needs.
void ConsoleOut::AppendUtf8(const char* text, size_t count) {
  if (Fails()) return;
  BeginWrite();
  Transcoder converter(Encoding::kShiftJis, Encoding::kUtf8, text, count);
  for (;;) {
    if (sizeof buffer_ - len_ < static_cast<size_t>(kMaxCharBytes)) Flush();
    size_t got = converter.Next(reinterpret_cast<char*>(buffer_ + len_), sizeof buffer_ - len_);
    if (got == 0) break;
    len_ += got;
  }
  EndWrite();
}

void ConsoleOut::Write(const char* text) {
  Choose();
  if (encoding_ == Encoding::kUtf8) {
    AppendUtf8(text, std::strlen(text));
  } else {
    Append(text, std::strlen(text));
  }
}

void ConsoleOut::WriteFinal(const char* bytes, size_t count) {
  if (Fails() || count == 0) return;
  BeginWrite();
  Flush();
  if (!state_.bad && !PlatformWriteAll(handle_, bytes, count)) state_.SetBad(PlatformLastError());
}

Encoding ConsoleOut::WritesIn() {
  Choose();
  return encoding_;
}

void ConsoleOut::WriteName(const char* name) { Append(name, std::strlen(name)); }

void ConsoleOut::WriteReason(int code) {
  if (code == 0) return;
  char reason[512];
  PlatformErrorText(code, reason, sizeof reason);
  if (reason[0] == '\0') return;
  Append(" (", 2);
  Append(reason, std::strlen(reason));
  Append(")", 1);
}

void ConsoleOut::WriteNumber(uint32_t value) {
  // The largest value, 4294967295, has 10 digits. Filling runs backwards: 305 stores 5, 0, 3, and
  // 0 still yields one digit.
  char digits[11];
  size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Append(digits + start, sizeof digits - start);
}

void ConsoleOut::Flush() {
  if (len_ == 0) return;
  Choose();
  if (!state_.bad) {
    int written = encoding_ == Encoding::kShiftJis ? WriteTextMode(handle_, buffer_, len_)
                                                   : PlatformWriteAll(handle_, buffer_, len_);
    if (!written) state_.SetBad(PlatformLastError());
  }
  len_ = 0;
}
