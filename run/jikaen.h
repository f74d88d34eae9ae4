// The run object: every setting of one run, both files and the line
// counters. It is filled in three layers (its defaults, the settings file,
// the command line), then opens the files and runs the conversion pass.
#ifndef JIKAEN_RUN_JIKAEN_H_
#define JIKAEN_RUN_JIKAEN_H_

#include <cstdint>

#include "charset/encoding.h"
#include "settings/modes.h"
#include "textio/textfile.h"

class ConsoleOut;

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitInvalidOption = 1;
constexpr int kExitFileFailed = 2;

// Jikaen::encoding takes kAutoEncoding, kSjisEncoding, kEucEncoding or
// kUtf8Encoding, Jikaen::lineEnds kDefaultLineEnds, kDosLineEnds or
// kKeepLineEnds (settings/modes.h).

// The name that stands for standard input (as the input) or standard
// output (as the output).
extern const char kStandardStreamName[];

// "標準出力に書き込めません。\n": standard output did not take every byte.
extern const char kCannotWriteStdOut[];

class Jikaen {
 public:
  // Every field takes its default; both streams exist and are not open.
  Jikaen();
  // Releases the texts, then closes the output (writing out its buffer),
  // then the input.
  ~Jikaen();
  Jikaen(const Jikaen&) = delete;
  Jikaen& operator=(const Jikaen&) = delete;

  // Records progDir from argv[0], reads the settings file (see
  // ReadSettings), applies the arguments in order and, when jis90 is then
  // 0, adjusts the built-in tables for JIS78. Options are upper-cased in
  // place; "-" alone is a file name. /?, -h, --help and --version set
  // showHelp or showVersion, and the arguments after them are not looked
  // at. Returns 1 when every argument was valid; 0 after it has reported an
  // invalid option on standard error (later arguments are not looked at,
  // the tables are left alone).
  int ParseArgs(int argc, char** argv);

  // Reads the keys of the settings file into the settings and trims
  // userExFrom to the length of userExTo. The file is the first that exists
  // of: $JIKAEN_INI (when set and not empty, that file alone),
  // $XDG_CONFIG_HOME/jikaen/jikaen.ini ($HOME/.config/jikaen/jikaen.ini when
  // XDG_CONFIG_HOME is unset or empty), and progDir + "jikaen.ini" (not
  // when progDir is nullptr). Never fails, prints nothing.
  void ReadSettings();

  // Takes the three lists from the settings file's encoding into that of
  // the text (does nothing when they are the same): each character is
  // converted; one that the text's encoding lacks is left out, with its
  // partner in the user exchange, and when the lists are UTF-8 named in a
  // warning on standard error. Called once, when the text's encoding is
  // known.
  void PrepareLists();

  // The encoding the input is read in, as the charset layer names it.
  Encoding TextEncoding() const;

  // Shows the usage text when no input is named; otherwise opens the input
  // (standard input for the name "-"), refuses a standard output that is
  // the input file, has the question's answer read from the terminal when
  // standard input is the input file, derives outName when none was given
  // ("-" for the input "-"), refuses an output that is the input, asks
  // before an existing output is replaced, and opens the output with
  // OpenOutput; the output "-" is standard output, with no question (see
  // UseStandardOutput). Then takes the lists into the text's encoding with
  // PrepareLists. Returns 1 when both files are open;
  // 0 after it has written why not (and set `status` when the cause is a
  // file failure).
  int OpenFiles();

  // Sets textEncoding from `encoding`, or, when that is Auto, from the
  // input's bytes by the evidence of charset/detect.h: a regular file is
  // read (from where it stands) only as far as the evidence needs; the
  // bytes of any other input are held in readFirst until the evidence
  // decides or the input ends. For UTF-8 both console streams then write
  // UTF-8, unless JIKAEN_CONSOLE says sjis. Returns 1; or 0 for a UTF-16
  // or ISO-2022-JP text, which is refused with a message saying how to
  // convert it (status set). REQUIRES: inFile is open and nothing has been
  // read from it.
  int DetectEncoding();

