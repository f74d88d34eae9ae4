// The settings file: its keys ("Exchange", "Code", "ExItaiji", "ExUser",
// "Message", "NotExchange", "UserExFrom", "UserExTo", "Encoding",
// "LineEnds", "Extended", "Words", "WordsFile" under [Jikaen]) read into a
// plain set of values.
#ifndef JIKAEN_SETTINGS_SETTINGS_H_
#define JIKAEN_SETTINGS_SETTINGS_H_

#include <cstdint>
#include <optional>

#include "base/textmode.h"
#include "charset/encoding.h"


// The values the settings file can set, named after the run's settings.
// The lists are heap copies (new[]) owned by whoever holds the Settings,
// nullptr when absent.
struct Settings {
  int16_t toQji;
  int16_t toNew;
  int16_t jis90;
  int16_t exItaiji;
  int16_t exUser;
  int16_t message;
  char* notExchange;
  char* userExFrom;
  char* userExTo;
  // The encoding and line ends the file fixes; none: told from the input,
  // the encoding's own.
  std::optional<Encoding> encoding;
  std::optional<LineEnds> lineEnds;
  // Set by the reader: the encoding of the file and so of its three lists,
  // told from its bytes as a text's is (charset/detect.h): Shift-JIS,
  // EUC-JP or UTF-8, Shift-JIS for any other.
  Encoding listsEncoding;
  // The extended forms on or off; none: on for UTF-8 text, off for the
  // others.
  std::optional<bool> extended;
  int16_t words;
  // The file of the user's words as the key names it (owned, new[]), or
  // nullptr.
  char* wordsFile;
};

// Reads the eight keys of the file at path over the values given. A switch
// is compared without regard to ASCII case: Exchange = ToNew, ToQji or No
// sets both directions (another value leaves them as they were); Code =
// JIS90 sets jis90, any other value clears it; ExItaiji = No and Message =
// No clear those, any other value sets them; ExUser = Yes sets exUser, any
// other value clears it; Encoding = SJIS, EUC, UTF-8 or UTF8 fixes the
// encoding, any other value (and none) makes it Auto; LineEnds = DOS or
// Keep fixes the line ends, any other value leaves them to the encoding;
// Extended = Yes or No turns the extended forms on or off, any other value
// (and none) leaves them to the encoding; Words = Yes sets words, any other
// value clears it; WordsFile is taken like a list (released and replaced).
// A missing key counts as its default (ToQji, JIS78, Yes, No, Yes, Auto,
// the encoding's). The three lists are taken byte for byte, at most 255
// bytes each: each list given is released (delete[]) and replaced by a copy
// of the value, or by nullptr when the value is empty or no copy can be
// made. Then userExFrom is cut to as many characters as userExTo has, when
// both are present: characters of listsEncoding. A byte-order mark at the
// file's start is passed over. A missing or unreadable file, or a path of
// nullptr, gives every default (Shift-JIS lists). Never fails, prints
// nothing.
void ReadSettingsFile(const char* path, Settings& settings);

// The encoding of a file of the settings (the settings file, a file of
// words) as its bytes tell it (a byte-order mark, or the reading under
// which its text is most plausibly Japanese, see charset/detect.h):
// Shift-JIS, EUC-JP or UTF-8; Shift-JIS for any other and for a file that
// cannot be read. At most the first kIniFileLimit bytes are looked at.
Encoding FileEncoding(const char* path);

// Calls unknown(context, key, line) for each key line of the section
// [Jikaen] (after its first header, up to the next line that starts with
// "[") whose key, as the reader takes it, is none of the keys above: key is
// that key as written, line the number of its line from 1. Comment lines,
// empty lines and lines without "=" are passed over, as the reader passes
// them over, and so are lines with no key before their "="; a byte-order
// mark at the file's start is passed over too. A missing file, one that is
// not a regular file, or a path of nullptr, calls nothing.
void FindUnknownKeys(const char* path, void (*unknown)(void* context, const char* key, uint32_t line),
                     void* context);

#endif  // JIKAEN_SETTINGS_SETTINGS_H_
