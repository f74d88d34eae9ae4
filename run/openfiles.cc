#include "run/openfiles.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "run/cmdline.h"
#include "run/detect.h"
#include "run/jikaen.h"
#include "run/output.h"
#include "run/readsettings.h"
#include "run/usage.h"
#include "textio/console.h"

namespace {

// "が既に存在します。上書きしますか？"
const char kAlreadyExists[] =
    "\x82\xaa\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81" "B\x8f\xe3\x8f\x91\x82\xab"
    "\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H";
const char kYesNoPrompt[] = "(Y/N)...";
constexpr int kCtrlC = 0x03;
constexpr int kCtrlD = 0x04;

// The extension of a derived output name: the first exchange that is on.
const char* OutputExtension(const Options& options) {
  if (options.toQji) return ".q";
  if (options.toNew) return ".n";
  if (options.exItaiji) return ".i";
  if (options.exUser) return ".u";
  return ".x";
}

// A heap copy of inName whose final component (after its last separator) has
// everything from its last "." replaced by the extension, or the extension
// appended when it has no ".". A "." that starts the component starts no
// extension: .notes gives .notes.q. nullptr when memory is exhausted.
char* DeriveOutputName(const char* inName, const char* extension) {
  const char* slash = PlatformLastSeparator(inName);
  const char* component = slash != nullptr ? slash + 1 : inName;
  const char* dot = component[0] != '\0' ? StrFindLast(component + 1, '.') : nullptr;
  size_t keep = dot != nullptr ? static_cast<size_t>(dot - inName) : std::strlen(inName);
  size_t extensionLength = std::strlen(extension);
  char* name = new (std::nothrow) char[keep + extensionLength + 1];
  if (name == nullptr) return nullptr;
  std::memcpy(name, inName, keep);
  std::memcpy(name + keep, extension, extensionLength + 1);
  return name;
}

bool IsStandardStream(const char* name) { return std::strcmp(name, kStandardStreamName) == 0; }

}  // namespace

int Jikaen::OpenFiles() {
  if (options.inName == nullptr) {
    Usage();
    return 0;
  }
  WarnUnusedNames(options);
  if (IsStandardStream(options.inName)) {
    inFile.OpenStandardInput();
  } else {
    inFile.Open(options.inName);
  }
  if (inFile.Fails()) {
    ReportName(kCannotOpen, options.inName, inFile.State().error);
    status = kExitFileFailed;
    return 0;
  }
  // The banner and the progress text appended to the input would be read
  // back as input. The refusal goes to standard output, unless that is the
  // input too.
  if (PlatformIsRegularFile(kStdErrHandle) &&
      PlatformIsSameOpenFile(kStdErrHandle, inFile.Handle())) {
    if (!PlatformIsSameOpenFile(kStdOutHandle, inFile.Handle())) {
      StdOut.Write(kOutputIsInput);
      StdOut.WriteName(options.inName);
      StdOut.Write("\n");
      StdOut.Flush();
    }
    status = kExitFileFailed;
    return 0;
  }
  // Standard input converted with no output name goes to standard output,
  // as a filter.
  if (options.outName == nullptr && IsStandardStream(options.inName)) options.outName = StrDup(kStandardStreamName);
  if (options.outName != nullptr && IsStandardStream(options.outName)) UseStandardOutput();
  // Reports appended to the input would be read back as input, without end;
  // and output to standard output would be, too.
  if (PlatformIsRegularFile(kStdOutHandle) &&
      PlatformIsSameOpenFile(kStdOutHandle, inFile.Handle())) {
    ReportName(kOutputIsInput, toStdOut ? kStandardStreamName : options.inName);
    status = kExitFileFailed;
    return 0;
  }
  // The answer to the question must never be taken from the input's bytes.
  if (PlatformIsSameOpenFile(kStdInHandle, inFile.Handle())) PlatformKeysFromTerminal();
  if (options.encoding) {
    text = *options.encoding;
  } else if (!DetectEncoding(inFile, options.inName, held, text)) {
    status = kExitFileFailed;
    return 0;
  }
  if (toStdOut) {
    if (!output.OpenStandardOutput()) {
      status = kExitFileFailed;
      return 0;
    }
    PrepareLists(options, text);
    return 1;
  }
  if (options.outName == nullptr) {
    options.outName = DeriveOutputName(options.inName, OutputExtension(options));
    if (options.outName == nullptr) {
      // No memory even for the name: the output cannot be made.
      ReportName(kCannotOpen, options.inName);
      status = kExitFileFailed;
      return 0;
    }
  }
  // Refused before the question; Output::Open asks the opened file again.
  if (inFile.IsSameFile(options.outName)) {
    ReportName(kOutputIsInput, options.outName);
    status = kExitFileFailed;
    return 0;
  }
  int16_t existed = PlatformExists(options.outName) ? 1 : 0;
  // With names left unused, one of them may be replaced unseen: the
  // question is asked even with /y.
  bool answered = options.answerYes && options.fileNameCount <= 2;
  if (existed && !answered && !ConfirmOverwrite(options.outName)) {
    StdErr.Write(kAborted);
    return 0;
  }
  if (!output.Open(options.outName, existed, inFile.Handle())) {
    status = kExitFileFailed;
    return 0;
  }
  PrepareLists(options, text);
  return 1;
}

