// The two console streams. StdOut (handle 1) carries the usage text, the
// table listing and the per-change reports; StdErr (handle 2) carries the
// progress and completion texts, every error message and the yes/no
// question. StdErr flushes StdOut before each of its writes and itself after
// each, so the texts reach the system in the order the program wrote them.
// Both exist before main() runs and flush what is left at program end.
// The program's own texts are Shift-JIS; a stream that writes UTF-8 (see
// console_encoding.h) converts them and ends its lines with LF, one that
// writes Shift-JIS writes their bytes as they are and every LF as CR LF.
// File names and arguments are never converted.
#ifndef JIKAEN_TEXTIO_CONSOLE_H_
#define JIKAEN_TEXTIO_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/console_encoding.h"
#include "textio/textfile.h"

// A stream holds a buffer of kTextBlockLimit bytes: it lives in static
// storage or on the heap, never on a stack.
class ConsoleOut {
 public:
  // A stream on an already open handle. When flushEachWrite is true every
  // write is handed to the system before it returns. A tied stream, when
  // given, is flushed before every write of this one. The encoding is
  // chosen for the handle (ChooseConsoleEncoding) before the first byte is
  // written, and stays the same to the end of the run.
  ConsoleOut(int handle, bool flushEachWrite, ConsoleOut* tied);
  ~ConsoleOut();  // flushes
  ConsoleOut(const ConsoleOut&) = delete;
  ConsoleOut& operator=(const ConsoleOut&) = delete;

  // Appends a NUL-terminated text of the program's own (Shift-JIS), as
  // UTF-8 when the stream writes UTF-8; does nothing while Fails(). Each text
  // is converted on its own: a lead byte at its end shows as U+FFFD.
  void Write(const char* text);

  // Appends a text that the system gave the program (a file name, a
  // command-line argument); such texts are written exactly as they are.
  void WriteName(const char* name);

  // Appends " (reason)" with the system's reason for the error code (see
  // PlatformErrorText), written as the system gave it; nothing for 0.
  void WriteReason(int code);

  // Appends the value as decimal digits: no sign, no leading zeros or
  // blanks, no separators.
  void WriteNumber(uint32_t value);

  // The encoding the stream writes the program's texts in: Shift-JIS or
  // UTF-8. Chooses it first, as the first write would.
  Encoding WritesIn();
  bool WritesUtf8() { return WritesIn() == Encoding::kUtf8; }
  // Whether the stream ends its lines with CR LF (Shift-JIS) rather than
  // LF alone (UTF-8).
  bool EndsLinesInCrLf() { return WritesIn() == Encoding::kShiftJis; }

  // Writes bytes already in the very form the stream hands to the system
  // (made for its encoding, every line ending as EndsLinesInCrLf says),
  // after what it holds, with no conversion and no text-mode rule; the
  // tied stream is flushed first. Does nothing while Fails().
  void WriteFinal(const char* bytes, size_t count);

  // Hands the buffered bytes to the system, every LF as CR LF when the
  // stream writes Shift-JIS. Sets `bad` when the system does not take them
  // all.
  void Flush();

  // Fixes the encoding in place of the automatic choice (for tests; the
  // program itself never changes a stream's choice).
  void SetEncoding(Encoding encoding) {
    encoding_ = encoding;
    encodingChosen_ = true;
  }

  bool Fails() const { return state_.Fails(); }
  const StreamState& State() const { return state_; }

 private:
  // Every write is BeginWrite (flushes the tied stream), then Store of its
  // bytes (Append: as they are; AppendUtf8: converted), then EndWrite
  // (flushes this stream when it flushes after every write).
  void Append(const char* bytes, size_t count);
  void AppendUtf8(const char* text, size_t count);
  void BeginWrite();
  void Choose() {
    if (!encodingChosen_) SetEncoding(ChooseConsoleEncoding(handle_));
  }
  void Store(const char* bytes, size_t count);
  void EndWrite();

  int handle_;
  bool flushEachWrite_;
  ConsoleOut* tied_;
  Encoding encoding_;
  bool encodingChosen_;
  StreamState state_;
  size_t len_;
  unsigned char buffer_[kTextBlockLimit];
};

extern ConsoleOut StdOut;
extern ConsoleOut StdErr;

#endif  // JIKAEN_TEXTIO_CONSOLE_H_
