#include "base/strutil.h"

#include <cstring>
#include <new>

char* StrUpper(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 0x20);
  }
  return text;
}

char* StrDup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

const char* StrFindLast(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == c) found = p;
  }
  return found;
}

char* StrFindLast(char* text, char c) {
  return const_cast<char*>(StrFindLast(static_cast<const char*>(text), c));
}
