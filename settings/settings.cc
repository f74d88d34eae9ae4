// The eight keys of the settings file and what each of them sets.
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/strutil.h"
#include "charset/charset.h"
#include "charset/detect.h"
#include "settings/getini.h"
#include "textio/textfile.h"

namespace {

const char kSection[] = "Jikaen";

// Bytes of one value, terminator included: a value keeps at most 255 bytes.
constexpr uint16_t kValueSize = 256;

// Room for the longest key, "NotExchange", and its terminator.
constexpr size_t kKeySize = 16;

// Every key that the settings file can hold.
const char* const kKeys[] = {"Exchange", "Code",     "ExItaiji", "ExUser",   "Message",  "NotExchange",
                             "UserExFrom", "UserExTo", "Encoding", "LineEnds", "Extended", "Words",
                             "WordsFile"};

// Bytes of a line looked at for its key, terminator included, as the
// reader takes them.
constexpr size_t kLineSize = 512;

// Whether a key, as written, is one of kKeys without regard to ASCII case.
bool IsKnownKey(const char* key) {
  char upper[kLineSize];
  CopyBounded(upper, key, sizeof upper);
  StrUpper(upper);
  for (const char* known : kKeys) {
    char word[kKeySize];
    CopyBounded(word, known, sizeof word);
    if (std::strcmp(upper, StrUpper(word)) == 0) return true;
  }
  return false;
}

// Reads the next line of the file into line (at most kLineSize - 1 bytes of
// it; the rest is passed over). Returns 0 at the end of the file.
int NextLine(TextInFile& file, char* line) {
  size_t used = 0;
  int c = file.GetByte();
  if (c < 0) return 0;
  while (c >= 0 && c != '\n') {
    if (used + 1 < kLineSize) line[used++] = static_cast<char>(c);
    c = file.GetByte();
  }
  line[used] = '\0';
  return 1;
}

// Leaves in value (kValueSize bytes) the key's value in the settings file,
// or its default text. A path of none gives the default, as a missing file
// does.
void ReadValue(const char* path, const char* key, const char* defaultText,
               char* value) {
  if (path == nullptr) {
    CopyBounded(value, defaultText, kValueSize);
    return;
  }
  char keyText[kKeySize];  // the reader upper-cases the key in place
  CopyBounded(keyText, key, sizeof keyText);
  GetIniString(kSection, keyText, defaultText, value, kValueSize, path);
}

// The same for a switch key: the value comes back upper-cased.
void ReadSwitch(const char* path, const char* key, const char* defaultText,
                char* value) {
  ReadValue(path, key, defaultText, value);
  StrUpper(value);
}

bool Is(const char* value, const char* word) {
  return std::strcmp(value, word) == 0;
}

// Replaces an owned list by a copy of the value, or by none when the value
// is empty or no copy can be made.
void SetList(char*& list, const char* value) {
  delete[] list;
  list = value[0] != '\0' ? StrDup(value) : nullptr;
}

// Cuts userExFrom to as many characters as userExTo has, so that every
// character of the one has a partner in the other.
void TrimUserExchange(Encoding encoding, char* userExFrom, const char* userExTo) {
  if (userExFrom == nullptr || userExTo == nullptr) return;
  int16_t fromCount = static_cast<int16_t>(ListCharCount(encoding, userExFrom));
  int16_t toCount = static_cast<int16_t>(ListCharCount(encoding, userExTo));
  if (toCount < fromCount) {
    *ListNthChar(encoding, userExFrom, static_cast<uint16_t>(toCount)) = '\0';
  }
}

}  // namespace

Encoding FileEncoding(const char* path) {
  TextInFile file;
  file.OpenRegular(path, kIniFileLimit);
  if (file.Fails()) return Encoding::kShiftJis;
  unsigned char bytes[4096];
  EncodingDetector detector;
  for (long got; !detector.Decided() && (got = file.ReadRaw(bytes, sizeof bytes)) > 0;) {
    detector.Add(bytes, static_cast<size_t>(got));
  }
  switch (detector.Verdict()) {
    case Reading::kEucJp:
      return Encoding::kEucJp;
    case Reading::kUtf8:
      return Encoding::kUtf8;
    default:
      return Encoding::kShiftJis;
  }
}

