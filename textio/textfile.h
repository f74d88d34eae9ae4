// Text-mode file streams. Files hold lines ending in CR LF and may end at a
// Ctrl-Z mark; in memory a line ends with a single LF. TextInFile drops every
// CR and stops at the first Ctrl-Z; TextOutFile writes every LF as CR LF.
// Bytes are carried as they are otherwise: Shift-JIS passes untouched, since
// LF, CR and Ctrl-Z are never the second byte of a double-byte character.
#ifndef JIKAEN_TEXTIO_TEXTFILE_H_
#define JIKAEN_TEXTIO_TEXTFILE_H_

#include <cstddef>
#include <cstdint>

// Bytes taken from or handed to the system at a time. A file stream starts
// with blocks of kTextBlockSize, so that a small file costs a small block
// and a failing read or write is met as early as ever; each later block is
// twice the one before, up to kTextBlockLimit, so that on a large file the
// system calls cost little beside the work on the bytes. The console
// streams buffer up to kTextBlockLimit bytes.
constexpr size_t kTextBlockSize = 512;
constexpr size_t kTextBlockLimit = 256 * 1024;

// WriteTextMode hands the bytes over in pieces of this size at most, made
// on the stack.
constexpr size_t kTextModePieceSize = 32 * 1024;

// The three state flags that every stream keeps. atEnd: a read met the end
// of the input. failed: a read found nothing to deliver. bad: the file could
// not be opened, or the system did not complete a read or a write.
struct StreamState {
  int16_t atEnd = 0;
  int16_t failed = 0;
  int16_t bad = 0;
  // The system's error code (PlatformLastError) of the failure that first
  // set `bad`, 0 when the system gave none (or no memory was the cause).
  int error = 0;

  bool Fails() const { return failed != 0 || bad != 0; }
  bool AnySet() const { return atEnd != 0 || failed != 0 || bad != 0; }
  void Clear() {
    atEnd = failed = bad = 0;
    error = 0;
  }
  // Sets `bad` after a failed system call, keeping the first error's code.
  void SetBad(int code) {
    if (!bad) error = code;
    bad = 1;
  }
};

// An input text file. Every read operation first checks the flags: once any
// flag is set it sets `failed` and takes nothing; only Open clears them.
class TextInFile {
 public:
  TextInFile();
  ~TextInFile();
  TextInFile(const TextInFile&) = delete;
  TextInFile& operator=(const TextInFile&) = delete;

  // Opens an existing file for reading and allocates the stream's buffers
  // (on the heap, about 768 KiB; Close releases them). Success clears all
  // flags; failure (missing, unreadable, a directory, or no memory for the
  // buffers) sets `bad` only and leaves no file open. Closes a file that was
  // open before.
  void Open(const char* name);

  // The same for standard input, whatever it is (a pipe, a terminal, a
  // file), through a handle of its own: Close leaves handle 0 open. Sets
  // `bad` when handle 0 is not open.
  void OpenStandardInput();

  // The same for a file that must be a regular file, such as a settings
  // file: a FIFO or a device is not opened (sets `bad`), neither the open
  // nor a read ever waits (a read that would wait is a read error), and the
  // input ends after its first `limit` bytes as stored.
  void OpenRegular(const char* name, uint64_t limit);

  // Takes the next byte into c. At the end of the input stores 0xFF in c and
  // sets `atEnd` and `failed`. On a read error stores 0xFF and sets `bad`
  // and `failed`. When a flag was already set, c is left untouched.
  void Get(unsigned char& c);

  // Takes the next byte and returns it as 0..255 (0xFF is 255). Returns -1
  // at the end of the input, setting `atEnd` only (`bad` too on a read
  // error).
  int16_t GetByte();

  // Returns the next byte as 0..255 without taking it, or -1 at the end of
  // the input without setting any flag (`bad` on a read error).
  int16_t PeekByte();

  // Stores bytes into buffer until size-1 are stored, the delimiter is taken
  // (consumed, not stored) or the input ends; always NUL-terminates. After
  // size-1 bytes the rest stays unread and no flag is set. At the end of the
  // input sets `atEnd`, and `failed` when nothing was stored.
  // REQUIRES: size >= 1.
  void GetLine(char* buffer, uint16_t size, char delimiter);

  // Takes and discards bytes until count bytes are gone or the delimiter is
  // taken (it counts among them). At the end of the input sets `atEnd`.
  void SkipLine(uint16_t count, char delimiter);

  // Bulk access for a reader that handles many bytes at once. Returns the
  // bytes that the next reads would deliver, as far as they are buffered,
  // refilling an empty buffer first; count is 0 at the end of the input,
  // after a read error and while a flag is set. Sets no flag but `bad` (on
  // a read error); the next Get then sets `failed` as it would have.
  const unsigned char* Buffered(size_t& count);

  // Takes the first count of the bytes that Buffered returned.
  // REQUIRES: count <= that count, with no read in between.
  void Take(size_t count) { pos_ += count; }

  // Reads up to size of the file's next bytes as they are stored, before
  // the text-mode rules, into buffer. Returns the count read; 0 at the end
  // of the file, setting `atEnd`; -1 on a read error, setting `bad`; -1 too
  // while a flag is set. REQUIRES: no text-mode read on this stream.
  long ReadRaw(unsigned char* buffer, size_t size);

  // Whether the file can be read at any offset (it is a regular file).
  bool ReadsAtOffsets() const;

  // The bytes of a regular file from where it stood when it was opened to
  // its end, as the system tells its size now; 0 when that is not known
  // (any other kind of file) or nothing is left.
  uint64_t SizeLeft() const;

