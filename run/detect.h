// Telling the input's encoding from its bytes before the pass reads it,
// when no encoding is given: the evidence of charset/detect.h over a
// regular file read only as far as it needs, or over the bytes of a pipe
// held until the evidence decides.
#ifndef JIKAEN_RUN_DETECT_H_
#define JIKAEN_RUN_DETECT_H_

#include <cstddef>

#include "charset/encoding.h"
#include "textio/textfile.h"

// The first bytes of an input that cannot be read again (a pipe, a
// terminal), read to tell its encoding: the pass takes them first.
struct HeldBytes {
  HeldBytes() = default;
  ~HeldBytes() { delete[] bytes; }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  unsigned char* bytes = nullptr;  // owned (new[]); nullptr for none
  size_t length = 0;
};

// Sets `text` to the encoding the input's bytes most plausibly are: a
// regular file is read (from where it stands) only as far as the evidence
// needs; the bytes of any other input are held until the evidence decides,
// the input ends or memory runs out. Returns 1; or 0 for a UTF-16 or
// ISO-2022-JP text, refused with a message on standard error that names
// the input (inName) and how to convert it. REQUIRES: in is open and
// nothing has been read from it.
int DetectEncoding(TextInFile& in, const char* inName, HeldBytes& held, Encoding& text);

#endif  // JIKAEN_RUN_DETECT_H_
