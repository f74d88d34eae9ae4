// The program's only door to the operating system: files, standard handles,
// the terminal, threads and the program's own location. Everything else in
// jikaen works on bytes in memory; a port to another system replaces the one
// file that implements this header (platform_posix.cc here).
#ifndef JIKAEN_BASE_PLATFORM_H_
#define JIKAEN_BASE_PLATFORM_H_

#include <cstddef>
#include <cstdint>

// Handles are small non-negative integers; kNoHandle marks none.
constexpr int kNoHandle = -1;
constexpr int kStdInHandle = 0;
constexpr int kStdOutHandle = 1;
constexpr int kStdErrHandle = 2;

// Opens an existing file for reading only. Returns its handle, or kNoHandle
// when it does not exist, cannot be read, or is a directory.
int PlatformOpenRead(const char* name);

// Creates a file for writing only, or empties an existing one. A new file is
// an ordinary read-write file (as the user's umask allows). Returns its
// handle, or kNoHandle on failure.
int PlatformCreate(const char* name);

// A second handle on the same open file, above the standard handles, so
// that it can be closed while the first stays open. Returns it, or
// kNoHandle.
int PlatformDuplicate(int handle);

// Reads up to size bytes. Returns the count read (0 only at the end of the
// file), or -1 on a read error. Interrupted reads are retried.
long PlatformRead(int handle, void* buffer, size_t size);

// 1 when a read of the handle, a pipe or a socket, would return bytes (or
// the end) at once, without waiting for its writer; 0 otherwise, and for
// every other kind of handle.
int PlatformInputWaiting(int handle);

// When the handle is a pipe and the system lets its reader do so, widens it
// (to 1 MiB), so that a writer faster than the reader fills blocks that
// threads can share, with fewer reads. Nothing otherwise.
void PlatformWidenPipe(int handle);

// Reads up to size bytes at the given offset of a regular file, without
// moving its position, so that several threads can read one file side by
// side. Returns the count read (0 only at the end of the file), or -1 on a
// read error. Interrupted reads are retried.
long PlatformReadAt(int handle, void* buffer, size_t size, uint64_t offset);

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

// The program's arguments as the rest of the program takes them: file names
// in the system's own form of bytes, and argument 0 a path of the program.
// Where the system passes the command line as wide characters, the
// arguments are rebuilt from it as UTF-8 (so that a name in any script
// survives whatever the locale), with argument 0 the running executable's
// full path; elsewhere *argc and *argv stay as main received them. The
// texts live until the program ends.
void PlatformArguments(int* argc, char*** argv);

// The last byte of path that separates folders ("/", and on some systems
// also "\"), or nullptr when it has none. The separators are never a byte
// inside a character of the names as PlatformArguments gives them.
const char* PlatformLastSeparator(const char* path);

// True when a file name may start with "/" (an absolute path), so that an
// argument starting with "/" is an option only when it holds no other "/";
// false where every argument starting with "/" is an option.
bool PlatformNamesMayStartWithSlash();

// Returns a heap copy (release with delete[]) of the directory of the running
// executable with a trailing separator, or nullptr when the system cannot
// tell.
char* PlatformExecutableDir();

// A heap copy (release with delete[]) of the path of `file` in the program's
// own `folder` of the user's folder of settings, as the system keeps it:
// $XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or relative,
// on POSIX; %APPDATA% on Windows. nullptr when no such folder is set (empty,
// and on POSIX a relative path, count as unset) or memory is exhausted.
// Whether the file exists is not asked.
char* PlatformUserSettingsPath(const char* folder, const char* file);

// Prepares the process before the program's own work: a reader that goes
// away (standard output piped into a program that ends early) and a file
// size limit make later writes fail instead of ending the program, so the
// conversion still completes and the failure is reported. Every other
// signal that ends the program (unless it was ignored at start) first puts
// the terminal back (see BeginKeyInput) and removes the unfinished output
// (see PlatformCreateBeside).
void PlatformStart();

// True when the handle is a terminal. Asked for handle 1 to decide whether
// standard output flushes after every write, and for both console handles
// to choose how the program's texts are written.
bool IsCharDevice(int handle);

// Reads one key from the key source (standard input, unless
// PlatformKeysFromTerminal chose otherwise) and returns its byte as 0..255,
// or -1 when no byte can be had (end of input, a read error, no source).
// When the source is a terminal, the key is read without echo, without line editing
// and without signal keys (Ctrl-C arrives as 0x03): inside a BeginKeyInput /
// EndKeyInput pair in the mode they set, otherwise in that mode for this one
// read, with the terminal's settings restored afterwards.
int ReadKey();

