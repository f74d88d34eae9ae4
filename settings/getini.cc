#include "settings/getini.h"

#include <cstring>
#include <new>

#include "base/strutil.h"
#include "charset/utf8.h"

namespace {

constexpr char kLineFeed = '\n';
constexpr char kHeaderOpen = '[';
constexpr char kHeaderClose = ']';
constexpr char kCommentMark = ';';
constexpr char kKeyValueMark = '=';

// The bytes that end a key, and those that end a value.
const char kKeyEnders[] = "\t ";
const char kValueEnders[] = "\t ;";

// A heap copy of the section name with "]" appended, upper-cased: the rest
// of a header line after its "[" as it must read to match. nullptr when
// memory is exhausted.
char* MakeWantedHeader(const char* section) {
  size_t length = std::strlen(section);
  char* wanted = new (std::nothrow) char[length + 2];
  if (wanted == nullptr) return nullptr;
  std::memcpy(wanted, section, length);
  wanted[length] = kHeaderClose;
  wanted[length + 1] = '\0';
  return StrUpper(wanted);
}

}  // namespace

int16_t GetIniString(const char* section, char* key, const char* defaultText,
                     char* buffer, uint16_t size, const char* fileName) {
  GetIni ini(fileName);
  if (ini.IsOpen() && ini.FindSection(section) &&
      ini.FindKey(key, buffer, size)) {
    return 1;
  }
  CopyBounded(buffer, defaultText, size);
  return 0;
}

int16_t IniFileIsCut(const char* fileName) {
  TextInFile file;
  file.OpenRegular(fileName, kIniFileLimit + 1);
  unsigned char bytes[4096];
  uint64_t total = 0;
  for (long got; (got = file.ReadRaw(bytes, sizeof bytes)) > 0;) total += static_cast<uint64_t>(got);
  return total > kIniFileLimit ? 1 : 0;
}

GetIni::GetIni(const char* fileName)
    : lineBuffer(new (std::nothrow) char[kIniLineSize]) {
  // Only a regular file: a FIFO or a device would never end, or never come.
  file.OpenRegular(fileName, kIniFileLimit);
  // A byte-order mark (a file saved as UTF-8) is no part of the first line.
  size_t count = 0;
  const unsigned char* bytes = file.Buffered(count);
  if (count >= kUtf8BomSize && std::memcmp(bytes, kUtf8Bom, kUtf8BomSize) == 0) {
    file.Take(kUtf8BomSize);
  }
}

GetIni::~GetIni() {
  delete[] lineBuffer;
  file.Close();
}

int16_t GetIni::IsOpen() const {
  return lineBuffer != nullptr && !file.Fails() ? 1 : 0;
}

int16_t GetIni::FindSection(const char* section) {
  char* wanted = MakeWantedHeader(section);
  if (wanted == nullptr) return 0;
  int16_t found = 0;
  for (;;) {
    int16_t first = file.GetByte();
    if (first == -1) break;
    if (first == kHeaderOpen) {
      file.GetLine(lineBuffer, kIniLineSize, kLineFeed);
      if (std::strcmp(StrUpper(lineBuffer), wanted) == 0) {
        found = 1;
        break;
      }
    } else if (first != kLineFeed) {
      file.SkipLine(kIniLineSize, kLineFeed);
    }
  }
  delete[] wanted;
  return found;
}

int16_t GetIni::FindKey(char* key, char* buffer, uint16_t size) {
  StrUpper(key);
  for (;;) {
    int16_t first = file.PeekByte();
    if (first == -1) return 0;
    if (first == kCommentMark || first == kLineFeed) {
      file.SkipLine(kIniLineSize, kLineFeed);
      continue;
    }
    file.GetLine(lineBuffer, kIniLineSize, kLineFeed);
    char* value = SplitKeyValue(lineBuffer);
    if (value == nullptr) continue;
    // The key now ends at a NUL of its own, so only the key is upper-cased
    // and the value keeps its case.
    if (std::strcmp(StrUpper(lineBuffer), key) == 0) {
      CopyBounded(buffer, value, size);
      return 1;
    }
  }
}

char* SplitKeyValue(char* line) {
  char* mark = std::strchr(line, kKeyValueMark);
  if (mark == nullptr) return nullptr;
  *mark = '\0';
  size_t keyLength = std::strcspn(line, kKeyEnders);
  if (keyLength > 0) line[keyLength] = '\0';
  char* value = mark + 1;
  value += std::strspn(value, kKeyEnders);
  size_t valueLength = std::strcspn(value, kValueEnders);
  if (valueLength > 0) value[valueLength] = '\0';
  return value;
}

void CopyBounded(char* dest, const char* source, uint16_t size) {
  uint16_t i = 0;
  for (; i + 1 < size && source[i] != '\0'; ++i) dest[i] = source[i];
  dest[i] = '\0';
}