  // Makes standard output the output: sets toStdOut, turns the reports off
  // unless /m, /m+ (or /m-) stood on the command line (messageGiven), and
  // sends them to standard error.
  void UseStandardOutput();

  // Opens outFile for outName; `existed` tells whether something of the
  // name existed when the question was settled. A regular file is written
  // to a new file beside it, put in place by CommitOutput: an existing one
  // keeps its permission bits, owner and group (when the new file cannot
  // take them, or none can be made there, the file is emptied and written
  // in place), and a free name is reserved by an empty file created
  // exclusively. Anything else (a device, a FIFO) is written directly.
  // Refuses, on the opened file, an output that is the input. Returns 1
  // when outFile is open; 0 after it has written why not, with `status` set.
  // REQUIRES: inFile is open.
  int OpenOutput(int16_t existed);

  // Ends the output of the pass. REQUIRES: outFile is closed. When
  // `converted` is 0 (the pass failed), removes the new file and the
  // reservation, leaving an existing output as it was, and returns 0
  // without a message (the pass writes its own). Otherwise puts the
  // finished file in place and returns 1; or returns 0 after it has written
  // why not (the name was taken by another meanwhile, or the system refused
  // the rename), with `status` set and nothing of the run left behind.
  int CommitOutput(int converted);

  // The conversion pass. REQUIRES: OpenFiles() returned 1. Reads the input
  // to its end, writes the output, reports changes on standard output when
  // `message` is set, closes the output and writes the completion message,
  // or the read-error or write-error message instead. Returns 1 when the
  // whole input reached the output; 0 otherwise, with `status` set.
  int Convert();

  // Settings and state, named after the settings keys they mirror. Owned
  // texts are heap copies (new[]), nullptr when absent.
  char* progDir = nullptr;
  int16_t message = 1;
  int16_t toQji = 1;
  int16_t toNew = 0;
  int16_t exItaiji = 1;
  int16_t exUser = 0;
  int16_t jis90 = 0;
  char* inName = nullptr;
  char* outName = nullptr;
  TextInFile inFile;
  TextOutFile outFile;
  char* notExchange = nullptr;
  char* userExFrom = nullptr;
  char* userExTo = nullptr;
  uint64_t line = 1;
  uint64_t shownLine = 0;
  // In UTF-8 text, the line of the first bytes that formed no character;
  // 0 for none.
  uint64_t brokenLine = 0;
  int16_t showTable = 0;
  // /?, -h or --help: the usage text and what the program adds to it.
  int16_t showHelp = 0;
  // --version: the banner line alone.
  int16_t showVersion = 0;
  // /m, /m+ or /m- stood on the command line (with the output on standard
  // output, reports are off unless /m or /m+ asks for them).
  int16_t messageGiven = 0;
  int16_t encoding = kAutoEncoding;
  // The encoding the input is read in: `encoding`, or when that is Auto
  // what DetectEncoding found (kSjisEncoding, kEucEncoding, kUtf8Encoding).
  int16_t textEncoding = kSjisEncoding;
  // The first bytes of an input that cannot be read again (a pipe, a
  // terminal), read to tell its encoding: the pass takes them first.
  // Owned; nullptr for none.
  unsigned char* readFirst = nullptr;
  size_t readFirstLength = 0;
  int16_t lineEnds = kDefaultLineEnds;
  // The output is standard output (outName is then "-"): no question, no
  // banner, progress or completion text, the reports on standard error.
  int16_t toStdOut = 0;
  // Where the per-change reports go: StdOut, or StdErr when the output is
  // standard output.
  ConsoleOut* reportsTo;
  // The encoding of notExchange, userExFrom and userExTo: that of the
  // settings file until PrepareLists has taken them into the text's.
  Encoding listsEncoding = Encoding::kShiftJis;
  // The exit status the run ends with when nothing worse happens.
  int status = kExitOk;
};

#endif  // JIKAEN_RUN_JIKAEN_H_
