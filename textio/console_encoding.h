// Which encoding the console streams write the program's own texts in.
// They are stored as Shift-JIS bytes; a terminal that shows UTF-8 gets them
// converted, and everything else (files, pipes, a Shift-JIS terminal) gets
// the bytes as they are. The environment variable JIKAEN_CONSOLE overrides
// the choice.
#ifndef JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
#define JIKAEN_TEXTIO_CONSOLE_ENCODING_H_

#include "charset/encoding.h"

// The rule of the choice. setting is the value of JIKAEN_CONSOLE, or nullptr
// when it is not set: "sjis" gives Shift-JIS and "utf-8" UTF-8 (letters in
// either case), whatever the handle is. Any other value, and no value,
// leave the choice to the handle: UTF-8 for a terminal under a UTF-8
// locale, Shift-JIS otherwise.
Encoding ConsoleEncodingFor(const char* setting, bool isTerminal, bool localeIsUtf8);

// The choice for a console stream on the handle, from the environment, the
// handle and the user's locale; Shift-JIS whenever the system cannot
// convert to UTF-8.
Encoding ChooseConsoleEncoding(int handle);

#endif  // JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