// Switches a terminal that is the key source to the single-key mode of
// ReadKey until EndKeyInput, so that nothing typed while a question waits,
// between two keys included, is echoed or taken as a signal. A signal that
// ends the program meanwhile restores the terminal first (see
// PlatformStart). Does nothing when the source is no terminal. Pairs do not
// nest.
void BeginKeyInput();
void EndKeyInput();

// True when the key source is a terminal.
bool KeySourceIsTerminal();

// Makes the controlling terminal (/dev/tty) the key source instead of
// standard input, for a run whose standard input is its input file. Without
// a controlling terminal there is no key source: ReadKey then gives -1.
void PlatformKeysFromTerminal();

// The system's code for why the calling thread's last call into the system
// failed (errno; the Win32 last error on Windows), to be taken right after
// the failure, before any other call. 0 when the system gave none. A name
// that designates a folder gives a code whose reason says so.
int PlatformLastError();

// The system's reason for an error code, as its own text in the user's
// language (strerror under the user's locale, or the Win32 message),
// stored as a NUL-terminated text of at most size - 1 bytes; an empty text
// for the code 0. The text belongs to the system's character set, like a
// file name. REQUIRES: size > 0.
void PlatformErrorText(int code, char* text, size_t size);

// The value of an environment variable, or nullptr when it is not set. The
// text belongs to the system; copy it before the environment changes.
const char* PlatformGetEnv(const char* name);

// What the user's locale says of its character set.
constexpr int kLocaleUtf8 = 0;   // UTF-8
constexpr int kLocaleOther = 1;  // another codeset (Shift-JIS, EUC-JP, ...)
constexpr int kLocalePlain = 2;  // "C" or "POSIX", or no locale variable set

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG, as
// setlocale(LC_CTYPE, "") takes them). When the system cannot set that
// locale (it is not installed), the first non-empty of LC_ALL, LC_CTYPE and
// LANG decides: "C" and "POSIX" are kLocalePlain, a codeset "UTF-8" or
// "utf8", in any case, after the "." of a name such as ja_JP.UTF-8 (up to
// an "@") kLocaleUtf8, anything else kLocaleOther. Windows has no locale
// variables: kLocaleUtf8 when the ANSI code page is UTF-8, else
// kLocaleOther. The program's own locale is left as it was.
int PlatformLocaleCodeset();

// 1 when the system can convert code page 932 to UTF-8, 0 otherwise.
int PlatformHasSjisToUtf8();

// Converts one code page 932 character, the `length` bytes at in (1 or 2),
// to UTF-8 at out (room for 4 bytes). Returns the count of bytes stored, or
// 0 when the system's table has no such character or the system cannot
// convert at all.
size_t PlatformSjisCharToUtf8(const char* in, size_t length, char* out);

// Converts one UTF-8 character, the `length` bytes at in, to code page 932
// at out (room for 2 bytes). Returns the count of bytes stored (1 or 2), or
// 0 when the character has no code page 932 code or the system cannot
// convert at all. REQUIRES: the bytes are one well-formed sequence.
size_t PlatformUtf8CharToSjis(const char* in, size_t length, char* out);

// Ends the program as the interrupt signal (SIGINT) from the terminal
// would: the terminal is put back and the unfinished output removed first
// (see PlatformStart). Returns only when that signal was ignored at start.
void PlatformInterrupt();

// --- Threads, for the worker pool (base/workers.h) ---

// Starts a thread that runs main(context) and is never joined, with a stack
// of stackBytes bytes whatever the process's stack limit. Where the system
// has signals, every signal is blocked in the thread, so that the program's
// signals are taken by its main thread. Returns 1, or 0 when the system
// refuses the thread.
int PlatformStartThread(void (*main)(void* context), void* context, size_t stackBytes);

// The processors the program may run on (its affinity, where the system
// has one), at least 1.
int PlatformProcessorCount();

// --- Files told apart by what they are, and an output put in place whole ---

// Opens an existing regular file for reading only, without ever waiting: a
// FIFO, a device or a directory is not opened, and a read of it that would
// wait (a file of the system's that is fed as it is read) is a read error
// (-1). Returns its handle, or kNoHandle.
int PlatformOpenRegularRead(const char* name);

