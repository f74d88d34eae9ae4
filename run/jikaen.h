// The run object: the run of the program on one input and its output,
// from the options (run/options.h) to the exit status: it opens the files,
// tells the text's encoding, converts and tells how it went.
#ifndef JIKAEN_RUN_JIKAEN_H_
#define JIKAEN_RUN_JIKAEN_H_

#include <cstdint>

#include "charset/encoding.h"
#include "run/detect.h"
#include "run/options.h"
#include "run/output.h"
#include "textio/textfile.h"

class ConsoleOut;
class EngineCache;

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitInvalidOption = 1;
constexpr int kExitFileFailed = 2;

// The name that stands for standard input (as the input) or standard
// output (as the output).
extern const char kStandardStreamName[];

// Writes "標準出力に書き込めません。\n" on standard error (standard output did
// not take every byte), with the system's reason for the error code before
// the line feed when it is not 0: "標準出力に書き込めません。 (reason)\n".
void ReportCannotWriteStdOut(int error);

class Jikaen {
 public:
  // Both streams exist and are not open; the options take their defaults.
  Jikaen();
  // Closes the output (writing out its buffer), leaving nothing of an
  // output that no pass put in place (see Output::Discard), then the input.
  ~Jikaen();
  Jikaen(const Jikaen&) = delete;
  Jikaen& operator=(const Jikaen&) = delete;

  // Shows the usage text when no input is named; otherwise warns of the
  // names left unused (WarnUnusedNames), opens the input (standard input
  // for the name "-"), refuses a standard error that is the input file (the
  // refusal on standard output, before anything is read), then a standard
  // output that is the input file, has the question's answer read from the
  // terminal when standard input is the input file, tells the text's
  // encoding (see DetectEncoding; a given one is taken as it is), derives
  // outName when none was given ("-" for the input "-"), refuses an output
  // that is the input, asks before an existing output is replaced (unless
  // answerYes, in a run of two names or fewer), and opens the output (see
  // Output::Open); the output "-" is standard output, with no question (see
  // UseStandardOutput). The console streams keep the encoding they chose
  // from the locale. Then takes the lists into the text's encoding
  // (PrepareLists). Returns 1 when both files are open; 0 after it has
  // written why not (and set `status` when the cause is a file failure).
  int OpenFiles();

  // For --in-place: opens inName (a regular file) as the input, refuses it
  // when standard output or standard error is that file, tells the text's
  // encoding, and opens the output in place of the input (see
  // Output::OpenInPlace); never asks. Then takes the lists into the text's
  // encoding. Returns 1 when both are open; 0 after it has written why not,
  // with `status` set. REQUIRES: inName and outName name the same file.
  int OpenInPlace();

  // Makes standard output the output: sets toStdOut, turns the reports off
  // unless /m, /m+ (or /m-) stood on the command line (messageGiven), and
  // sends them to standard error.
  void UseStandardOutput();

  // The conversion. REQUIRES: OpenFiles() or OpenInPlace() returned 1.
  // Reads the input to its end through the pass (run/pass.h), writes the
  // output, reports changes when `message` is set, closes the output and
  // writes the completion message (in place, for a text that stayed as it
  // was, that it is unchanged), or the read-error or write-error message
  // instead;
  // then the warnings about the text (a Ctrl-Z before its end, a CR that
  // DOS mode drops with no line feed after it, broken UTF-8). Returns 1
  // when the whole input reached the output; 0 otherwise, with `status`
  // set.
  int Convert();

  Options options;
  TextInFile inFile;
  Output output;
  // The encoding the input is read in: the one given, or the one told.
  Encoding text = Encoding::kShiftJis;
  HeldBytes held;
  // The output is standard output (outName is then "-"): no question, no
  // banner, progress or completion text, the reports on standard error.
  int16_t toStdOut = 0;
  // Where the per-change reports go: StdOut, or StdErr when the output is
  // standard output.
  ConsoleOut* reportsTo;
  // How the pass ended (its line counts, for the messages after it).
  uint64_t line = 1;
  // The exit status the run ends with when nothing worse happens.
  int status = kExitOk;
  // An earlier run of the same command wrote the banner and the progress
  // text: this one writes neither.
  int16_t startShown = 0;
  // Where the run takes its engine from, when the runs of one command share
  // their engines (owned by the caller); nullptr: the run builds its own.
  EngineCache* engines = nullptr;
};

#endif  // JIKAEN_RUN_JIKAEN_H_
