// POSIX implementation of platform.h: the only file of the program that
// makes system calls.
#include "base/platform.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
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
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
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

long PlatformRead(int handle, void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(handle, buffer, size);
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

void PlatformStart() { signal(SIGPIPE, SIG_IGN); }

bool IsCharDevice(int handle) { return isatty(handle) == 1; }

const char* PlatformGetEnv(const char* name) { return std::getenv(name); }

bool PlatformLocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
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

}  // namespace

int PlatformHasSjisToUtf8() { return OpenSjisToUtf8() ? 1 : 0; }

int PlatformSjisToUtf8(const char** in, size_t* inLeft, char** out, size_t* outLeft) {
  if (!OpenSjisToUtf8()) return kConvertUnavailable;
  char* from = const_cast<char*>(*in);
  size_t done = iconv(sjis_to_utf8, &from, inLeft, out, outLeft);
  *in = from;
  if (done != static_cast<size_t>(-1)) return kConvertDone;
  return errno == E2BIG ? kConvertOutFull : kConvertInvalid;
}

namespace {

// The terminal settings in force before ReadKey changed them, kept where a
// signal handler can reach them so that the terminal is restored even when
// the program is ended while it waits for the key.
struct termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;

constexpr int kRestoringSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void RestoreTerminalAndDie(int signal_number) {
  if (terminal_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_changed = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

int ReadOneByte() {
  unsigned char c;
  return PlatformRead(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

}  // namespace

namespace {

constexpr size_t kRestoringSignalCount = sizeof kRestoringSignals / sizeof kRestoringSignals[0];
struct sigaction previous_actions[kRestoringSignalCount];

}  // namespace

void BeginKeyInput() {
  if (terminal_changed) return;
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kRestoringSignalCount; ++i) {
    // A signal the program was started with ignored (as nohup starts it)
    // stays ignored: it must not end the program now.
    sigaction(kRestoringSignals[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler != SIG_IGN) sigaction(kRestoringSignals[i], &action, nullptr);
  }

  struct termios raw = saved_terminal;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_changed = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void EndKeyInput() {
  if (!terminal_changed) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_changed = 0;
  for (size_t i = 0; i < kRestoringSignalCount; ++i) {
    sigaction(kRestoringSignals[i], &previous_actions[i], nullptr);
  }
}

int ReadKey() {
  if (terminal_changed) return ReadOneByte();
  BeginKeyInput();
  int key = ReadOneByte();
  EndKeyInput();
  return key;
}

namespace {

constexpr int kMaxWorkers = 8;

// The worker threads and the parts they share. Every field is read and
// changed under `mutex`. A waiting thread sleeps on a condition: the parts
// are large enough that waking it costs little beside them. Never
// destroyed: the workers wait in it until the program ends.
struct WorkerPool {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work = PTHREAD_COND_INITIALIZER;      // a new generation of parts
  pthread_cond_t finished = PTHREAD_COND_INITIALIZER;  // every part done
  unsigned generation = 0;
  void (*task)(void*, int) = nullptr;
  void* context = nullptr;
  int parts = 0;
  int nextPart = 0;
  int partsDone = 0;
  int started = 0;      // worker threads running
  int startFailed = 0;  // 1 once the system refused a thread
  int fixedCount = 0;   // PlatformSetWorkerCount, 0 for none
};

WorkerPool pool;

// Runs parts of the current generation until none is left. Called and
// returns with the mutex held.
void RunClaimedParts() {
  while (pool.nextPart < pool.parts) {
    int part = pool.nextPart++;
    void (*task)(void*, int) = pool.task;
    void* context = pool.context;
    pthread_mutex_unlock(&pool.mutex);
    task(context, part);
    pthread_mutex_lock(&pool.mutex);
    if (++pool.partsDone == pool.parts) pthread_cond_signal(&pool.finished);
  }
}

void* WorkerMain(void*) {
  unsigned seen = 0;
  pthread_mutex_lock(&pool.mutex);
  for (;;) {
    while (pool.generation == seen) pthread_cond_wait(&pool.work, &pool.mutex);
    seen = pool.generation;
    RunClaimedParts();
  }
  return nullptr;
}

// Starts worker threads until count run, with every signal blocked in them:
// the signals of the program are taken by its main thread. Once the system
// refuses one, no more are tried. Called with the mutex held.
void StartWorkers(int count) {
  if (pool.started >= count || pool.startFailed) return;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  while (pool.started < count) {
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, kWorkerStackSize);
    int failed = pthread_create(&thread, &attr, WorkerMain, nullptr);
    pthread_attr_destroy(&attr);
    if (failed != 0) {
      pool.startFailed = 1;
      break;
    }
    ++pool.started;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The processors, at most kMaxWorkers.
int UsableProcessors() {
  static const int processors = ProcessorCount();
  return processors < kMaxWorkers ? processors : kMaxWorkers;
}

}  // namespace

int PlatformWorkerCount() { return pool.fixedCount > 0 ? pool.fixedCount : UsableProcessors(); }

void PlatformSetWorkerCount(int count) {
  pool.fixedCount = count < 0 ? 0 : count > kMaxWorkers ? kMaxWorkers : count;
}

void PlatformStartParts(void (*task)(void* context, int part), void* context, int parts) {
  int workers = PlatformWorkerCount() - 1;
  pthread_mutex_lock(&pool.mutex);
  if (parts > 1) StartWorkers(workers);
  pool.task = task;
  pool.context = context;
  pool.parts = parts > 0 ? parts : 0;
  pool.nextPart = 0;
  pool.partsDone = 0;
  // Without workers, or for one part, the finish runs every part.
  if (pool.started > 0 && parts > 1 && workers > 0) {
    ++pool.generation;
    pthread_cond_broadcast(&pool.work);
  }
  pthread_mutex_unlock(&pool.mutex);
}

void PlatformFinishParts() {
  pthread_mutex_lock(&pool.mutex);
  RunClaimedParts();
  int parts = pool.parts;
  while (pool.partsDone < parts) pthread_cond_wait(&pool.finished, &pool.mutex);
  pthread_mutex_unlock(&pool.mutex);
}

void PlatformRunParts(void (*task)(void* context, int part), void* context, int parts) {
  PlatformStartParts(task, context, parts);
  PlatformFinishParts();
}
