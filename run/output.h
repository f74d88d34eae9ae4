// The output of a run, from its opening to its end: standard output, a
// device written directly, or a regular file written whole to a new file
// and only then put in place of the old one, so that no failed or ended
// run leaves an output cut short. Open, write through File(), Close, then
// Commit (put in place) or Discard (nothing of the run left behind).
#ifndef JIKAEN_RUN_OUTPUT_H_
#define JIKAEN_RUN_OUTPUT_H_

#include <cstdint>

#include "textio/textfile.h"

// "ファイルがオープンできません。--> "
extern const char kCannotOpen[];
// "入力と同じファイルには出力できません。--> "
extern const char kOutputIsInput[];
// "ファイルに書き込めません。--> "
extern const char kCannotWrite[];
// "処理を中止しました。\n"
extern const char kAborted[];

// Writes "<text><name>\n" on standard error, or "<text><name> (<reason>)\n"
// with the system's reason for the error code when it is not 0.
void ReportName(const char* text, const char* name, int error = 0);

class Output {
 public:
  Output() = default;
  // Closes the file and discards what no Commit put in place.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes to standard output, through a handle of its own so that closing
  // the output leaves handle 1 open. Returns 1, or 0 after it has written
  // "標準出力に書き込めません。" on standard error.
  int OpenStandardOutput();

  // Opens the output for `name` (kept, not copied: it must live as long as
  // this object); `existed` tells whether something of the name existed
  // when the question was settled. A regular file is written to a new file
  // beside it, put in place by Commit: an existing one keeps its permission
  // bits, owner, group, ACL and extended attributes; and a free name (or
  // where a link that leads nowhere leads) is reserved by an empty file
  // created exclusively, written in place when no new file can be made
  // beside it. When no new file beside an existing output can be made, or
  // it cannot take the old one's attributes, the text goes to a new file in
  // the temporary folder, copied over the output by Commit (so the output
  // keeps its very file); when none can be made there either, the output is
  // refused untouched. Anything else (a device, a FIFO) is written
  // directly. Refuses, on the opened file, an output that is the file
  // `inputHandle` reads. Returns 1 when File() is open; 0 after it has
  // written why not on standard error.
  int Open(const char* name, int16_t existed, int inputHandle);

  // Opens the output in place of the input file of `name` (kept, as by
  // Open), the regular file open on `inputHandle`: opened for writing first
  // (a file the user may not write is refused), then replaced as Open
  // replaces an existing output (a new file beside it that takes its
  // permission bits, owner, group, ACL and attributes, or else the
  // temporary folder's), never asking. Every byte written is compared with
  // the input's, so that Commit can leave a text that stayed as it was
  // untouched. Returns 1 when File() is open; 0 after it has written why not
  // on standard error.
  int OpenInPlace(const char* name, int inputHandle);

  // The stream the output is written through.
  TextOutFile& File() { return file_; }

  // Writes out and releases the file. Returns 1 when every write and the
  // close succeeded (or none was open), 0 otherwise.
  int Close();

  // Puts the closed output in place; in place of the input (OpenInPlace), a
  // text equal to it is not put in place but discarded, which leaves the
  // file untouched, time stamps included, and sets Unchanged(). Returns 1;
  // or 0 after it has written
  // why not (the free name was taken by another meanwhile, or the system
  // refused the rename), with nothing of the run left behind. A text in the
  // temporary folder is copied over the output; when that copy fails, the
  // message names the temporary file, which is kept.
  // REQUIRES: Close() was called.
  int Commit();

  // Removes the new file and the reservation, leaving an existing output as
  // it was. Nothing is written. REQUIRES: Close() was called.
  void Discard();

  // Commit found the text written in place of the input equal to it.
  bool Unchanged() const { return unchanged_; }

 private:
  // Replaces the existing regular file open for writing on `handle` (taken
  // over): through a new file beside it, or else the temporary folder's.
  // Returns 1 when File() is open; 0 after it has written why not.
  int Replace(int handle);
  // Copies the text from the temporary folder over the output.
  int CopyOver();

  TextOutFile file_;
  const char* name_ = nullptr;
  // While the text goes to the temporary folder: the output, opened for
  // writing and not yet changed, and the temporary file's name (owned).
  int inPlace_ = -1;  // kNoHandle when none
  char* spoolName_ = nullptr;
  bool unchanged_ = false;
};

#endif  // JIKAEN_RUN_OUTPUT_H_