// 1 when both open handles are the very same file (device and inode): a
// test that no renaming or linking of names can get around.
int PlatformIsSameOpenFile(int handle, int other);

// What makes the file that the name designates (its symbolic links
// followed) that file whatever names lead to it: device and inode (the
// volume's serial number and the file's index on Windows). Returns 1 and
// stores them, or 0 when nothing of the name can be looked at.
int PlatformFileIdentity(const char* name, uint64_t* device, uint64_t* file);

// 1 when the open handle is a regular file.
int PlatformIsRegularFile(int handle);

// The size in bytes of the open file; 0 when the system cannot tell.
uint64_t PlatformFileSize(int handle);

// The offset from the start of the open regular file at which its next
// read begins (more than 0 when a file given as standard input was read in
// part before); 0 when the system cannot tell.
uint64_t PlatformPosition(int handle);

// Results of PlatformOpenExisting and PlatformReserveName besides a handle.
constexpr int kNameFree = -2;   // nothing of the name exists
constexpr int kNameTaken = -3;  // something of the name exists

// Opens an existing file for writing without changing it (so a file the
// user may not write is refused). Returns its handle, kNameFree when
// nothing of the name exists (a symbolic link that leads nowhere included),
// or kNoHandle when it cannot be opened for writing.
int PlatformOpenExisting(const char* name);

// Empties the file of an open handle. Returns 1, or 0 on failure.
int PlatformTruncate(int handle);

// Creates an empty file at a free name for writing, exclusively, as an
// ordinary read-write file (as the umask allows), and keeps it as the
// output's reservation (a symbolic link that leads nowhere is followed: the
// file is made where it leads, and the link stays): PlatformPutInPlace
// replaces it only while it is still this empty file, and
// PlatformDiscardOutput and an ending signal remove it. Returns its handle,
// kNameTaken when something of the name exists, or kNoHandle on another
// failure. At most one reservation at a time.
int PlatformReserveName(const char* name);

// Creates a new file for writing, exclusively, under a name of the
// program's own in the directory of the file that `name` designates (its
// symbolic links followed), and keeps it as the output's new file, to be
// put in place of that file by PlatformPutInPlace. When `like` is an open
// file, the new file takes its permission bits, owner and group, and on
// POSIX systems every extended attribute of it that can be read, its ACL
// among them (on Windows the replacement keeps the old file's ACL and
// attributes); otherwise those of any new file. Returns the handle, or
// kNoHandle when no such file can be made there or it cannot take one of
// those (nothing is then left behind). At most one new file at a time.
int PlatformCreateBeside(const char* name, int like);


// Creates a new file for writing, exclusively, under a name of the
// program's own in the temporary folder ($TMPDIR when it is an absolute
// path, else /tmp; on Windows the user's temporary folder), readable and
// writable by the user alone: for an output beside which no new file can be
// made, the whole text goes there first and is copied over the output only
// once complete. It is kept like the new file of PlatformCreateBeside
// (PlatformDiscardOutput and an ending signal remove it) until
// PlatformKeepSpool, but PlatformPutInPlace never moves it. Returns its
// handle, with *name a heap copy (new[]) of its name; or kNoHandle, with
// *name nullptr, when no such file can be made (nothing is then left
// behind).
int PlatformCreateSpool(char** name);

// Lets go of the file of PlatformCreateSpool without removing it: from now
// on neither PlatformDiscardOutput nor an ending signal removes it, since
// it may hold the only whole copy of the text.
void PlatformKeepSpool();

// Removes the file of that name. Returns 1, or 0 on failure.
int PlatformRemove(const char* name);

// Results of PlatformPutInPlace.
constexpr int kPlaceDone = 1;
constexpr int kPlaceTaken = 2;   // the name was taken by another meanwhile
constexpr int kPlaceFailed = 0;  // the system refused

// Puts the closed new file in place: onto the reservation while that is
// still the empty file made (kPlaceTaken otherwise, when nothing of ours is
// left at the name and the other file is untouched), else onto the file it
// was made beside. Without a new file (the output was written in place) it
// only lets go of the reservation. On any result but kPlaceDone the new
// file and the reservation are removed.
int PlatformPutInPlace();

// Removes the new file and the reservation, if any are kept (the
// reservation only while it is still the file made, and empty when a new
// file was made). Does nothing otherwise.
void PlatformDiscardOutput();

#endif  // JIKAEN_BASE_PLATFORM_H_
