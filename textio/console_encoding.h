// Which encoding the console streams write the program's own texts in, and
// so how they end their lines. The texts are stored as Shift-JIS bytes; a
// stream that writes UTF-8 converts them and ends each line with LF alone,
// one that writes Shift-JIS hands over their bytes with every line ending
// in CR LF. The choice follows the user's locale; the environment variable
// JIKAEN_CONSOLE overrides it.
#ifndef JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
#define JIKAEN_TEXTIO_CONSOLE_ENCODING_H_

#include "charset/encoding.h"

// The rule of the choice. setting is the value of JIKAEN_CONSOLE, or nullptr
// when it is not set: "sjis" gives Shift-JIS and "utf-8" UTF-8 (letters in
// either case), whatever the handle is. Any other value, and no value,
// leave the choice to the locale (kLocaleUtf8, kLocaleOther or
// kLocalePlain, see PlatformLocaleCodeset): UTF-8 for a UTF-8 locale,
// Shift-JIS for another codeset, and for "C", "POSIX" or no locale at all
// UTF-8 on a terminal (what terminals show) and Shift-JIS elsewhere.
Encoding ConsoleEncodingFor(const char* setting, bool isTerminal, int localeCodeset);

// The choice for a console stream on the handle, from the environment, the
// handle and the user's locale; Shift-JIS whenever the system cannot
// convert to UTF-8.
Encoding ChooseConsoleEncoding(int handle);

#endif  // JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
