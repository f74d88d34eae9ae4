#include "textio/console_encoding.h"

#include "base/platform.h"

namespace {

// Compares a text with a lower-case word, ignoring the case of ASCII letters.
bool EqualsWord(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return *text == '\0';
}

}  // namespace

Encoding ConsoleEncodingFor(const char* setting, bool isTerminal, int localeCodeset) {
  if (setting != nullptr && EqualsWord(setting, "sjis")) return Encoding::kShiftJis;
  if (setting != nullptr && EqualsWord(setting, "utf-8")) return Encoding::kUtf8;
  if (localeCodeset == kLocaleUtf8) return Encoding::kUtf8;
  if (localeCodeset == kLocalePlain && isTerminal) return Encoding::kUtf8;
  return Encoding::kShiftJis;
}

Encoding ChooseConsoleEncoding(int handle) {
  Encoding encoding = ConsoleEncodingFor(PlatformGetEnv("JIKAEN_CONSOLE"), IsCharDevice(handle),
                                         PlatformLocaleCodeset());
  if (encoding == Encoding::kUtf8 && !PlatformHasSjisToUtf8()) return Encoding::kShiftJis;
  return encoding;
}
