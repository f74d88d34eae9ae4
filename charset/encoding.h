// The encodings that the program reads and writes. Shift-JIS (code page
// 932) is the program's own: its built-in tables, its messages and the
// lists of a Shift-JIS settings file are in it. Text in EUC-JP or UTF-8 is
// converted in its own encoding, each character that a table holds being
// looked up by its Shift-JIS form. The consoles take Shift-JIS or UTF-8.
#ifndef JIKAEN_CHARSET_ENCODING_H_
#define JIKAEN_CHARSET_ENCODING_H_

#include <cstdint>

enum class Encoding : uint8_t { kShiftJis, kEucJp, kUtf8 };

// The most bytes of one character in any of the encodings.
constexpr int kMaxCharBytes = 4;

#endif  // JIKAEN_CHARSET_ENCODING_H_
