#include "run/jikaen.h"

#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "convert/jis78.h"
#include "textio/console.h"

namespace {

// "オプションの指定が正しくありません。--> "
const char kInvalidOption[] =
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcc\x8ew\x92\xe8\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0"
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B--> ";

// One option word and what it does to the run object: `field` takes
// `value`, and `cleared`, when present, becomes 0 (the two directions of
// exchange are never both on).
struct OptionWord {
  const char* word;
  int16_t Jikaen::*field;
  int16_t value;
  int16_t Jikaen::*cleared;
};

const OptionWord kOptionWords[] = {
    {"N", &Jikaen::toNew, 1, &Jikaen::toQji},
    {"Q", &Jikaen::toQji, 1, &Jikaen::toNew},
    {"JIS90", &Jikaen::jis90, 1, nullptr},
    {"JIS78", &Jikaen::jis90, 0, nullptr},
    {"I+", &Jikaen::exItaiji, 1, nullptr},
    {"I", &Jikaen::exItaiji, 1, nullptr},
    {"I-", &Jikaen::exItaiji, 0, nullptr},
    {"M+", &Jikaen::message, 1, nullptr},
    {"M", &Jikaen::message, 1, nullptr},
    {"M-", &Jikaen::message, 0, nullptr},
    {"U+", &Jikaen::exUser, 1, nullptr},
    {"U", &Jikaen::exUser, 1, nullptr},
    {"U-", &Jikaen::exUser, 0, nullptr},
    {"T", &Jikaen::showTable, 1, nullptr},
    {"SJIS", &Jikaen::encoding, kSjisEncoding, nullptr},
    {"EUC", &Jikaen::encoding, kEucEncoding, nullptr},
    {"UTF8", &Jikaen::encoding, kUtf8Encoding, nullptr},
    {"DOS", &Jikaen::lineEnds, kDosLineEnds, nullptr},
    {"KEEP", &Jikaen::lineEnds, kKeepLineEnds, nullptr},
    // /?, -h, --help and --version (the second "-" is part of the word).
    {"?", &Jikaen::showHelp, 1, nullptr},
    {"H", &Jikaen::showHelp, 1, nullptr},
    {"-HELP", &Jikaen::showHelp, 1, nullptr},
    {"-VERSION", &Jikaen::showVersion, 1, nullptr},
};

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
int ApplyOption(Jikaen& jikaen, const char* option) {
  for (const OptionWord& o : kOptionWords) {
    if (std::strcmp(option + 1, o.word) != 0) continue;
    jikaen.*o.field = o.value;
    if (o.cleared != nullptr) jikaen.*o.cleared = 0;
    if (o.field == &Jikaen::message) jikaen.messageGiven = 1;
    return 1;
  }
  StdErr.Write(kInvalidOption);
  StdErr.WriteName(option);
  StdErr.Write("\n");
  return 0;
}

}  // namespace

const char kStandardStreamName[] = "-";

const char kCannotWriteStdOut[] =
    "\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B\n";

Jikaen::Jikaen() : reportsTo(&StdOut) {}

Jikaen::~Jikaen() {
  delete[] inName;
  delete[] readFirst;
  delete[] outName;
  delete[] progDir;
  delete[] notExchange;
  delete[] userExFrom;
  delete[] userExTo;
  output.Close();
  output.Discard();
  inFile.Close();
}

int Jikaen::ParseArgs(int argc, char** argv) {
  progDir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  // When the program's directory cannot be found there is no settings file
  // of the program's own (the working folder is not searched in its place,
  // since any folder a user converts in could then change the settings);
  // the user's own places still count.
  ReadSettings();
  int16_t inputNamed = 0;  // a first file name was seen, even if its copy failed
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (IsOption(arg)) {
      if (!ApplyOption(*this, StrUpper(arg))) return 0;
      // Help and version are answered as they come: what follows is not
      // looked at.
      if (showHelp || showVersion) break;
    } else if (!inputNamed) {
      inName = StrDup(arg);
      inputNamed = 1;
    } else {
      delete[] outName;
      outName = StrDup(arg);
    }
  }
  if (!jis90) AdjustForJis78();
  return 1;
}

