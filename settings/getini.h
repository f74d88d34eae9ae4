// Reading one value of an INI-style settings file by section and key.
// Section names and keys are compared without regard to ASCII case; values
// come back byte for byte. The file is opened and scanned anew for each
// value and never written.
#ifndef JIKAEN_SETTINGS_GETINI_H_
#define JIKAEN_SETTINGS_GETINI_H_

#include <cstdint>

#include "textio/textfile.h"

// Bytes of one line examined at a time, the terminating NUL included.
constexpr uint16_t kIniLineSize = 512;

// A settings file is read up to its first kIniFileLimit bytes: the rest of
// a larger one is not looked at.
constexpr uint64_t kIniFileLimit = 1 << 20;

// 1 when the file holds more than kIniFileLimit bytes (it reads the first
// kIniFileLimit + 1 of them to tell, never waiting), else 0.
int16_t IniFileIsCut(const char* fileName);

// Leaves in buffer the value of key under [section] in the file, or the
// default text when the file, the section or the key is missing. Returns 1
// for a value found, 0 for the default. The key is upper-cased in place.
// REQUIRES: size >= 1.
int16_t GetIniString(const char* section, char* key, const char* defaultText,
                     char* buffer, uint16_t size, const char* fileName);

// One lookup in a settings file: owns the open file and the line buffer.
class GetIni {
 public:
  // Opens the file and allocates the line buffer.
  explicit GetIni(const char* fileName);
  // Releases the buffer and closes the file.
  ~GetIni();
  GetIni(const GetIni&) = delete;
  GetIni& operator=(const GetIni&) = delete;

  // 1 when the buffer exists and the file opened.
  int16_t IsOpen() const;

  // Reads on to the first header "[section]" (ASCII case ignored, nothing
  // else on the line). 1 leaves the file at the start of the next line.
  int16_t FindSection(const char* section);

  // Reads on to the first key line whose key matches (key is upper-cased in
  // place) and copies its value into buffer with CopyBounded. The search
  // runs to the end of the file, past later headers. On 0 the buffer is
  // untouched.
  int16_t FindKey(char* key, char* buffer, uint16_t size);

 private:
  char* lineBuffer;
  TextInFile file;
};

// Splits a key line in place at its first "=": ends the key at its first
// tab or blank (unless the key starts with one), skips tabs and blanks after
// the "=", and ends the value at its first tab, blank or ";" (unless the
// value starts with one). Returns the value, or nullptr when there is no "="
// (the line is then unchanged).
char* SplitKeyValue(char* line);

// Copies source into dest of the given size, truncating byte by byte and
// always terminating. REQUIRES: size >= 1.
void CopyBounded(char* dest, const char* source, uint16_t size);

#endif  // JIKAEN_SETTINGS_GETINI_H_