void ReadSettingsFile(const char* path, Settings& settings) {
  char value[kValueSize];

  ReadSwitch(path, "Exchange", "ToQji", value);
  if (Is(value, "TONEW")) {
    settings.toQji = 0;
    settings.toNew = 1;
  } else if (Is(value, "TOQJI")) {
    settings.toQji = 1;
    settings.toNew = 0;
  } else if (Is(value, "NO")) {
    settings.toQji = 0;
    settings.toNew = 0;
  }

  ReadSwitch(path, "Code", "JIS78", value);
  settings.jis90 = Is(value, "JIS90") ? 1 : 0;

  ReadSwitch(path, "ExItaiji", "Yes", value);
  settings.exItaiji = Is(value, "NO") ? 0 : 1;

  ReadSwitch(path, "ExUser", "No", value);
  settings.exUser = Is(value, "YES") ? 1 : 0;

  ReadSwitch(path, "Message", "Yes", value);
  settings.message = Is(value, "NO") ? 0 : 1;

  // The lists are taken byte for byte, in their own case.
  ReadValue(path, "NotExchange", "", value);
  SetList(settings.notExchange, value);
  ReadValue(path, "UserExFrom", "", value);
  SetList(settings.userExFrom, value);
  ReadValue(path, "UserExTo", "", value);
  SetList(settings.userExTo, value);

  ReadSwitch(path, "Encoding", "Auto", value);
  settings.encoding.reset();
  if (Is(value, "SJIS")) settings.encoding = Encoding::kShiftJis;
  if (Is(value, "EUC")) settings.encoding = Encoding::kEucJp;
  if (Is(value, "UTF-8") || Is(value, "UTF8")) settings.encoding = Encoding::kUtf8;

  ReadSwitch(path, "LineEnds", "", value);
  settings.lineEnds.reset();
  if (Is(value, "DOS")) settings.lineEnds = LineEnds::kDos;
  if (Is(value, "KEEP")) settings.lineEnds = LineEnds::kKeep;

  ReadSwitch(path, "Extended", "", value);
  settings.extended.reset();
  if (Is(value, "YES")) settings.extended = true;
  if (Is(value, "NO")) settings.extended = false;

  ReadSwitch(path, "Words", "No", value);
  settings.words = Is(value, "YES") ? 1 : 0;

  ReadValue(path, "WordsFile", "", value);
  SetList(settings.wordsFile, value);

  settings.listsEncoding = path != nullptr ? FileEncoding(path) : Encoding::kShiftJis;
  TrimUserExchange(settings.listsEncoding, settings.userExFrom, settings.userExTo);
}

void FindUnknownKeys(const char* path, void (*unknown)(void* context, const char* key, uint32_t line),
                     void* context) {
  if (path == nullptr) return;
  TextInFile file;
  file.OpenRegular(path, kIniFileLimit);
  if (file.Fails()) return;
  char wanted[kKeySize];
  CopyBounded(wanted, "[JIKAEN]", sizeof wanted);
  char line[kLineSize];
  bool inSection = false;
  for (uint32_t number = 1; NextLine(file, line); ++number) {
    char* text = line;
    if (number == 1 && std::strncmp(text, kUtf8Bom, kUtf8BomSize) == 0) text += kUtf8BomSize;
    if (text[0] == '[') {
      // The first header of the section starts it; any later header ends it.
      if (inSection) return;
      char header[kLineSize];
      CopyBounded(header, text, sizeof header);
      inSection = std::strcmp(StrUpper(header), wanted) == 0;
      continue;
    }
    if (!inSection || text[0] == ';' || text[0] == '\0') continue;
    if (SplitKeyValue(text) == nullptr || text[0] == '\0') continue;
    if (!IsKnownKey(text)) unknown(context, text, number);
  }
}
