// Placeholder until the settings file reader is written.
#include "settings/getini.h"

int16_t GetIniString(const char*, char*, const char* defaultText, char* buffer, uint16_t size,
                     const char*) {
  CopyBounded(buffer, defaultText, size);
  return 0;
}

void CopyBounded(char* dest, const char* source, uint16_t size) {
  uint16_t i = 0;
  for (; i + 1 < size && source[i] != '\0'; ++i) dest[i] = source[i];
  dest[i] = '\0';
}