  // Like ReadRaw, but on a pipe reads on while its writer has more bytes
  // ready, so that a fast writer fills the buffer and a slow one is not
  // waited for beyond the first read.
  long ReadRawReady(unsigned char* buffer, size_t size);

  // Reads up to size bytes at the offset from where the stream stood when
  // it was opened (a file given as standard input may have been read in
  // part before: the text starts there), as they are stored, without
  // moving the stream's position and touching no state, so that threads
  // can read parts of one file side by side.
  // Returns the count read, 0 at the end, -1 on an error; the caller hands
  // what the reads met to NoteRawEnd. REQUIRES: ReadsAtOffsets().
  long ReadRawAt(unsigned char* buffer, size_t size, uint64_t offset) const;

  // Records what a read met as ReadRaw would: the end of the file (got 0)
  // or a read error (got below 0), whose system error code, taken on the
  // thread that read, is error (0 for none known).
  void NoteRawEnd(long got, int error = 0);

  // Releases the file and the buffers; the destructor does the same.
  void Close();

  // 1 when a file is open and name designates that very file (the same
  // name, another spelling, a hard link or a symbolic link), else 0.
  int16_t IsSameFile(const char* name) const;

  // The handle of the open file, or kNoHandle: for questions about the
  // file itself (is it the one another handle writes to?).
  int Handle() const { return handle_; }

  bool Fails() const { return state_.Fails(); }
  const StreamState& State() const { return state_; }

 private:
  // Opens with the handle that the platform gave (kNoHandle for none).
  void OpenHandle(int handle);

  // Reads up to size bytes, as far as the limit lets them through (none
  // once it is reached: the end of the input). As PlatformRead.
  long ReadLimited(unsigned char* buffer, size_t size);

  // Makes at least one byte available; returns 0 at the end of the input or
  // on a read error (setting `bad`). Sets no other flag.
  int Fill();

  int handle_;
  uint64_t start_ = 0;  // where a regular file stood when it was opened
  StreamState state_;
  int ended_;  // the file is exhausted or its Ctrl-Z mark was met
  int readError_;  // the last read failed: its system error code, or -1
  size_t pos_;     // buffer_[pos_, len_): bytes to deliver
  size_t len_;
  size_t block_;  // the size of the next read
  uint64_t left_;  // the bytes that may still be read from the file
  // Allocated at Open; nullptr while no file is open. The bytes are read
  // into it and the text-mode rules applied there.
  unsigned char* buffer_;
};

// An output text file. Bytes are collected in a buffer and handed to the
// system, every LF as CR LF, when the buffer is full, and on Close.
class TextOutFile {
 public:
  TextOutFile();
  ~TextOutFile();
  TextOutFile(const TextOutFile&) = delete;
  TextOutFile& operator=(const TextOutFile&) = delete;

  // Allocates the stream's buffer (on the heap, 256 KiB; Close releases
  // it), then creates the file, or empties an existing one, for writing.
  // Success clears all flags; failure sets `bad` only (when there is no
  // memory for the buffer, no file is created). Closes a file open before.
  void Open(const char* name);

  // Writes to a handle that is open for writing already (it is released
  // by Close); kNoHandle sets `bad` only. Closes a file open before.
  void Adopt(int handle);

  // Appends one byte, whatever the state. Sets `bad` when the full buffer
  // has to be handed to the system and the system does not take it all,
  // and when the stream has no buffer (it was not opened since it was
  // closed, or its buffer could not be had): the byte is then dropped.
  void Put(unsigned char c);

  // Appends the bytes of a NUL-terminated text; does nothing while Fails().
  void Write(const char* text);

  // Writes bytes exactly as they are, with no text-mode rule: they already
  // have the form the file takes. Does nothing once a write has failed;
  // sets `bad` when the system does not take them all.
  void WriteRaw(const unsigned char* bytes, size_t count);

  // Writes out the buffer and releases the file and the buffer. Returns 1
  // when every write
  // since Open and the close itself succeeded, 0 when any failed (the first
  // error stays in `bad`). Returns 1 when no file is open and none failed.
  // The destructor closes too, ignoring the result.
  int Close();

  // From now on compares every byte handed to the system with the byte at
  // the same offset of the regular file open on `handle` (which the stream
  // reads but does not own), so that SameAsCompared can tell after Close
  // whether the file written equals that file.
  void CompareWith(int handle);

  // After Close: 1 when CompareWith was called and every byte written,
  // from the first, equals that file's, and the file has no more bytes.
  int SameAsCompared() const { return comparing_ && !differs_ && sameLength_; }

  bool Fails() const { return state_.Fails(); }
  const StreamState& State() const { return state_; }

 private:
  void FlushBuffer();
  // Compares bytes on their way to the file (see CompareWith).
  void Compare(const unsigned char* bytes, size_t count);
  // Hands bytes to the system as they are, comparing them first.
  int WriteAll(const unsigned char* bytes, size_t count);
  int WriteLines(const unsigned char* bytes, size_t count);

  int handle_;
  StreamState state_;
  size_t len_;
  size_t block_;  // the buffer is full at this many bytes
  unsigned char* buffer_;  // kTextBlockLimit bytes on the heap, from Open to Close
  bool comparing_ = false;  // CompareWith was called
  int compareHandle_ = 0;
  uint64_t compared_ = 0;  // bytes compared so far
  bool differs_ = false;
  bool sameLength_ = false;  // set by Close: the file had compared_ bytes
};

// Hands bytes to the system in DOS text mode: every LF becomes CR LF, every
// other byte is written as it is, a piece of at most kTextModePieceSize
// bytes at a time. Returns 1 when the system took all.
int WriteTextMode(int handle, const unsigned char* bytes, size_t count);

#endif  // JIKAEN_TEXTIO_TEXTFILE_H_
