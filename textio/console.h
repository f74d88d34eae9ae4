// The two console streams. StdOut (handle 1) carries the usage text, the
// table listing and the per-change reports; StdErr (handle 2) carries the
// progress and completion texts, every error message and the yes/no
// question. StdErr flushes StdOut before each of its writes and itself after
// each, so the texts reach the system in the order the program wrote them.
// Both exist before main() runs and flush what is left at program end.
#ifndef JIKAEN_TEXTIO_CONSOLE_H_
#define JIKAEN_TEXTIO_CONSOLE_H_

#include <cstddef>
#include <cstdint>

#include "textio/textfile.h"

class ConsoleOut {
 public:
  // A stream on an already open handle. When flushEachWrite is true every
  // write is handed to the system before it returns. A tied stream, when
  // given, is flushed before every write of this one.
  ConsoleOut(int handle, bool flushEachWrite, ConsoleOut* tied);
  ~ConsoleOut();  // flushes
  ConsoleOut(const ConsoleOut&) = delete;
  ConsoleOut& operator=(const ConsoleOut&) = delete;

  // Appends a NUL-terminated text of the program's own (Shift-JIS); does
  // nothing while Fails().
  void Write(const char* text);

  // Appends a text that the system gave the program (a file name, a
  // command-line argument); such texts are written exactly as they are.
  void WriteName(const char* name);

  // Appends the value as decimal digits: no sign, no leading zeros or
  // blanks, no separators.
  void WriteNumber(uint32_t value);

  // Hands the buffered bytes to the system, every LF as CR LF. Sets `bad`
  // when the system does not take them all.
  void Flush();

  bool Fails() const { return state_.Fails(); }
  const StreamState& State() const { return state_; }

 private:
  void Append(const char* bytes, size_t count);

  int handle_;
  bool flushEachWrite_;
  ConsoleOut* tied_;
  StreamState state_;
  size_t len_;
  unsigned char buffer_[kTextBlockSize];
};

extern ConsoleOut StdOut;
extern ConsoleOut StdErr;

#endif  // JIKAEN_TEXTIO_CONSOLE_H_
