// The file of the user's words (the key WordsFile): lines of a word in new
// forms, a TAB and the same word in old forms, read with the limits of the
// settings file (lines of at most kIniLineSize bytes) in the encoding its
// bytes tell.
#ifndef JIKAEN_SETTINGS_USERWORDS_H_
#define JIKAEN_SETTINGS_USERWORDS_H_

#include <cstdint>

#include "charset/encoding.h"

// The most characters of a word of the file (the conversion takes no
// longer ones).
constexpr int kMaxWordsFileChars = 8;

// Reads the file at path. Blank lines and lines starting with ";" or "#"
// are passed over; each other line must be two words of 1 to
// kMaxWordsFileChars characters each, as many in both, around one TAB,
// else warn(context, n)
// is called with its line number n (from 1) and the line is left out.
// Returns the lines kept as one heap text (new[]) of "new\told\n" lines in
// the file's encoding, stored in `encoding` (told from its bytes as the
// settings file's is: Shift-JIS, EUC-JP or UTF-8); nullptr when none is kept, the file cannot be read
// or memory is exhausted (failed set for a file that cannot be read).
char* ReadUserWords(const char* path, Encoding& encoding, void (*warn)(void* context, uint32_t line),
                    void* context, bool& failed);

#endif  // JIKAEN_SETTINGS_USERWORDS_H_
