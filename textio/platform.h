// The program's only door to the operating system: files, standard handles,
// the terminal and the program's own location. Everything else in jikaen
// works on bytes in memory; a port to another system replaces the one file
// that implements this header (platform_posix.cc here).
#ifndef JIKAEN_TEXTIO_PLATFORM_H_
#define JIKAEN_TEXTIO_PLATFORM_H_

#include <cstddef>

// Handles are small non-negative integers; kNoHandle marks none.
constexpr int kNoHandle = -1;
constexpr int kStdOutHandle = 1;
constexpr int kStdErrHandle = 2;

// Opens an existing file for reading only. Returns its handle, or kNoHandle
// when it does not exist, cannot be read, or is a directory.
int PlatformOpenRead(const char* name);

// Creates a file for writing only, or empties an existing one. A new file is
// an ordinary read-write file (as the user's umask allows). Returns its
// handle, or kNoHandle on failure.
int PlatformCreate(const char* name);

// Reads up to size bytes. Returns the count read (0 only at the end of the
// file), or -1 on a read error. Interrupted reads are retried.
long PlatformRead(int handle, void* buffer, size_t size);

// Writes all size bytes, retrying short and interrupted writes. Returns 1
// when every byte was written, 0 when the system refused (a full disk, a
// closed handle).
int PlatformWriteAll(int handle, const void* buffer, size_t size);

// Releases a handle. Returns 1, or 0 when the system reports an error on
// closing (data that could not be written after all).
int PlatformClose(int handle);

// 1 when something of that name exists (its attributes can be read; a
// directory counts), 0 otherwise.
int PlatformExists(const char* name);

// 1 when the name designates the very file that the open handle reads (same
// device and inode: the same name, a hard link or a symbolic link), 0 when it
// does not or when the name does not exist.
int PlatformIsSameFile(int handle, const char* name);

// Returns a heap copy (release with delete[]) of the directory of the running
// executable with a trailing "/", or nullptr when the system cannot tell.
char* PlatformExecutableDir();

// Prepares the process before the program's own work: a reader that goes
// away (standard output piped into a program that ends early) makes later
// writes fail instead of ending the program, so the conversion still
// completes and the failure is reported.
void PlatformStart();

// True when the handle is a terminal. Asked for handle 1 to decide whether
// standard output flushes after every write.
bool IsCharDevice(int handle);

// Reads one key from standard input and returns its byte as 0..255, or -1
// when no byte can be had (end of input or a read error). When standard
// input is a terminal, the key is read without echo, without line editing
// and without signal keys (Ctrl-C arrives as 0x03), and the terminal's
// settings are restored afterwards.
int ReadKey();

#endif  // JIKAEN_TEXTIO_PLATFORM_H_
