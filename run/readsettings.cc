#include "run/readsettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "charset/charset.h"
#include "charset/transcode.h"
#include "charset/utf8.h"
#include "settings/getini.h"
#include "settings/settings.h"
#include "settings/userwords.h"
#include "textio/console.h"
#include "textio/textfile.h"

namespace {

const char kSettingsFileName[] = "jikaen.ini";
const char kSettingsFolder[] = "jikaen";

// "設定ファイルの文字 "
const char kListCharacter[] =
    "\x90\xdd\x92\xe8\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x95\xb6\x8e\x9a ";
// " はShift-JISにないので使いません。--> "
const char kNotInSjis[] =
    " \x82\xcdShift-JIS\x82\xc9\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x8eg\x82\xa2\x82\xdc\x82\xb9\x82"
    "\xf1\x81" "B--> ";

// "設定ファイルのキーではありません。--> "
const char kNotAKey[] =
    "\x90\xdd\x92\xe8\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x83L\x81[\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\x81" "B--> ";
// "設定ファイルがありません。--> "
const char kNoSettingsFile[] =
    "\x90\xdd\x92\xe8\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B--> ";
// "設定ファイルが1MiBより大きいので、その最初の1MiBだけを読みました。--> "
const char kSettingsCut[] =
    "\x90\xdd\x92\xe8\x83t\x83@\x83" "C\x83\x8b\x82\xaa" "1MiB\x82\xe6\x82\xe8\x91\xe5\x82\xab"
    "\x82\xa2\x82\xcc\x82\xc5\x81" "A\x82\xbb\x82\xcc\x8d\xc5\x8f\x89\x82\xcc" "1MiB\x82\xbe\x82\xaf"
    "\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb5\x82\xbd\x81" "B--> ";

// "<file> の <n> 行目は 新字<TAB>旧字 の行ではないので使いません。\n"
const char kWordsLineOf[] = " \x82\xcc ";
const char kWordsLineBad[] =
    " \x8ds\x96\xda\x82\xcd \x90V\x8e\x9a<TAB>\x8b\x8c\x8e\x9a \x82\xcc\x8ds\x82\xc5\x82\xcd\x82\xc8"
    "\x82\xa2\x82\xcc\x82\xc5\x8eg\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81" "B\n";
// "語のファイルが読み込めません。--> "
const char kCannotReadWords[] =
    "\x8c\xea\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\x81" "B--> ";

// A heap copy of the texts one after the other, or nullptr when memory is
// exhausted.
char* Joined(const char* first, const char* second, const char* third) {
  size_t a = std::strlen(first), b = std::strlen(second), c = std::strlen(third);
  char* path = new (std::nothrow) char[a + b + c + 1];
  if (path == nullptr) return nullptr;
  std::memcpy(path, first, a);
  std::memcpy(path + a, second, b);
  std::memcpy(path + a + b, third, c + 1);
  return path;
}

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// The settings file of the run, as a heap copy: $JIKAEN_INI alone when it
// is set; else the first that exists of the user's file and the program's
// (progDir followed directly by the file name). nullptr for none.
char* SettingsPath(const char* progDir) {
  const char* chosen = PlatformGetEnv("JIKAEN_INI");
  if (IsSet(chosen)) return StrDup(chosen);
  // The user's own: jikaen/jikaen.ini in the user's folder of settings.
  char* user = PlatformUserSettingsPath(kSettingsFolder, kSettingsFileName);
  if (user != nullptr && PlatformExists(user)) return user;
  delete[] user;
  if (progDir == nullptr) return nullptr;
  // The program's own, when there is one: a missing file is looked for once,
  // not once a key.
  char* program = Joined(progDir, kSettingsFileName, "");
  if (program != nullptr && PlatformExists(program)) return program;
  delete[] program;
  return nullptr;
}

// Writes "<kNotAKey><path>:<line>: <key>\n" on standard error: a key line
// of the section that sets nothing.
void WarnUnknownKey(void* path, const char* key, uint32_t line) {
  StdErr.Write(kNotAKey);
  StdErr.WriteName(static_cast<const char*>(path));
  StdErr.Write(":");
  StdErr.WriteNumber(line);
  StdErr.Write(": ");
  StdErr.WriteName(key);
  StdErr.Write("\n");
}

// When $JIKAEN_INI is set, writes why it names no file that can be read:
// "<kNoSettingsFile>JIKAEN_INI=<path> (<reason>)\n" on standard error.
void CheckChosenFile() {
  const char* chosen = PlatformGetEnv("JIKAEN_INI");
  if (!IsSet(chosen)) return;
  TextInFile file;
  file.OpenRegular(chosen, kIniFileLimit);
  if (!file.Fails()) return;
  int error = file.State().error;
  StdErr.Write(kNoSettingsFile);
  StdErr.WriteName("JIKAEN_INI=");
  StdErr.WriteName(chosen);
  StdErr.WriteReason(error);
  StdErr.Write("\n");
}

// Releases a list and takes another.
void Replace(char*& list, char* value) {
  delete[] list;
  list = value;
}

// Writes the warning for a character of the UTF-8 list named `key` that
// the text's encoding lacks: the character as U+XXXX (a stray byte as 0xXX).
void WarnMissing(const char* key, const char* character, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(character);
  int16_t wellFormed = Utf8SequenceLength(p, length) == length;
  uint32_t value = wellFormed ? Utf8CodePoint(p, length) : p[0];
  char code[16];
  const char* digits = "0123456789ABCDEF";
  size_t n = 0;
  code[n++] = wellFormed ? 'U' : '0';
  code[n++] = wellFormed ? '+' : 'x';
  // At least four digits for a code point (two for a byte), no zero before.
  int16_t shift = wellFormed ? 12 : 4;
  while (shift < 28 && (value >> (shift + 4)) != 0) shift += 4;
  for (; shift >= 0; shift -= 4) code[n++] = digits[(value >> shift) & 0xf];
  code[n] = '\0';
  StdErr.Write(kListCharacter);
  StdErr.WriteName(code);
  StdErr.Write(kNotInSjis);
  StdErr.WriteName(key);
  StdErr.Write("\n");
}

// The character at `character` of the list named `key`, from one encoding
// into another, stored at out: returns its length, or 0 when the target
// lacks it (after the warning, for a UTF-8 list).
int TakeChar(const char* key, Encoding from, const char* character, Encoding to, char* out) {
  int length = ListCharBytes(from, character);
  int got = IsWholeListChar(from, character) ? TranscodeChar(from, character, length, to, out) : 0;
  if (got == 0 && from == Encoding::kUtf8) WarnMissing(key, character, static_cast<size_t>(length));
  return got;
}

// A list taken from one encoding into another, nullptr when it comes out
// empty or memory is exhausted.
char* TakeList(const char* key, Encoding from, const char* list, Encoding to) {
  if (list == nullptr) return nullptr;
  char* taken = new (std::nothrow) char[kMaxCharBytes * std::strlen(list) + 1];
  if (taken == nullptr) return nullptr;
  size_t used = 0;
  for (const char* c = list; *c != '\0'; c += ListCharBytes(from, c)) {
    used += static_cast<size_t>(TakeChar(key, from, c, to, taken + used));
  }
  taken[used] = '\0';
  if (used == 0) Replace(taken, nullptr);
  return taken;
}

}  // namespace

