// POSIX implementation of platform.h: the only file of the program that
// makes system calls.
#include "base/platform.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A file must never take the place of a standard handle that the program was
// started without: standard input would then answer the overwrite question
// from the input file, and standard output would write into the output file.
// Moves such a descriptor above 2, leaving the standard handle closed.
int AboveStandardHandles(int fd) {
  if (fd < 0 || fd > kStdErrHandle) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, kStdErrHandle + 1);
  close(fd);
  return moved < 0 ? kNoHandle : moved;
}

}  // namespace

int PlatformOpenRead(const char* name) {
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  fd = AboveStandardHandles(fd);
  if (fd < 0) return kNoHandle;
  struct stat st;
  int looked = fstat(fd, &st);
  if (looked != 0 || S_ISDIR(st.st_mode)) {
    int error = looked != 0 ? errno : EISDIR;
    close(fd);
    errno = error;
    return kNoHandle;
  }
  return fd;
}

int PlatformCreate(const char* name) {
  int fd;
  do {
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  fd = AboveStandardHandles(fd);
  return fd < 0 ? kNoHandle : fd;
}

int PlatformDuplicate(int handle) {
  int fd = fcntl(handle, F_DUPFD_CLOEXEC, kStdErrHandle + 1);
  return fd < 0 ? kNoHandle : fd;
}

long PlatformRead(int handle, void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(handle, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<long>(got);
}

int PlatformInputWaiting(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return 0;
  struct pollfd ready = {handle, POLLIN, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & (POLLIN | POLLHUP)) != 0 ? 1 : 0;
}

void PlatformWidenPipe(int handle) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(handle, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(handle, F_SETPIPE_SZ, 1 << 20);
#else
  (void)handle;
#endif
}

long PlatformReadAt(int handle, void* buffer, size_t size, uint64_t offset) {
  ssize_t got;
  do {
    got = pread(handle, buffer, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<long>(got);
}

int PlatformWriteAll(int handle, const void* buffer, size_t size) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t done = write(handle, p, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (done == 0) return 0;
    p += done;
    size -= static_cast<size_t>(done);
  }
  return 1;
}

int PlatformClose(int handle) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux; only other errors mean lost data.
  if (close(handle) != 0 && errno != EINTR) return 0;
  return 1;
}

int PlatformExists(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0 ? 1 : 0;
}

int PlatformIsSameFile(int handle, const char* name) {
  struct stat open_file;
  struct stat named;
  if (fstat(handle, &open_file) != 0 || stat(name, &named) != 0) return 0;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void PlatformArguments(int*, char***) {}

const char* PlatformLastSeparator(const char* path) { return std::strrchr(path, '/'); }

bool PlatformNamesMayStartWithSlash() { return true; }

namespace {

// A heap copy of the texts one after the other, or nullptr when memory is
// exhausted.
char* JoinedText(std::initializer_list<const char*> parts) {
  size_t total = 1;
  for (const char* part : parts) total += std::strlen(part);
  char* text = new (std::nothrow) char[total];
  if (text == nullptr) return nullptr;
  char* at = text;
  for (const char* part : parts) {
    size_t length = std::strlen(part);
    std::memcpy(at, part, length);
    at += length;
  }
  *at = '\0';
  return text;
}

}  // namespace

char* PlatformUserSettingsPath(const char* folder, const char* file) {
  // Only an absolute folder counts: a relative one would be taken from
  // wherever the program runs, so any folder a user converts in could
  // change the settings.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return JoinedText({config, "/", folder, "/", file});
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return JoinedText({home, "/.config/", folder, "/", file});
  }
  return nullptr;
}

char* PlatformExecutableDir() {
  for (size_t size = 256; size <= (1u << 20); size *= 2) {
    char* path = new (std::nothrow) char[size];
    if (path == nullptr) return nullptr;
    ssize_t len = readlink("/proc/self/exe", path, size);
    if (len < 0) {
      delete[] path;
      return nullptr;
    }
    if (static_cast<size_t>(len) < size) {
      while (len > 0 && path[len - 1] != '/') --len;
      if (len == 0) {
        delete[] path;
        return nullptr;
      }
      path[len] = '\0';
      return path;
    }
    delete[] path;
  }
  return nullptr;
}


bool IsCharDevice(int handle) { return isatty(handle) == 1; }

const char* PlatformGetEnv(const char* name) { return std::getenv(name); }

int PlatformLastError() { return errno; }

void PlatformErrorText(int code, char* text, size_t size) {
  text[0] = '\0';
  if (code == 0) return;
  // The reason in the language of the user's locale; the C locale's when
  // the system does not have that locale.
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  const char* reason = user != static_cast<locale_t>(0) ? strerror_l(code, user) : std::strerror(code);
  std::snprintf(text, size, "%s", reason != nullptr ? reason : "");
  if (user != static_cast<locale_t>(0)) freelocale(user);
}

namespace {

bool IsUtf8CodesetName(const char* codeset, size_t length) {
  return (length == 5 && strncasecmp(codeset, "UTF-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "UTF8", 4) == 0);
}

bool IsPlainLocaleName(const char* name) {
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// The codeset that the locale variables name, for a locale the system does
// not have: the part of the first non-empty of LC_ALL, LC_CTYPE and LANG
// after its "." and before an "@".
int NamedCodeset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    if (IsPlainLocaleName(value)) return kLocalePlain;
    const char* dot = std::strchr(value, '.');
    if (dot == nullptr) return kLocaleOther;
    const char* codeset = dot + 1;
    const char* at = std::strchr(codeset, '@');
    size_t length = at != nullptr ? static_cast<size_t>(at - codeset) : std::strlen(codeset);
    return IsUtf8CodesetName(codeset, length) ? kLocaleUtf8 : kLocaleOther;
  }
  return kLocalePlain;
}

}  // namespace

int PlatformLocaleCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  int result = kLocaleOther;
  if (const char* name = std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && IsUtf8CodesetName(codeset, std::strlen(codeset))) {
      result = kLocaleUtf8;
    } else if (IsPlainLocaleName(name)) {
      result = kLocalePlain;
    }
  } else {
    result = NamedCodeset();
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return result;
}

namespace {

// The one converter of the program, opened at its first use and kept until
// the program ends (code page 932 has no shift states, so it needs no reset
// between texts). Both are constant-initialised: the console streams, which
// are globals of another file, use the converter while globals are set up.
iconv_t sjis_to_utf8 = nullptr;
int sjis_to_utf8_state = 0;  // 0 not tried yet, 1 open, -1 not available

bool OpenSjisToUtf8() {
  if (sjis_to_utf8_state == 0) {
    sjis_to_utf8 = iconv_open("UTF-8", "CP932");
    sjis_to_utf8_state = sjis_to_utf8 == reinterpret_cast<iconv_t>(-1) ? -1 : 1;
  }
  return sjis_to_utf8_state == 1;
}

// The converter the other way, for the lists of a UTF-8 settings file;
// opened at its first use like the one above.
iconv_t utf8_to_sjis = nullptr;
int utf8_to_sjis_state = 0;

bool OpenUtf8ToSjis() {
  if (utf8_to_sjis_state == 0) {
    utf8_to_sjis = iconv_open("CP932", "UTF-8");
    utf8_to_sjis_state = utf8_to_sjis == reinterpret_cast<iconv_t>(-1) ? -1 : 1;
  }
  return utf8_to_sjis_state == 1;
}

// One character, the length bytes at in, through the converter into at
// most room bytes at out: the count stored, or 0 when it has no form there.
size_t ConvertCharacter(iconv_t converter, const char* in, size_t length, char* out,
                        size_t room) {
  char* from = const_cast<char*>(in);
  size_t fromLeft = length;
  char* to = out;
  size_t done = iconv(converter, &from, &fromLeft, &to, &room);
  // Back to the initial state whatever happened (code page 932 has no
  // shift states, but a failed call may leave the input half taken).
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (done == static_cast<size_t>(-1) || fromLeft != 0) return 0;
  return static_cast<size_t>(to - out);
}

}  // namespace

size_t PlatformUtf8CharToSjis(const char* in, size_t length, char* out) {
  return OpenUtf8ToSjis() ? ConvertCharacter(utf8_to_sjis, in, length, out, 2) : 0;
}

int PlatformHasSjisToUtf8() { return OpenSjisToUtf8() ? 1 : 0; }

size_t PlatformSjisCharToUtf8(const char* in, size_t length, char* out) {
  return OpenSjisToUtf8() ? ConvertCharacter(sjis_to_utf8, in, length, out, 4) : 0;
}

namespace {

// The handle that keys are read from: standard input, the controlling
// terminal, or kNoHandle for none.
volatile sig_atomic_t key_handle = STDIN_FILENO;

// The terminal settings in force before ReadKey changed them, kept where a
// signal handler can reach them so that the terminal is restored even when
// the program is ended while it waits for the key.
struct termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;

// The unfinished output that an ending signal removes: the new file and the
// reservation of a free name (with what it was made as, so that only that
// empty file is removed). Set before the file can hold anything.
struct PendingOutput {
  char* volatile newName = nullptr;
  char* target = nullptr;  // where the new file goes
  char* volatile reservedName = nullptr;
  dev_t reservedDevice = 0;
  ino_t reservedInode = 0;
};
PendingOutput pending;

// 1 while `name` is still the file reserved, and empty when it has to be
// (while the output goes to a new file, another program may have written
// into the reservation). Async-signal-safe.
int IsReservation(const char* name, int empty) {
  struct stat st;
  return lstat(name, &st) == 0 && S_ISREG(st.st_mode) && (!empty || st.st_size == 0) &&
         st.st_dev == pending.reservedDevice && st.st_ino == pending.reservedInode;
}

// Removes what the unfinished output left. Async-signal-safe.
void RemovePendingFiles() {
  int written_in_place = pending.newName == nullptr;
  if (!written_in_place) unlink(pending.newName);
  if (pending.reservedName != nullptr && IsReservation(pending.reservedName, !written_in_place)) {
    unlink(pending.reservedName);
  }
}

// The signals that end the program by default and can be caught, other
// than those of a fault in the program itself (which the sanitizers take).
// SIGPIPE and SIGXFSZ are ignored instead.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void CleanUpAndDie(int signal_number) {
  if (terminal_changed) tcsetattr(key_handle, TCSANOW, &saved_terminal);
  terminal_changed = 0;
  RemovePendingFiles();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

// Catches the signal with CleanUpAndDie unless it was ignored at start (as
// nohup starts a program): then it must not end the program now either.
void CatchEndingSignal(int signal_number) {
  struct sigaction previous;
  if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = CleanUpAndDie;
  sigfillset(&action.sa_mask);  // one clean-up at a time
  sigaction(signal_number, &action, nullptr);
}

int ReadOneByte() {
  if (key_handle == kNoHandle) return -1;
  unsigned char c;
  return PlatformRead(key_handle, &c, 1) == 1 ? c : -1;
}

}  // namespace

void PlatformStart() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : kEndingSignals) CatchEndingSignal(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    CatchEndingSignal(signal_number);
  }
}

