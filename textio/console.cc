#include "textio/console.h"

#include <cstring>

#include "textio/platform.h"

ConsoleOut StdOut(kStdOutHandle, IsCharDevice(kStdOutHandle), nullptr);
ConsoleOut StdErr(kStdErrHandle, true, &StdOut);

ConsoleOut::ConsoleOut(int handle, bool flushEachWrite, ConsoleOut* tied)
    : handle_(handle), flushEachWrite_(flushEachWrite), tied_(tied), len_(0) {}

ConsoleOut::~ConsoleOut() { Flush(); }

void ConsoleOut::Append(const char* bytes, size_t count) {
  if (Fails()) return;
  if (tied_ != nullptr) tied_->Flush();
  while (count > 0) {
    if (len_ == sizeof buffer_) Flush();
    size_t room = sizeof buffer_ - len_;
    size_t take = count < room ? count : room;
    std::memcpy(buffer_ + len_, bytes, take);
    len_ += take;
    bytes += take;
    count -= take;
  }
  if (flushEachWrite_) Flush();
}

void ConsoleOut::Write(const char* text) { Append(text, std::strlen(text)); }

void ConsoleOut::WriteName(const char* name) { Append(name, std::strlen(name)); }

void ConsoleOut::WriteNumber(uint32_t value) {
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
  if (!state_.bad && !WriteTextMode(handle_, buffer_, len_)) state_.bad = 1;
  len_ = 0;
}