void ReadSettings(Options& options) {
  char* path = SettingsPath(options.progDir);
  if (path != nullptr && IniFileIsCut(path)) {
    StdErr.Write(kSettingsCut);
    StdErr.WriteName(path);
    StdErr.Write("\n");
  }
  Options& o = options;
  // The lists go into the reader and come back, replaced, into the options.
  Settings settings = {o.toQji,      o.toNew,    o.jis90,    o.exItaiji, o.exUser,
                       o.message,    o.notExchange, o.userExFrom, o.userExTo, o.encoding,
                       o.lineEnds,   Encoding::kShiftJis, o.extended, o.words, o.wordsFile};
  ReadSettingsFile(path, settings);
  // Settings that set nothing are named, once each; the run goes on.
  CheckChosenFile();
  FindUnknownKeys(path, WarnUnknownKey, path);
  delete[] path;
  o.toQji = settings.toQji;
  o.toNew = settings.toNew;
  o.jis90 = settings.jis90;
  o.exItaiji = settings.exItaiji;
  o.exUser = settings.exUser;
  o.message = settings.message;
  o.encoding = settings.encoding;
  o.lineEnds = settings.lineEnds;
  o.listsEncoding = settings.listsEncoding;
  o.notExchange = settings.notExchange;
  o.userExFrom = settings.userExFrom;
  o.userExTo = settings.userExTo;
  o.extended = settings.extended;
  o.words = settings.words;
  o.wordsFile = settings.wordsFile;
}

