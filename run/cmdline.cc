#include "run/cmdline.h"

#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "convert/jis78.h"
#include "run/readsettings.h"
#include "textio/console.h"

namespace {

// "オプションの指定が正しくありません。--> "
const char kInvalidOption[] =
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcc\x8ew\x92\xe8\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0"
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B--> ";

// "使い方は --help で表示できます。\n"
const char kSeeHelp[] =
    "\x8eg\x82\xa2\x95\xfb\x82\xcd --help \x82\xc5\x95\x5c\x8e\xa6\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81"
    "B\n";
// "使われないファイル名です。--> "
const char kUnusedName[] =
    "\x8eg\x82\xed\x82\xea\x82\xc8\x82\xa2\x83t\x83@\x83" "C\x83\x8b\x96\xbc\x82\xc5\x82\xb7\x81"
    "B--> ";
// "ファイルごとに変換するには --in-place を指定してください。\n"
const char kUseInPlace[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xb2\x82\xc6\x82\xc9\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xc9\x82\xcd"
    " --in-place \x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n";

// One option word and what it does to the options: `field` takes
// `value`, and `cleared`, when present, becomes 0 (the two directions of
// exchange are never both on).
struct OptionWord {
  const char* word;
  int16_t Options::*field;
  int16_t value;
  int16_t Options::*cleared;
};

const OptionWord kOptionWords[] = {
    {"N", &Options::toNew, 1, &Options::toQji},
    {"Q", &Options::toQji, 1, &Options::toNew},
    {"JIS90", &Options::jis90, 1, nullptr},
    {"JIS78", &Options::jis90, 0, nullptr},
    {"I+", &Options::exItaiji, 1, nullptr},
    {"I", &Options::exItaiji, 1, nullptr},
    {"I-", &Options::exItaiji, 0, nullptr},
    {"M+", &Options::message, 1, nullptr},
    {"M", &Options::message, 1, nullptr},
    {"M-", &Options::message, 0, nullptr},
    {"U+", &Options::exUser, 1, nullptr},
    {"U", &Options::exUser, 1, nullptr},
    {"U-", &Options::exUser, 0, nullptr},
    {"T", &Options::showTable, 1, nullptr},
    {"W+", &Options::words, 1, nullptr},
    {"W", &Options::words, 1, nullptr},
    {"W-", &Options::words, 0, nullptr},
    {"Y", &Options::answerYes, 1, nullptr},
    {"-YES", &Options::answerYes, 1, nullptr},
    {"-IN-PLACE", &Options::inPlace, 1, nullptr},
    // /?, -h, --help and --version (the second "-" is part of the word).
    {"?", &Options::showHelp, 1, nullptr},
    {"H", &Options::showHelp, 1, nullptr},
    {"-HELP", &Options::showHelp, 1, nullptr},
    {"-VERSION", &Options::showVersion, 1, nullptr},
};

// The words that give the encoding and the line ends.
struct EncodingWord {
  const char* word;
  Encoding encoding;
};
const EncodingWord kEncodingWords[] = {
    {"SJIS", Encoding::kShiftJis}, {"EUC", Encoding::kEucJp}, {"UTF8", Encoding::kUtf8}};
struct LineEndsWord {
  const char* word;
  LineEnds lineEnds;
};
const LineEndsWord kLineEndsWords[] = {{"DOS", LineEnds::kDos}, {"KEEP", LineEnds::kKeep}};
// The words that turn the extended forms on or off.
struct ExtendedWord {
  const char* word;
  bool extended;
};
const ExtendedWord kExtendedWords[] = {{"E+", true}, {"E", true}, {"E-", false}};

// An argument starting with "-" is an option, but for "-" alone, the name of
// standard input or output. One starting with "/" is an option too, except
// where a file name may start with "/": there it is an option only when it
// holds no other "/", so that /n is an option and /home/a/b.txt an absolute
// file name. ("/" is never the second byte of a Shift-JIS character, so the
// byte search is safe.)
bool IsOption(const char* arg) {
  if (arg[0] == '-') return arg[1] != '\0';
  if (arg[0] != '/') return false;
  return !PlatformNamesMayStartWithSlash() || StrFindLast(arg, '/') == arg;
}

// A heap copy of the first count bytes of text, or nullptr when memory is
// exhausted.
char* CopyPrefix(const char* text, size_t count) {
  char* copy = new (std::nothrow) char[count + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, count);
  copy[count] = '\0';
  return copy;
}

// The directory part of argument 0 with its last separator; when argument 0
// has none (the program was found on the search path), the directory of the
// running executable; else none.
char* ProgramDirectory(const char* argv0) {
  const char* slash = argv0 != nullptr ? PlatformLastSeparator(argv0) : nullptr;
  if (slash != nullptr) return CopyPrefix(argv0, static_cast<size_t>(slash - argv0) + 1);
  return PlatformExecutableDir();
}

// Applies an upper-cased option (its "/" or "-" included). Returns 1 for a
// known word; otherwise reports the option on standard error and returns 0.
int ApplyOption(Options& options, const char* option) {
  for (const OptionWord& o : kOptionWords) {
    if (std::strcmp(option + 1, o.word) != 0) continue;
    options.*o.field = o.value;
    if (o.cleared != nullptr) options.*o.cleared = 0;
    if (o.field == &Options::message) options.messageGiven = 1;
    return 1;
  }
  for (const EncodingWord& e : kEncodingWords) {
    if (std::strcmp(option + 1, e.word) != 0) continue;
    options.encoding = e.encoding;
    return 1;
  }
  for (const LineEndsWord& l : kLineEndsWords) {
    if (std::strcmp(option + 1, l.word) != 0) continue;
    options.lineEnds = l.lineEnds;
    return 1;
  }
  for (const ExtendedWord& e : kExtendedWords) {
    if (std::strcmp(option + 1, e.word) != 0) continue;
    options.extended = e.extended;
    return 1;
  }
  StdErr.Write(kInvalidOption);
  StdErr.WriteName(option);
  StdErr.Write("\n");
  // A word in the form of a long option: where the options are listed.
  if (option[0] == '-' && option[1] == '-') StdErr.Write(kSeeHelp);
  return 0;
}

}  // namespace

int ParseArgs(int argc, char** argv, Options& options) {
  options.progDir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  // When the program's directory cannot be found there is no settings file
  // of the program's own (the working folder is not searched in its place,
  // since any folder a user converts in could then change the settings);
  // the user's own places still count.
  ReadSettings(options);
  if (argc > 1) options.fileNames = new (std::nothrow) char*[static_cast<size_t>(argc - 1)];
  int16_t inputNamed = 0;  // a first file name was seen, even if its copy failed
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (IsOption(arg)) {
      if (!ApplyOption(options, StrUpper(arg))) return 0;
      // Help and version are answered as they come: what follows is not
      // looked at.
      if (options.showHelp || options.showVersion) break;
      continue;
    }
    if (options.fileNames != nullptr) options.fileNames[options.fileNameCount++] = StrDup(arg);
    if (!inputNamed) {
      options.inName = StrDup(arg);
      inputNamed = 1;
    } else {
      delete[] options.outName;
      options.outName = StrDup(arg);
    }
  }
  if (!options.jis90) AdjustForJis78();
  return 1;
}

void WarnUnusedNames(const Options& options) {
  if (options.fileNameCount <= 2) return;
  for (int i = 1; i + 1 < options.fileNameCount; ++i) {
    if (options.fileNames[i] == nullptr) continue;
    StdErr.Write(kUnusedName);
    StdErr.WriteName(options.fileNames[i]);
    StdErr.Write("\n");
  }
  StdErr.Write(kUseInPlace);
}