void PlatformInterrupt() { raise(SIGINT); }

bool KeySourceIsTerminal() { return key_handle != kNoHandle && isatty(key_handle) == 1; }

void PlatformKeysFromTerminal() {
  int fd;
  do {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  key_handle = AboveStandardHandles(fd);
}

void BeginKeyInput() {
  if (terminal_changed || key_handle == kNoHandle) return;
  if (isatty(key_handle) != 1 || tcgetattr(key_handle, &saved_terminal) != 0) return;
  struct termios raw = saved_terminal;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_changed = 1;
  tcsetattr(key_handle, TCSANOW, &raw);
}

void EndKeyInput() {
  if (!terminal_changed) return;
  tcsetattr(key_handle, TCSANOW, &saved_terminal);
  terminal_changed = 0;
}

int ReadKey() {
  if (terminal_changed) return ReadOneByte();
  BeginKeyInput();
  int key = ReadOneByte();
  EndKeyInput();
  return key;
}

namespace {

// What a new thread runs, handed to it on the heap.
struct ThreadStart {
  void (*main)(void*);
  void* context;
};

void* ThreadMain(void* start) {
  ThreadStart run = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  run.main(run.context);
  return nullptr;
}

}  // namespace

int PlatformStartThread(void (*main)(void* context), void* context, size_t stackBytes) {
  ThreadStart* start = new (std::nothrow) ThreadStart{main, context};
  if (start == nullptr) return 0;
  // The thread takes the signal mask of the thread that starts it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stackBytes);
  int failed = pthread_create(&thread, &attr, ThreadMain, start);
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failed != 0) {
    delete start;
    return 0;
  }
  return 1;
}

int PlatformProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int PlatformFileIdentity(const char* name, uint64_t* device, uint64_t* file) {
  struct stat st;
  if (stat(name, &st) != 0) return 0;
  *device = static_cast<uint64_t>(st.st_dev);
  *file = static_cast<uint64_t>(st.st_ino);
  return 1;
}

int PlatformOpenRegularRead(const char* name) {
  // The name is looked at first, so that no device is ever opened; the open
  // does not wait for a FIFO that took its place meanwhile, and the open
  // file is looked at again. The file stays non-blocking: a regular file
  // of the system's own (/proc/kmsg) whose read would wait fails instead.
  struct stat st;
  if (stat(name, &st) != 0) return kNoHandle;
  if (!S_ISREG(st.st_mode)) {
    // A folder says so; a device or a FIFO is simply not taken.
    errno = S_ISDIR(st.st_mode) ? EISDIR : 0;
    return kNoHandle;
  }
  int fd;
  do {
    fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  fd = AboveStandardHandles(fd);
  if (fd < 0) return kNoHandle;
  if (!PlatformIsRegularFile(fd)) {
    close(fd);
    return kNoHandle;
  }
  return fd;
}

int PlatformIsSameOpenFile(int handle, int other) {
  struct stat a;
  struct stat b;
  if (fstat(handle, &a) != 0 || fstat(other, &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

uint64_t PlatformFileSize(int handle) {
  struct stat st;
  return fstat(handle, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t PlatformPosition(int handle) {
  off_t at = lseek(handle, 0, SEEK_CUR);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

int PlatformIsRegularFile(int handle) {
  struct stat st;
  return fstat(handle, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int PlatformOpenExisting(const char* name) {
  int fd;
  do {
    fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? kNameFree : kNoHandle;
  fd = AboveStandardHandles(fd);
  return fd < 0 ? kNoHandle : fd;
}

int PlatformTruncate(int handle) { return ftruncate(handle, 0) == 0 ? 1 : 0; }

namespace {

// A heap copy (new[]) of a text, or nullptr.
char* CopyText(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// Lets go of the names kept for the output, with every ending signal held
// off so that the handler never sees a name half released.
void ForgetPending() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  char* newName = pending.newName;
  char* reservedName = pending.reservedName;
  pending.newName = nullptr;
  pending.reservedName = nullptr;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  delete[] newName;
  delete[] reservedName;
  delete[] pending.target;
  pending.target = nullptr;
}

// The file the name designates, its symbolic links followed, as a heap copy
// (new[]); the name itself when nothing of it exists yet.
char* ResolvedTarget(const char* name) {
  char* resolved = realpath(name, nullptr);
  if (resolved == nullptr) return CopyText(name);
  char* copy = CopyText(resolved);
  std::free(resolved);
  return copy;
}

// Where the symbolic links that `name` starts (if any) lead, followed one
// by one up to a name that is none, as a heap copy (new[]): the name itself
// when it is no link, the missing file of a link that leads nowhere.
// nullptr when memory is exhausted.
char* LinkEnd(const char* name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    std::string next(target, static_cast<size_t>(length));
    if (next[0] != '/') {
      size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  return CopyText(path.c_str());
}

// The names of the extended attributes of an open file, each ending in a
// NUL, into names. Returns 1; 0 when the system cannot tell (a file system
// without them has none: 1, names empty).
int AttributeNames(int fd, std::string& names) {
  names.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 1 : 0;
    if (size == 0) return 1;
    names.resize(static_cast<size_t>(size));
    size = flistxattr(fd, &names[0], names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      return 1;
    }
    if (errno != ERANGE) return 0;  // ERANGE: one was added meanwhile
  }
  return 0;
}

// The value of one extended attribute into value. Returns 1; 0 when the
// file has no such attribute or it cannot be read.
int AttributeValue(int fd, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return 0;
    value.resize(static_cast<size_t>(size));
    size = fgetxattr(fd, name, size > 0 ? &value[0] : nullptr, value.size());
    if (size >= 0) {
      value.resize(static_cast<size_t>(size));
      return 1;
    }
    if (errno != ERANGE) return 0;
  }
  return 0;
}

bool ListHolds(const std::string& names, const char* name) {
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    if (std::strcmp(names.c_str() + at, name) == 0) return true;
  }
  return false;
}

// Gives the new file every extended attribute of `like` that can be read,
// its access ACL (system.posix_acl_access) among them, and takes from it
// those that `like` lacks (an ACL the new file took from its folder's
// default). Returns 0 when the new file cannot take one of them.
int TakeExtendedAttributes(int fd, int like) {
  std::string wanted;
  std::string had;
  if (!AttributeNames(like, wanted) || !AttributeNames(fd, had)) return 0;
  for (size_t at = 0; at < had.size(); at += std::strlen(had.c_str() + at) + 1) {
    const char* name = had.c_str() + at;
    if (!ListHolds(wanted, name) && fremovexattr(fd, name) != 0) return 0;
  }
  std::string value;
  std::string present;
  for (size_t at = 0; at < wanted.size(); at += std::strlen(wanted.c_str() + at) + 1) {
    const char* name = wanted.c_str() + at;
    // One the user may not read is none of the user's to copy.
    if (!AttributeValue(like, name, value)) continue;
    // Already there as it should be (a label the system gives every file).
    if (AttributeValue(fd, name, present) && present == value) continue;
    if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return 0;
  }
  return 1;
}

// Gives the new file the permission bits, owner, group and extended
// attributes (its ACL among them) of `like`. The ACL comes last, so that
// its group entry and mask are its own, never the group bits.
int TakeAttributes(int fd, int like) {
  struct stat want;
  struct stat have;
  if (fstat(like, &want) != 0 || fstat(fd, &have) != 0) return 0;
  if ((want.st_uid != have.st_uid || want.st_gid != have.st_gid) &&
      fchown(fd, want.st_uid, want.st_gid) != 0) {
    return 0;
  }
  if (fchmod(fd, want.st_mode & 07777) != 0) return 0;
  return TakeExtendedAttributes(fd, like);
}

// 1 when the last component of name fits the directory that fd is in.
int NameFits(const char* name, int fd) {
  const char* slash = std::strrchr(name, '/');
  size_t length = std::strlen(slash != nullptr ? slash + 1 : name);
  long limit = fpathconf(fd, _PC_NAME_MAX);
  return limit < 0 || length <= static_cast<size_t>(limit) ? 1 : 0;
}

}  // namespace

int PlatformReserveName(const char* name) {
  char* copy = LinkEnd(name);
  if (copy == nullptr) return kNoHandle;
  int fd;
  do {
    fd = open(copy, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    int taken = fd < 0 && errno == EEXIST;
    if (fd >= 0) close(fd);
    delete[] copy;
    return taken ? kNameTaken : kNoHandle;
  }
  pending.reservedDevice = st.st_dev;
  pending.reservedInode = st.st_ino;
  pending.reservedName = copy;
  fd = AboveStandardHandles(fd);
  if (fd < 0) PlatformDiscardOutput();
  return fd < 0 ? kNoHandle : fd;
}

int PlatformCreateBeside(const char* name, int like) {
  char* target = ResolvedTarget(name);
  if (target == nullptr) return kNoHandle;
  const char* slash = std::strrchr(target, '/');
  std::string directory(target, slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string newName = directory + ".jikaen-" + std::to_string(getpid()) + "-" +
                          std::to_string(attempt) + ".tmp";
    char* copy = CopyText(newName.c_str());
    if (copy == nullptr) break;
    // Kept before the file exists, so that a signal never leaves it behind.
    pending.newName = copy;
    int fd;
    do {
      fd = open(copy, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int again = errno == EEXIST;
      pending.newName = nullptr;
      delete[] copy;
      if (again) continue;
      break;
    }
    fd = AboveStandardHandles(fd);
    if (fd < 0 || !NameFits(target, fd) || (like != kNoHandle && !TakeAttributes(fd, like))) {
      if (fd >= 0) close(fd);
      unlink(copy);
      pending.newName = nullptr;
      delete[] copy;
      break;
    }
    pending.target = target;
    return fd;
  }
  delete[] target;
  return kNoHandle;
}

int PlatformCreateSpool(char** name) {
  *name = nullptr;
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string spoolName = std::string(folder) + "/jikaen-" + std::to_string(getpid()) + "-" +
                            std::to_string(attempt) + ".tmp";
    char* copy = CopyText(spoolName.c_str());
    char* kept = CopyText(spoolName.c_str());
    if (copy == nullptr || kept == nullptr) {
      delete[] copy;
      delete[] kept;
      break;
    }
    // Kept before the file exists, so that a signal never leaves it behind.
    pending.newName = copy;
    int fd;
    do {
      fd = open(copy, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    int again = fd < 0 && errno == EEXIST;
    if (fd >= 0) fd = AboveStandardHandles(fd);
    if (fd < 0) {
      if (!again) unlink(copy);
      pending.newName = nullptr;
      delete[] copy;
      delete[] kept;
      if (again) continue;
      break;
    }
    *name = kept;
    return fd;
  }
  return kNoHandle;
}

void PlatformKeepSpool() { ForgetPending(); }

int PlatformRemove(const char* name) { return unlink(name) == 0 ? 1 : 0; }

namespace {

// Puts the new file onto the reservation at the target, the exchange of
// the two names being one step: whatever the target held comes back out
// under the new file's name and is looked at there; when it is not the
// reservation, the exchange is undone.
int ReplaceReservation() {
  if (renameat2(AT_FDCWD, pending.newName, AT_FDCWD, pending.target, RENAME_EXCHANGE) == 0) {
    if (IsReservation(pending.newName, 1)) {
      unlink(pending.newName);
      return kPlaceDone;
    }
    renameat2(AT_FDCWD, pending.newName, AT_FDCWD, pending.target, RENAME_EXCHANGE);
    return kPlaceTaken;
  }
  if (errno == ENOENT) {
    // The reservation is gone: the name is put in place only while free.
    if (renameat2(AT_FDCWD, pending.newName, AT_FDCWD, pending.target, RENAME_NOREPLACE) == 0) {
      return kPlaceDone;
    }
    return errno == EEXIST ? kPlaceTaken : kPlaceFailed;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return kPlaceFailed;
  // A file system that cannot exchange names: look, then rename.
  if (!IsReservation(pending.target, 1)) return kPlaceTaken;
  return rename(pending.newName, pending.target) == 0 ? kPlaceDone : kPlaceFailed;
}

}  // namespace

int PlatformPutInPlace() {
  int result = kPlaceDone;
  if (pending.newName != nullptr) {
    if (pending.reservedName != nullptr) {
      result = ReplaceReservation();
    } else if (rename(pending.newName, pending.target) != 0) {
      result = kPlaceFailed;
    }
  }
  if (result != kPlaceDone) {
    PlatformDiscardOutput();
    return result;
  }
  ForgetPending();
  return kPlaceDone;
}

void PlatformDiscardOutput() {
  RemovePendingFiles();
  ForgetPending();
}
