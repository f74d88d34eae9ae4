// The options and settings of one run, as one value: the program's
// defaults, then what the settings file says over them, then the command
// line over both. It owns its texts.
#ifndef JIKAEN_RUN_OPTIONS_H_
#define JIKAEN_RUN_OPTIONS_H_

#include <cstdint>
#include <optional>

#include "base/textmode.h"
#include "charset/encoding.h"
#include "convert/rules.h"

struct Options {
  Options() = default;
  // Releases the texts.
  ~Options();
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  // The rules' settings of these options for text in `text` (the extended
  // forms, when not given, are on for UTF-8 text alone). REQUIRES: the
  // lists and the user's words are in the text's encoding (see
  // PrepareLists); they stay owned here.
  RuleSettings Rules(Encoding text) const;

  // The switches, named after the settings keys they mirror.
  int16_t message = 1;
  int16_t toQji = 1;
  int16_t toNew = 0;
  int16_t exItaiji = 1;
  int16_t exUser = 0;
  int16_t jis90 = 0;
  // The lists of the settings file: heap copies (new[]), nullptr when
  // absent, in listsEncoding (that of the settings file until they are
  // taken into the text's).
  char* notExchange = nullptr;
  char* userExFrom = nullptr;
  char* userExTo = nullptr;
  Encoding listsEncoding = Encoding::kShiftJis;
  // The encoding (/sjis, /euc, /utf8 or the key) and line ends (/dos,
  // /keep or the key) given; none: told from the input, the encoding's own.
  std::optional<Encoding> encoding;
  std::optional<LineEnds> lineEnds;
  // The extended forms (/e, /e-, the key Extended); none: on for UTF-8
  // text, off for the others.
  std::optional<bool> extended;
  // The old form by the word (/w, the key Words), and the file of the
  // user's words as WordsFile names it: a heap copy, nullptr when absent.
  int16_t words = 0;
  char* wordsFile = nullptr;
  // The user's words: "new\told\n" lines in the text's encoding (a heap
  // text, see LoadUserWords), nullptr for none.
  char* userWords = nullptr;
  // /m, /m+ or /m- stood on the command line (with the output on standard
  // output, reports are off unless /m or /m+ asks for them).
  int16_t messageGiven = 0;
  int16_t showTable = 0;
  // /?, -h or --help: the usage text and what the program adds to it.
  int16_t showHelp = 0;
  // --version: the banner line alone.
  int16_t showVersion = 0;
  // The folder of the program (with its last separator), the input and the
  // output named: heap copies, nullptr for none.
  char* progDir = nullptr;
  char* inName = nullptr;
  char* outName = nullptr;
  // /y or --yes: an overwrite question is answered Y without being asked
  // (not in a run that names more than two files, see WarnUnusedNames).
  int16_t answerYes = 0;
  // --in-place: every file name is an input, replaced by its conversion.
  int16_t inPlace = 0;
  // Every file name of the command line, in order, as heap copies (an
  // entry is nullptr when its copy could not be made); fileNameCount of
  // them. inName is the first, outName the last of two or more.
  char** fileNames = nullptr;
  int fileNameCount = 0;
};

// The line ends a text in the encoding is read and written with: those
// given, else DOS for Shift-JIS and kept for the others.
LineEnds LineEndsFor(const Options& options, Encoding text);

#endif  // JIKAEN_RUN_OPTIONS_H_