namespace {

// Whether a file name names its file from the root (or a drive).
bool IsRooted(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  return letter && name[1] == ':';
}

// Writes "<file> の <n> 行目は ..." on standard error: a line of the file of
// the user's words that is left out.
void WarnWordsLine(void* path, uint32_t line) {
  StdErr.WriteName(static_cast<const char*>(path));
  StdErr.Write(kWordsLineOf);
  StdErr.WriteNumber(line);
  StdErr.Write(kWordsLineBad);
}

// The path of the file of the user's words, as a heap copy: a relative
// name from the folder of the settings file. nullptr when memory is
// exhausted.
char* WordsFilePath(const Options& options) {
  const char* name = options.wordsFile;
  if (IsRooted(name)) return StrDup(name);
  char* settings = SettingsPath(options.progDir);
  const char* separator = settings != nullptr ? PlatformLastSeparator(settings) : nullptr;
  char* path = nullptr;
  if (separator == nullptr) {
    path = StrDup(name);
  } else {
    size_t folder = static_cast<size_t>(separator - settings) + 1;
    path = new (std::nothrow) char[folder + std::strlen(name) + 1];
    if (path != nullptr) {
      std::memcpy(path, settings, folder);
      std::strcpy(path + folder, name);
    }
  }
  delete[] settings;
  return path;
}

}  // namespace

void LoadUserWords(Options& options, Encoding to) {
  if (!options.words || options.wordsFile == nullptr || options.userWords != nullptr) return;
  char* path = WordsFilePath(options);
  if (path == nullptr) return;
  Encoding fileEncoding = Encoding::kShiftJis;
  bool failed = false;
  char* read = ReadUserWords(path, fileEncoding, WarnWordsLine, path, failed);
  if (failed) {
    StdErr.Write(kCannotReadWords);
    StdErr.WriteName(path);
    StdErr.Write("\n");
  }
  delete[] path;
  if (read == nullptr) return;
  if (fileEncoding == to) {
    options.userWords = read;
    return;
  }
  // Into the text's encoding, character by character; a line with a
  // character the text's encoding lacks is left out, with its warning.
  char* taken = new (std::nothrow) char[kMaxCharBytes * std::strlen(read) + 1];
  if (taken == nullptr) {
    delete[] read;
    return;
  }
  size_t used = 0;
  for (const char* line = read; *line != '\0';) {
    size_t start = used;
    bool whole = true;
    const char* c = line;
    for (; *c != '\n' && *c != '\0'; c += ListCharBytes(fileEncoding, c)) {
      if (*c == '\t') {
        taken[used++] = '\t';
        continue;
      }
      int got = TakeChar("WordsFile", fileEncoding, c, to, taken + used);
      if (got == 0) whole = false;
      used += static_cast<size_t>(got);
    }
    if (whole) {
      taken[used++] = '\n';
    } else {
      used = start;
    }
    line = *c == '\n' ? c + 1 : c;
  }
  taken[used] = '\0';
  delete[] read;
  if (used == 0) Replace(taken, nullptr);
  options.userWords = taken;
}

void PrepareLists(Options& options, Encoding to) {
  LoadUserWords(options, to);
  Encoding from = options.listsEncoding;
  if (from == to) return;
  options.listsEncoding = to;
  char*& notExchange = options.notExchange;
  char*& userExFrom = options.userExFrom;
  char*& userExTo = options.userExTo;
  Replace(notExchange, TakeList("NotExchange", from, notExchange, to));
  if (userExFrom == nullptr) {
    Replace(userExTo, nullptr);
    return;
  }
  if (userExTo == nullptr) {
    // Without partners the user exchange does nothing; the list is kept.
    Replace(userExFrom, TakeList("UserExFrom", from, userExFrom, to));
    return;
  }
  // A pair is kept only when both of its characters have a form.
  size_t room = kMaxCharBytes * std::strlen(userExFrom) + 1;
  char* takenFrom = new (std::nothrow) char[room];
  char* takenTo = new (std::nothrow) char[room];
  if (takenFrom == nullptr || takenTo == nullptr) {
    delete[] takenFrom;
    delete[] takenTo;
    Replace(userExFrom, nullptr);
    Replace(userExTo, nullptr);
    return;
  }
  size_t fromUsed = 0, toUsed = 0;
  const char* t = userExTo;
  for (const char* f = userExFrom; *f != '\0' && *t != '\0';
       f += ListCharBytes(from, f), t += ListCharBytes(from, t)) {
    int fromGot = TakeChar("UserExFrom", from, f, to, takenFrom + fromUsed);
    int toGot = TakeChar("UserExTo", from, t, to, takenTo + toUsed);
    if (fromGot == 0 || toGot == 0) continue;
    fromUsed += static_cast<size_t>(fromGot);
    toUsed += static_cast<size_t>(toGot);
  }
  takenFrom[fromUsed] = '\0';
  takenTo[toUsed] = '\0';
  if (fromUsed == 0) {
    Replace(takenFrom, nullptr);
    Replace(takenTo, nullptr);
  }
  Replace(userExFrom, takenFrom);
  Replace(userExTo, takenTo);
}
