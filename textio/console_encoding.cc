#include "textio/console_encoding.h"

#include <cstring>

#include "base/platform.h"

namespace {

// "\xEF\xBF\xBD": U+FFFD REPLACEMENT CHARACTER in UTF-8.
const char kReplacement[] = "\xef\xbf\xbd";

// Compares a text with a lower-case word, ignoring the case of ASCII letters.
bool EqualsWord(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return *text == '\0';
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7e) || (c >= 0x80 && c <= 0xfc); }

// The bytes that one U+FFFD stands for, at a place where the converter found
// no valid character. REQUIRES: left >= 1.
size_t InvalidSequenceLength(const char* at, size_t left) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
  return left >= 2 && IsLead(p[0]) && IsTrail(p[1]) ? 2 : 1;
}

}  // namespace

ConsoleEncoding ConsoleEncodingFor(const char* setting, bool isTerminal, bool localeIsUtf8) {
  if (setting != nullptr && EqualsWord(setting, "sjis")) return kSjisConsole;
  if (setting != nullptr && EqualsWord(setting, "utf-8")) return kUtf8Console;
  return isTerminal && localeIsUtf8 ? kUtf8Console : kSjisConsole;
}

ConsoleEncoding ChooseConsoleEncoding(int handle) {
  const char* setting = PlatformGetEnv("JIKAEN_CONSOLE");
  bool isTerminal = IsCharDevice(handle);
  // The locale and the converter matter only where UTF-8 could be chosen.
  bool localeIsUtf8 = isTerminal && PlatformLocaleIsUtf8();
  ConsoleEncoding encoding = ConsoleEncodingFor(setting, isTerminal, localeIsUtf8);
  if (encoding == kUtf8Console && !PlatformHasSjisToUtf8()) return kSjisConsole;
  return encoding;
}

SjisToUtf8::SjisToUtf8(const char* text, size_t length) : in_(text), left_(length) {}

size_t SjisToUtf8::Next(char* out, size_t room) {
  char* end = out;
  while (left_ > 0) {
    int outcome = PlatformSjisToUtf8(&in_, &left_, &end, &room);
    if (outcome == kConvertDone || outcome == kConvertOutFull) break;
    if (outcome == kConvertUnavailable) {
      size_t take = left_ < room ? left_ : room;
      std::memcpy(end, in_, take);
      end += take;
      in_ += take;
      left_ -= take;
      break;
    }
    if (room < sizeof kReplacement - 1) break;
    std::memcpy(end, kReplacement, sizeof kReplacement - 1);
    end += sizeof kReplacement - 1;
    room -= sizeof kReplacement - 1;
    size_t skip = InvalidSequenceLength(in_, left_);
    in_ += skip;
    left_ -= skip;
  }
  return static_cast<size_t>(end - out);
}
