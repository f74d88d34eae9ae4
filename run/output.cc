#include "run/output.h"

#include <new>

#include "base/platform.h"
#include "run/jikaen.h"
#include "textio/console.h"

const char kCannotOpen[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
    "\xf1\x81" "B--> ";
const char kOutputIsInput[] =
    "\x93\xfc\x97\xcd\x82\xc6\x93\xaf\x82\xb6\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x82\xcd\x8fo\x97\xcd"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81" "B--> ";
const char kCannotWrite[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
const char kAborted[] = "\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";

namespace {

// "変換した内容はこのファイルに残してあります。--> "
const char kTextKeptIn[] =
    "\x95\xcf\x8a\xb7\x82\xb5\x82\xbd\x93\xe0\x97" "e\x82\xcd\x82\xb1\x82\xcc\x83t\x83@\x83" "C\x83\x8b"
    "\x82\xc9\x8e" "c\x82\xb5\x82\xc4\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B--> ";

// "が既に存在します。\n"
const char kNowExists[] =
    "\x82\xaa\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81" "B\n";

// "<name>が既に存在します。\n処理を中止しました。\n" on standard error: a file
// took the output's name after the run found it free.
void ReportNowExists(const char* name) {
  StdErr.WriteName(name);
  StdErr.Write(kNowExists);
  StdErr.Write(kAborted);
}

}  // namespace

void ReportName(const char* text, const char* name, int error) {
  StdErr.Write(text);
  StdErr.WriteName(name);
  StdErr.WriteReason(error);
  StdErr.Write("\n");
}

Output::~Output() {
  file_.Close();
  // An output that no pass put in place leaves nothing behind.
  Discard();
  delete[] spoolName_;
}

int Output::OpenStandardOutput() {
  file_.Adopt(PlatformDuplicate(kStdOutHandle));
  if (!file_.Fails()) return 1;
  ReportCannotWriteStdOut(file_.State().error);
  return 0;
}

int Output::Open(const char* name, int16_t existed, int inputHandle) {
  name_ = name;
  int handle = existed ? PlatformOpenExisting(name) : kNameFree;
  // Free, gone since the question, or a link that leads nowhere: reserved
  // (where the link leads), so that a run that fails leaves nothing there.
  if (handle == kNameFree) handle = PlatformReserveName(name);
  int error = handle == kNoHandle ? PlatformLastError() : 0;
  if (handle == kNameTaken) {
    ReportNowExists(name);
    return 0;
  }
  if (handle == kNoHandle) {
    ReportName(kCannotOpen, name, error);
    return 0;
  }
  // Decided on the open files, so that no link made since the names were
  // compared can have the input replaced.
  if (PlatformIsSameOpenFile(handle, inputHandle)) {
    PlatformClose(handle);
    PlatformDiscardOutput();
    ReportName(kOutputIsInput, name);
    return 0;
  }
  if (PlatformIsRegularFile(handle)) {
    if (existed) return Replace(handle);
    int beside = PlatformCreateBeside(name, kNoHandle);
    if (beside != kNoHandle) {
      PlatformClose(handle);
      handle = beside;
    }
  }
  file_.Adopt(handle);
  return 1;
}

int Output::OpenInPlace(const char* name, int inputHandle) {
  name_ = name;
  unchanged_ = false;
  // Opened for writing, so that a file the user may not write is refused.
  int handle = PlatformOpenExisting(name);
  int error = handle == kNoHandle ? PlatformLastError() : 0;
  if (handle >= 0 && !PlatformIsSameOpenFile(handle, inputHandle)) {
    // Another file took the name since the input was opened.
    PlatformClose(handle);
    handle = kNoHandle;
  }
  if (handle < 0) {
    ReportName(kCannotOpen, name, error);
    return 0;
  }
  if (!Replace(handle)) return 0;
  file_.CompareWith(inputHandle);
  return 1;
}

int Output::Replace(int handle) {
  int beside = PlatformCreateBeside(name_, handle);
  if (beside != kNoHandle) {
    PlatformClose(handle);
    file_.Adopt(beside);
    return 1;
  }
  int error = PlatformLastError();
  // The old text stays whole until the new one is: it is written to the
  // temporary folder first.
  int spool = PlatformCreateSpool(&spoolName_);
  if (spool == kNoHandle) {
    PlatformClose(handle);
    ReportName(kCannotOpen, name_, error);
    return 0;
  }
  inPlace_ = handle;
  file_.Adopt(spool);
  return 1;
}

int Output::Close() { return file_.Close(); }

int Output::Commit() {
  if (file_.SameAsCompared()) {
    // Nothing changed: the file keeps its bytes and its time stamps.
    Discard();
    unchanged_ = true;
    return 1;
  }
  if (inPlace_ != kNoHandle) return CopyOver();
  int placed = PlatformPutInPlace();
  if (placed == kPlaceDone) return 1;
  int error = PlatformLastError();
  if (placed == kPlaceTaken) {
    ReportNowExists(name_);
  } else {
    ReportName(kCannotWrite, name_, error);
  }
  return 0;
}

int Output::CopyOver() {
  // From here on the temporary file may hold the only whole text: nothing
  // removes it but a copy that succeeded.
  PlatformKeepSpool();
  constexpr size_t kPiece = 256 * 1024;
  unsigned char* piece = new (std::nothrow) unsigned char[kPiece];
  int from = PlatformOpenRead(spoolName_);
  bool copied = piece != nullptr && from != kNoHandle && PlatformTruncate(inPlace_);
  // The system's reason for the first step that failed.
  int error = piece != nullptr && !copied ? PlatformLastError() : 0;
  while (copied) {
    long got = PlatformRead(from, piece, kPiece);
    if (got <= 0) {
      copied = got == 0;
      if (!copied) error = PlatformLastError();
      break;
    }
    copied = PlatformWriteAll(inPlace_, piece, static_cast<size_t>(got)) != 0;
    if (!copied) error = PlatformLastError();
  }
  delete[] piece;
  if (from != kNoHandle) PlatformClose(from);
  if (!PlatformClose(inPlace_)) {
    if (copied) error = PlatformLastError();
    copied = false;
  }
  inPlace_ = kNoHandle;
  if (copied) {
    PlatformRemove(spoolName_);
    return 1;
  }
  ReportName(kCannotWrite, name_, error);
  ReportName(kTextKeptIn, spoolName_);
  return 0;
}

void Output::Discard() {
  if (inPlace_ != kNoHandle) PlatformClose(inPlace_);
  inPlace_ = kNoHandle;
  PlatformDiscardOutput();
}
