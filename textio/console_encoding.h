// How the console streams write the program's own texts. They are stored as
// Shift-JIS bytes; a terminal that shows UTF-8 gets them converted, and
// everything else (files, pipes, a Shift-JIS terminal) gets the bytes as
// they are. The environment variable JIKAEN_CONSOLE overrides the choice.
#ifndef JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
#define JIKAEN_TEXTIO_CONSOLE_ENCODING_H_

#include <cstddef>

enum ConsoleEncoding { kSjisConsole, kUtf8Console };

// The most bytes that one character, or the replacement character, takes in
// UTF-8.
constexpr size_t kMaxUtf8CharBytes = 3;

// The rule of the choice. setting is the value of JIKAEN_CONSOLE, or nullptr
// when it is not set: "sjis" gives kSjisConsole and "utf-8" kUtf8Console
// (letters in either case), whatever the handle is. Any other value, and no
// value, leave the choice to the handle: kUtf8Console for a terminal under a
// UTF-8 locale, kSjisConsole otherwise.
ConsoleEncoding ConsoleEncodingFor(const char* setting, bool isTerminal, bool localeIsUtf8);

// The choice for a console stream on the handle, from the environment, the
// handle and the user's locale; kSjisConsole whenever the system cannot
// convert to UTF-8.
ConsoleEncoding ChooseConsoleEncoding(int handle);

// Converts one Shift-JIS text to UTF-8 a piece at a time, so that a text of
// any length goes through a small buffer. A byte sequence that is no valid
// code page 932 character becomes U+FFFD: a lead byte together with the
// trail byte after it (an unassigned code), or a lead byte alone when no
// trail byte follows it (the end of the text, a control character, a blank),
// or a single byte that begins no character. Characters never split between
// pieces. Should the system lack the converter, the bytes come out as they
// are.
class SjisToUtf8 {
 public:
  // The text is not copied and must live as long as the converter.
  SjisToUtf8(const char* text, size_t length);

  // Stores the next piece of UTF-8 at out and returns its length; returns 0
  // once the whole text has been delivered. REQUIRES: room >=
  // kMaxUtf8CharBytes.
  size_t Next(char* out, size_t room);

 private:
  const char* in_;
  size_t left_;
};

#endif  // JIKAEN_TEXTIO_CONSOLE_ENCODING_H_
