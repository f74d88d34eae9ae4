// Fuzz target for the settings file reader. The input is one parameter byte
// (the size of the result buffer), a section name and a key, each up to a
// NUL, and the rest is the contents of the settings file. It checks that the
// result is always terminated inside the buffer, that the default comes back
// exactly (cut to the buffer) when nothing is found, and that a value found
// is a piece of one line of the file. Then the same contents are read as
// jikaen.ini by ReadSettings, whose settings must keep their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/strutil.h"
#include "charset/charset.h"
#include "charset/mbchar.h"
#include "fuzz/fuzz_support.h"
#include "run/readsettings.h"
#include "settings/getini.h"

namespace {

bool IsFlag(int16_t flag) { return flag == 0 || flag == 1; }

// A list is none or a text of 1 to 255 bytes; only the source list of the
// user exchange can be emptied, by the cut to the target list's length.
void CheckList(const char* list, bool mayBeEmpty) {
  if (list == nullptr) return;
  size_t len = std::strlen(list);
  FUZZ_CHECK((len > 0 || mayBeEmpty) && len <= 255);
}

void CheckReadSettings(const std::string& dir) {
  Options jikaen;
  jikaen.progDir = StrDup((dir + "/").c_str());
  ReadSettings(jikaen);
  FUZZ_CHECK(IsFlag(jikaen.message) && IsFlag(jikaen.toQji) && IsFlag(jikaen.toNew) &&
        IsFlag(jikaen.exItaiji) && IsFlag(jikaen.exUser) && IsFlag(jikaen.jis90));
  FUZZ_CHECK(!(jikaen.toQji && jikaen.toNew));
  CheckList(jikaen.notExchange, false);
  CheckList(jikaen.userExFrom, jikaen.userExTo != nullptr);
  CheckList(jikaen.userExTo, false);
  if (jikaen.userExFrom != nullptr && jikaen.userExTo != nullptr) {
    FUZZ_CHECK(ListCharCount(jikaen.listsEncoding, jikaen.userExFrom) <=
               ListCharCount(jikaen.listsEncoding, jikaen.userExTo));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  uint16_t buffer_size = static_cast<uint16_t>(1 + data[0] % 255 + (data[0] & 1) * 255);
  ++data;
  --size;
  std::string section = TakeText(data, size);
  std::string key = TakeText(data, size);
  std::string contents(reinterpret_cast<const char*>(data), size);

  const std::string path = ScratchFile("jikaen.ini");
  WriteWholeFile(path, data, size);

  static const char kDefault[] = "default-value-that-is-long-enough-to-be-cut";
  std::vector<char> key_text(key.begin(), key.end());
  key_text.push_back('\0');
  // The buffer is exactly as large as the reader is told, so that ASan
  // catches a write past it.
  std::vector<char> buffer(buffer_size, '\x55');
  int16_t found = GetIniString(section.c_str(), key_text.data(), kDefault, buffer.data(),
                               buffer_size, path.c_str());
  FUZZ_CHECK(found == 0 || found == 1);
  size_t len = strnlen(buffer.data(), buffer_size);
  FUZZ_CHECK(len < buffer_size);
  // The key is left as it was or upper-cased in place, and nothing else.
  std::string upper_key = key;
  for (char& c : upper_key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string key_after(key_text.data());
  FUZZ_CHECK(key_after == key || key_after == upper_key);
  std::string value(buffer.data(), len);
  if (found == 0) {
    FUZZ_CHECK(value == std::string(kDefault).substr(0, buffer_size - 1));
  } else {
    FUZZ_CHECK(value.find('\n') == std::string::npos);
    FUZZ_CHECK(TextModeIn(contents).find(value) != std::string::npos);
  }

  CheckReadSettings(ScratchDir());
  return 0;
}