int Jikaen::OpenInPlace() {
  inFile.OpenRegular(options.inName, UINT64_MAX);
  if (inFile.Fails()) {
    ReportName(kCannotOpen, options.inName, inFile.State().error);
    status = kExitFileFailed;
    return 0;
  }
  // The console's texts must not go into the file being replaced. Of a
  // standard error that is the file, the refusal goes to standard output,
  // unless that is the file too.
  if (PlatformIsSameOpenFile(kStdErrHandle, inFile.Handle())) {
    if (!PlatformIsSameOpenFile(kStdOutHandle, inFile.Handle())) {
      StdOut.Write(kOutputIsInput);
      StdOut.WriteName(options.inName);
      StdOut.Write("\n");
      StdOut.Flush();
    }
    status = kExitFileFailed;
    return 0;
  }
  if (PlatformIsSameOpenFile(kStdOutHandle, inFile.Handle())) {
    ReportName(kOutputIsInput, options.inName);
    status = kExitFileFailed;
    return 0;
  }
  if (options.encoding) {
    text = *options.encoding;
  } else if (!DetectEncoding(inFile, options.inName, held, text)) {
    status = kExitFileFailed;
    return 0;
  }
  if (!output.OpenInPlace(options.outName, inFile.Handle())) {
    status = kExitFileFailed;
    return 0;
  }
  PrepareLists(options, text);
  return 1;
}

void Jikaen::UseStandardOutput() {
  toStdOut = 1;
  if (!options.messageGiven) options.message = 0;
  reportsTo = &StdErr;
}

int ConfirmOverwrite(const char* name) {
  if (!PlatformExists(name)) return 1;
  StdErr.WriteName(name);
  StdErr.Write(kAlreadyExists);
  return AskYesNo();
}

int AskYesNo() {
  // The terminal reads single keys from before the prompt shows until the
  // answer is taken: a key typed meanwhile is neither echoed nor a signal.
  BeginKeyInput();
  StdErr.Write(kYesNoPrompt);
  int answer = -1;
  // Through a pipe the bytes 03 and 04 are keys like any other.
  bool onTerminal = KeySourceIsTerminal();
  while (answer < 0) {
    int key = ReadKey();
    // Ctrl-C interrupts, as it would with the terminal's signal keys on
    // (the terminal is put back, nothing is created or changed).
    if (key == kCtrlC && onTerminal) PlatformInterrupt();
    // No key will ever come (end of input, closed handle, Ctrl-D on a
    // terminal): the safe answer.
    if (key < 0 || (key == kCtrlD && onTerminal) || key == 'N' || key == 'n') answer = 0;
    if (key == 'Y' || key == 'y') answer = 1;
  }
  EndKeyInput();
  StdErr.Write(answer ? "Y\n" : "N\n");
  return answer;
}
