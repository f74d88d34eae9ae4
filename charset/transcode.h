// Every conversion between code page 932, EUC-JP and UTF-8. A text is
// converted in its own encoding; a character changes its encoding only
// here: when it is looked up in the built-in tables (code page 932), when a
// list of the settings file is taken into the text's encoding, and when
// report groups or the program's messages are shown on a console of
// another encoding. EUC-JP is taken as code page 932's rows and cells: a
// two-byte character is the Shift-JIS character of the same row and cell,
// 8E xx the half-width katakana xx; its three-byte characters (JIS X 0212)
// have no form in the other two. The system's converter (through the
// platform) does code page 932 to UTF-8 and back.
#ifndef JIKAEN_CHARSET_TRANSCODE_H_
#define JIKAEN_CHARSET_TRANSCODE_H_

#include <cstddef>

#include "charset/encoding.h"

// The form in `to` of the whole character of `from` at ch (length bytes):
// stores its bytes at out (room for kMaxCharBytes) and returns their count,
// or 0 when `to` has no such character (or the system cannot convert).
int TranscodeChar(Encoding from, const char* ch, int length, Encoding to, char* out);

// Converts a text from one encoding to another a piece at a time, so that
// a text of any length goes through a small buffer; characters never split
// between pieces. What the target lacks comes out as U+FFFD in UTF-8 and
// as "?" in the others; bytes that are no character of the source come out
// as U+FFFD in UTF-8 (a lead byte and its trail byte as one, in Shift-JIS)
// and as they are in the others. Should the system lack the converter,
// code page 932 goes to UTF-8 as it is.
class Transcoder {
 public:
  // The text is not copied and must live as long as the converter.
  Transcoder(Encoding from, Encoding to, const char* text, size_t length);

  // Stores the next piece at out and returns its length; returns 0 once the
  // whole text has been delivered. REQUIRES: room >= kMaxCharBytes.
  size_t Next(char* out, size_t room);

 private:

  Encoding from_;
  Encoding to_;
  const char* in_;
  size_t left_;
};

// The whole text converted at out; returns its length, or a length above
// room (with out holding what fitted) when it does not fit.
size_t TranscodeText(Encoding from, Encoding to, const char* text, size_t length, char* out,
                     size_t room);

#endif  // JIKAEN_CHARSET_TRANSCODE_H_
