// The values of the encoding and line-end settings, which the settings file
// (Encoding, LineEnds) and the command line (/sjis /euc /utf8, /dos /keep)
// both set.
#ifndef JIKAEN_SETTINGS_MODES_H_
#define JIKAEN_SETTINGS_MODES_H_

#include <cstdint>

// The file encodings: told from the input's bytes (Auto), or fixed.
constexpr int16_t kAutoEncoding = 0;
constexpr int16_t kSjisEncoding = 1;
constexpr int16_t kEucEncoding = 2;
constexpr int16_t kUtf8Encoding = 3;

// The line-end modes: the encoding's own default, the text mode of DOS
// (CR dropped, Ctrl-Z ends the text, LF written as CR LF), or every byte
// kept as it is.
constexpr int16_t kDefaultLineEnds = 0;
constexpr int16_t kDosLineEnds = 1;
constexpr int16_t kKeepLineEnds = 2;

// The extended forms (Extended, /e): on for UTF-8 text and off for the
// others, or on or off whatever the encoding.
constexpr int16_t kExtendedByEncoding = 0;
constexpr int16_t kExtendedOn = 1;
constexpr int16_t kExtendedOff = 2;

#endif  // JIKAEN_SETTINGS_MODES_H_
