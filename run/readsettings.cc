// The run object's part of the settings file: where the file is, the values
// it gives taken into the run's fields, and the lists of a UTF-8 file made
// into Shift-JIS.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "base/utf8.h"
#include "run/jikaen.h"
#include "settings/settings.h"
#include "textio/console.h"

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
  return Joined(progDir, kSettingsFileName, "");
}

// Releases a list and takes another.
void Replace(char*& list, char* value) {
  delete[] list;
  list = value;
}

// Writes the warning for a character of the list named `key` that has no
// code page 932 code: the character as U+XXXX (a stray byte as 0xXX).
void WarnNoSjis(const char* key, const char* character, size_t length) {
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

// Stores the code page 932 form of the UTF-8 character at in (length
// bytes) at out; returns its length, or 0 after the warning when it has
// none.
size_t CharToSjis(const char* key, const char* in, size_t length, char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  size_t got = Utf8SequenceLength(p, length) == length ? PlatformUtf8CharToSjis(in, length, out) : 0;
  if (got == 0) WarnNoSjis(key, in, length);
  return got;
}

// A Shift-JIS list made from a UTF-8 one, nullptr when it comes out empty
// or memory is exhausted. A character takes at most 2 bytes there.
char* SjisList(const char* key, const char* utf8) {
  if (utf8 == nullptr) return nullptr;
  char* list = new (std::nothrow) char[2 * std::strlen(utf8) + 1];
  if (list == nullptr) return nullptr;
  size_t used = 0;
  for (const char* c = utf8; *c != '\0'; c += Utf8CharBytes(c)) {
    used += CharToSjis(key, c, Utf8CharBytes(c), list + used);
  }
  list[used] = '\0';
  if (used == 0) Replace(list, nullptr);
  return list;
}

}  // namespace

void Jikaen::ReadSettings() {
  char* path = SettingsPath(progDir);
  // The lists go into the reader and come back, replaced, into the fields.
  Settings settings = {toQji,      toNew,    jis90,    exItaiji, exUser, message, notExchange,
                       userExFrom, userExTo, encoding, lineEnds, 0};
  ReadSettingsFile(path, settings);
  delete[] path;
  toQji = settings.toQji;
  toNew = settings.toNew;
  jis90 = settings.jis90;
  exItaiji = settings.exItaiji;
  exUser = settings.exUser;
  message = settings.message;
  encoding = settings.encoding;
  lineEnds = settings.lineEnds;
  listsUtf8 = settings.listsUtf8;
  if (listsUtf8) {
    // The lists are UTF-8 texts: kept as such, and made into Shift-JIS only
    // for a run that needs them so (PrepareLists).
    Replace(notExchangeUtf8, settings.notExchange);
    Replace(userExFromUtf8, settings.userExFrom);
    Replace(userExToUtf8, settings.userExTo);
    settings.notExchange = settings.userExFrom = settings.userExTo = nullptr;
  }
  notExchange = settings.notExchange;
  userExFrom = settings.userExFrom;
  userExTo = settings.userExTo;
}

void Jikaen::PrepareLists() {
  if (!listsUtf8) return;
  Replace(notExchange, SjisList("NotExchange", notExchangeUtf8));
  Replace(userExFrom, nullptr);
  Replace(userExTo, nullptr);
  if (userExFromUtf8 == nullptr) return;
  if (userExToUtf8 == nullptr) {
    // Without partners the user exchange does nothing; the list is kept.
    Replace(userExFrom, SjisList("UserExFrom", userExFromUtf8));
    return;
  }
  // A pair is kept only when both of its characters have a code.
  size_t room = 2 * std::strlen(userExFromUtf8) + 1;
  char* from = new (std::nothrow) char[room];
  char* to = new (std::nothrow) char[room];
  if (from == nullptr || to == nullptr) {
    delete[] from;
    delete[] to;
    return;
  }
  size_t fromUsed = 0, toUsed = 0;
  const char* t = userExToUtf8;
  for (const char* f = userExFromUtf8; *f != '\0' && *t != '\0';
       f += Utf8CharBytes(f), t += Utf8CharBytes(t)) {
    size_t fromGot = CharToSjis("UserExFrom", f, Utf8CharBytes(f), from + fromUsed);
    size_t toGot = CharToSjis("UserExTo", t, Utf8CharBytes(t), to + toUsed);
    if (fromGot == 0 || toGot == 0) continue;
    fromUsed += fromGot;
    toUsed += toGot;
  }
  from[fromUsed] = '\0';
  to[toUsed] = '\0';
  if (fromUsed == 0) {
    Replace(from, nullptr);
    Replace(to, nullptr);
  }
  userExFrom = from;
  userExTo = to;
}
