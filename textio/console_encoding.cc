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

Encoding ConsoleEncodingFor(const char* setting, bool isTerminal, bool localeIsUtf8) {
  if (setting != nullptr && EqualsWord(setting, "sjis")) return Encoding::kShiftJis;
  if (setting != nullptr && EqualsWord(setting, "utf-8")) return Encoding::kUtf8;
  return isTerminal && localeIsUtf8 ? Encoding::kUtf8 : Encoding::kShiftJis;
}

Encoding ChooseConsoleEncoding(int handle) {
  const char* setting = PlatformGetEnv("JIKAEN_CONSOLE");
  bool isTerminal = IsCharDevice(handle);
  // The locale and the converter matter only where UTF-8 could be chosen.
  bool localeIsUtf8 = isTerminal && PlatformLocaleIsUtf8();
  Encoding encoding = ConsoleEncodingFor(setting, isTerminal, localeIsUtf8);
  if (encoding == Encoding::kUtf8 && !PlatformHasSjisToUtf8()) return Encoding::kShiftJis;
  return encoding;
}
