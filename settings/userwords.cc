#include "settings/userwords.h"

#include <cstring>
#include <new>
#include <string>

#include "charset/charset.h"
#include "charset/utf8.h"
#include "settings/getini.h"
#include "settings/settings.h"
#include "textio/textfile.h"

namespace {

// The characters of a word, or -1 when a byte of it forms none.
int WordCharacters(Encoding encoding, const char* word) {
  int count = 0;
  for (const char* p = word; *p != '\0'; p += ListCharBytes(encoding, p)) {
    if (!IsWholeListChar(encoding, p)) return -1;
    ++count;
  }
  return count;
}

}  // namespace

char* ReadUserWords(const char* path, Encoding& encoding, void (*warn)(void*, uint32_t),
                    void* context, bool& failed) {
  failed = false;
  encoding = FileEncoding(path);
  TextInFile file;
  file.OpenRegular(path, kIniFileLimit);
  if (file.Fails()) {
    failed = true;
    return nullptr;
  }
  std::string kept;
  char line[kIniLineSize];
  for (uint32_t number = 1;; ++number) {
    file.GetLine(line, kIniLineSize, '\n');
    if (file.State().failed) break;
    bool atEnd = file.State().atEnd != 0;
    const char* text = line;
    if (number == 1 && std::strncmp(text, kUtf8Bom, kUtf8BomSize) == 0) text += kUtf8BomSize;
    if (text[0] != '\0' && text[0] != ';' && text[0] != '#') {
      const char* tab = std::strchr(text, '\t');
      std::string newWord = tab != nullptr ? std::string(text, static_cast<size_t>(tab - text)) : "";
      std::string oldWord = tab != nullptr ? tab + 1 : "";
      int newCount = WordCharacters(encoding, newWord.c_str());
      int oldCount = WordCharacters(encoding, oldWord.c_str());
      if (tab == nullptr || newCount <= 0 || newCount != oldCount || newCount > kMaxWordsFileChars ||
          std::strchr(oldWord.c_str(), '\t') != nullptr) {
        warn(context, number);
      } else {
        kept += newWord + "\t" + oldWord + "\n";
      }
    }
    if (atEnd) break;
  }
  if (kept.empty()) return nullptr;
  char* words = new (std::nothrow) char[kept.size() + 1];
  if (words != nullptr) std::memcpy(words, kept.c_str(), kept.size() + 1);
  return words;
}
