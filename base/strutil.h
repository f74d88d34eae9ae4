// Byte-wise text helpers shared by the command line, the file opening, the
// settings file and the conversion pass.
#ifndef JIKAEN_BASE_STRUTIL_H_
#define JIKAEN_BASE_STRUTIL_H_

#include <cstddef>

// Upper-cases the bytes a to z of a NUL-terminated text in place, byte by
// byte (the second byte of a double-byte character too). Returns the text.
char* StrUpper(char* text);

// Returns a heap copy (release with delete[]) of the text, or nullptr when
// memory is exhausted.
char* StrDup(const char* text);

// Returns the position of the last byte of the text equal to c, or nullptr.
// Compares single bytes, not characters.
char* StrFindLast(char* text, char c);
const char* StrFindLast(const char* text, char c);

// Returns the count of bytes equal to c among the count bytes at bytes.
size_t CountBytes(const unsigned char* bytes, size_t count, unsigned char c);

#endif  // JIKAEN_BASE_STRUTIL_H_
