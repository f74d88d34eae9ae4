// The test support on POSIX systems: conversions through iconv, folders and
// the runs of the built program.
#include "tests/support/support.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs the program under test as a child process and collects what it writes and how it ends.
// RunProgram settles argument 0 and the working folder, then RunWithPipes or RunOnPty forks;
// ExecProgram applies limits and arguments in the child while the parent reads until the output
// closes or a deadline passes. StartedProgram splits the same path into steps, ending with Finish.
// Scratch folders belong to ScopedTempDir objects that outlive the run. A pipe or folder that
// cannot be made aborts the test program; a failed setup in the child shows as exit status 125 to
// 127.
extern char** environ;

std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv cannot convert UTF-8 to CP932\n");
    std::abort();
  }
  // Twice the input size is ample, since a character takes at most two bytes in CP932. For the
  // three bytes of "亜" the buffer has 10, iconv leaves 8 unused, and the resize below keeps 2.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = &out[0];
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "not convertible to CP932: %s\n", utf8.c_str());
    std::abort();
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/jikaen-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy of
  // the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
  // Make everything writable again first, so that tests may leave read-only
  // files and folders behind.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  // The shell gives the status of rm, its last command, so a failing chmod alone goes unnoticed. A
  // folder that stays behind is only reported and fails no test.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not remove %s\n", path_.c_str());
  }
}

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

const char* ProgramLauncher() {
  const char* launcher = std::getenv("JIKAEN_LAUNCHER");
  return launcher != nullptr && *launcher != '\0' ? launcher : nullptr;
}

bool ProgramTakesWindowsNames() {
  std::string program = ProgramPath();
  // The size must exceed 4, so a bare ".exe" does not count; the test also keeps the start
  // position of compare from wrapping below zero.
  return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::string ProgramPath() {
  const char* override_path = std::getenv("JIKAEN_PROGRAM");
  if (override_path && *override_path) return override_path;
  return JIKAEN_PROGRAM;
}

namespace {

bool IsLocaleVariable(const char* entry) {
  // The places of the user's settings file go too: no run reads the
  // tester's own settings.
  static const char* const kDropped[] = {"LANG=", "LC_", "LANGUAGE=", "JIKAEN_CONSOLE=",
                                         "JIKAEN_INI=", "XDG_CONFIG_HOME=", "HOME="};
  // Entries match by prefix: "LC_" drops LC_ALL and its kin, while the "=" in "LANG=" confines it
  // to that one variable, which is why LANGUAGE has its own entry.
  for (const char* prefix : kDropped) {
    if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}


// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged until
// execve has used them. The closing null marks the end of the list, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Folds both kinds of ending into one number, as a shell does: exit status 2 stays 2, and death by
// SIGKILL, signal 9, gives 137.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit; once the deadline has passed,
// 0 makes poll return at once.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The program to hand to the launcher for argument 0: the built program
// itself when argument 0 names no folder, else a copy of it in that folder
// (made with the folder when missing), named as argument 0 with ".exe".
std::string ProgramAt(const std::string& argv0) {
  size_t slash = argv0.rfind('/');
  if (slash == std::string::npos) return ProgramPath();
  std::string copy = argv0;
  // "/d/jikaen" becomes "/d/jikaen.exe", while a name that already ends in ".exe" stays as it is.
  if (copy.size() < 4 || copy.compare(copy.size() - 4, 4, ".exe") != 0) copy += ".exe";
  std::error_code error;
  std::filesystem::create_directories(argv0.substr(0, slash + 1), error);
  // A later run with the same argument 0 reuses the copy already there. Failures go into error
  // instead of being thrown, as this runs in the forked child.
  std::filesystem::copy_file(ProgramPath(), copy, std::filesystem::copy_options::skip_existing,
                             error);
  return copy;
}

// An argument as the launched program gets it: where names take the
// Windows form, an absolute path of the building system (a "/" and another
// "/" after it) would be an option, so it goes as a name on the drive that
// Wine gives the root, Z:.
std::string LaunchedName(const std::string& arg) {
  if (ProgramLauncher() == nullptr || !ProgramTakesWindowsNames()) return arg;
  // "/tmp/in.txt" has a second "/" and becomes "Z:/tmp/in.txt"; "/m-" has none and stays an
  // option.
  if (arg.size() < 2 || arg[0] != '/' || arg.find('/', 1) == std::string::npos) return arg;
  return "Z:" + arg;
}

// The names of LaunchedName given back as the test passed them, in what
// the program wrote.
void RestoreNames(const RunOptions& options, RunResult& result) {
  for (const std::string& arg : options.args) {
    std::string launched = LaunchedName(arg);
    if (launched == arg) continue;
    for (std::string* text : {&result.out, &result.err}) {
      // The search resumes after the restored name, which is shorter than the launched one by the
      // "Z:", so the text just put back is not scanned again.
      for (size_t at = text->find(launched); at != std::string::npos;
           at = text->find(launched, at + arg.size())) {
        text->replace(at, launched.size(), arg);
      }
    }
  }
}

// The user and group an unprivileged run takes when the tester is the
// superuser.
bool TestUser(uid_t* uid, gid_t* gid) {
  const struct passwd* user = getpwnam("nobody");
  if (user == nullptr) return false;
  *uid = user->pw_uid;
  *gid = user->pw_gid;
  return true;
}

// Runs in the child after fork: never returns.
[[noreturn]] void ExecProgram(const RunOptions& options, const std::string& argv0,
                              const std::string& cwd) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  if (!options.stdinPath.empty()) {
    int fd = open(options.stdinPath.c_str(), O_RDONLY);
    if (fd < 0) _exit(125);
    if (options.stdinOffset > 0 && lseek(fd, options.stdinOffset, SEEK_SET) < 0) _exit(125);
    dup2(fd, 0);
    close(fd);
  }
  if (options.usePty && !options.stdoutPath.empty()) {
    // Standard output leaves the terminal for the file.
    int fd = open(options.stdoutPath.c_str(),
                  O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) _exit(125);
    dup2(fd, 1);
    close(fd);
  }
  if (options.newSession && getsid(0) != getpid() && setsid() < 0) _exit(125);
  if (options.fileSizeLimit > 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  signal(SIGPIPE, SIG_DFL);  // the test program ignores it; the program must not inherit that
  if (options.unprivileged && geteuid() == 0) {
    uid_t uid;
    gid_t gid;
    if (!TestUser(&uid, &gid) || setgroups(0, nullptr) != 0 || setgid(gid) != 0 ||
        setuid(uid) != 0) {
      _exit(124);
    }
  }
  if (options.stackLimitBytes != 0) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) _exit(125);
    limit.rlim_cur = options.stackLimitBytes;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(125);
  }
  std::vector<std::string> args;
  std::string program = ProgramPath();
  std::vector<std::string> added;
  if (const char* launcher = ProgramLauncher()) {
    // The launched program takes its folder from where its file is, not
    // from argument 0: a copy of it stands where argument 0 names it.
    args.push_back(launcher);
    args.push_back(ProgramAt(argv0));
    program = launcher;
    // The launcher passes names in the locale's encoding.
    added.push_back("LANG=C.UTF-8");
  } else {
    args.push_back(argv0);
  }
  for (const std::string& a : options.args) args.push_back(LaunchedName(a));
  for (const std::string& e : options.env) added.push_back(e);
  std::vector<std::string> env = ProgramEnvironment(added);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

RunResult RunWithPipes(const RunOptions& options, const std::string& argv0,
                       const std::string& cwd) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.stdoutPath.empty()) {
      int fd = open(options.stdoutPath.c_str(),
                    O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC), 0666);
      if (fd < 0) _exit(125);
      dup2(fd, 1);
      close(fd);
    }
    if (!options.stderrPath.empty()) {
      int fd = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (fd < 0) _exit(125);
      dup2(fd, 2);
      close(fd);
    }
    if (options.stdoutBrokenPipe) {
      int broken[2];
      if (pipe(broken) != 0) _exit(125);
      close(broken[0]);
      dup2(broken[1], 1);
      close(broken[1]);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    if (options.stdinClosed) close(0);
    if (options.stdoutClosed) close(1);
    ExecProgram(options, argv0, cwd);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.stdinData.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  while (out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    int ready = poll(fds, n, MillisecondsLeft(deadline));
    if (ready == 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (ready < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t done = write(in_fd, options.stdinData.data() + written,
                             options.stdinData.size() - written);
        if (done > 0) written += static_cast<size_t>(done);
        if (done < 0 || written == options.stdinData.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (got > 0) {
        sink.append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = StatusOf(wait_status);
  return result;
}

RunResult RunOnPty(const RunOptions& options, const std::string& argv0, const std::string& cwd) {
  RunResult result;
  int master = -1;
  struct winsize size = {24, 80, 0, 0};
  // forkpty makes the child leader of a new session with the terminal, 24 rows by 80 columns, on
  // handles 0, 1 and 2. A stdinPath then replaces handle 0 in ExecProgram.
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) std::abort();
  if (pid == 0) ExecProgram(options, argv0, cwd);

  bool keys_sent = options.ptyKeys.empty();
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  for (;;) {
    // An empty waitFor is found at position 0 at once, so the keys do not wait for output.
    if (!keys_sent && result.terminal.find(options.waitFor) != std::string::npos) {
      // Type only once the program has switched the terminal to reading
      // single keys, so that nothing is echoed by the terminal itself.
      struct termios mode;
      while (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
             MillisecondsLeft(deadline) > 0) {
        usleep(2000);
      }
      for (char key : options.ptyKeys) {
        if (write(master, &key, 1) != 1) break;
        if (options.ptyKeyGapMicroseconds > 0) usleep(options.ptyKeyGapMicroseconds);
      }
      keys_sent = true;
    }
    struct pollfd fd = {master, POLLIN, 0};
    int ready = poll(&fd, 1, MillisecondsLeft(deadline));
    if (ready == 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (ready < 0) continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has ended
    result.terminal.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = StatusOf(wait_status);
  return result;
}

}  // namespace

// True when any user may run the program: it and every folder above it
// let others search or run them.
bool OthersMayRun(const std::string& program) {
  for (size_t at = program.find('/', 1); ; at = program.find('/', at + 1)) {
    std::string part = at == std::string::npos ? program : program.substr(0, at);
    struct stat st;
    if (stat(part.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (at == std::string::npos) return true;
  }
}

bool GiveToTestUser(const std::string& path) {
  if (geteuid() != 0) return true;
  uid_t uid;
  gid_t gid;
  if (!TestUser(&uid, &gid) || !OthersMayRun(ProgramPath())) return false;
  std::error_code error;
  if (lchown(path.c_str(), uid, gid) != 0) return false;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return true;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    if (lchown(entry.path().c_str(), uid, gid) != 0) return false;
  }
  return !error;
}

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!IsLocaleVariable(*e)) env.push_back(*e);
  }
  // Additions skip the filter, so a test can still set a variable such as HOME or JIKAEN_INI on
  // purpose.
  for (const std::string& text : added) env.push_back(text);
  return env;
}

RunResult RunProgram(const RunOptions& options) {
  // The folder lasts until the result is returned, so the program has ended before its default
  // working folder goes.
  ScopedTempDir scratch;
  std::string argv0 = options.argv0.empty() ? scratch.File("bin/jikaen") : options.argv0;
  std::string cwd = options.cwd.empty() ? scratch.path() : options.cwd;
  RunResult result =
      options.usePty ? RunOnPty(options, argv0, cwd) : RunWithPipes(options, argv0, cwd);
  RestoreNames(options, result);
  return result;
}

StartedProgram::StartedProgram(const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  std::string argv0 = options.argv0.empty() ? scratch_.File("bin/jikaen") : options.argv0;
  std::string cwd = options.cwd.empty() ? scratch_.path() : options.cwd;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    ExecProgram(options, argv0, cwd);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  err_ = err_pipe[0];
}

// Finish leaves pid_ at -1, so a program already waited for is not signalled again. The scratch_
// folder goes after this body, once the program is dead.
StartedProgram::~StartedProgram() {
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool StartedProgram::ReadOutput(int ms) {
  struct pollfd fds[2];
  int n = 0;
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (n == 0) return false;
  // Silence within ms counts as still open, so true does not mean that anything was read.
  if (poll(fds, n, ms) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    bool isOut = fds[i].fd == out_;
    if (got > 0) {
      (isOut ? result_.out : result_.err).append(buffer, static_cast<size_t>(got));
    } else {
      close(fds[i].fd);
      (isOut ? out_ : err_) = -1;
    }
  }
  return true;
}

bool StartedProgram::WaitForErr(const std::string& text) {
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  // Searches everything collected so far, before reading more, so a text that arrived during an
  // earlier wait is found at once.
  while (result_.err.find(text) == std::string::npos) {
    if (Clock::now() > deadline || !ReadOutput(20)) return false;
  }
  return true;
}

void StartedProgram::Input(const std::string& bytes) {
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from done. It stops quietly when
  // the input is closed or a write fails.
  while (in_ >= 0 && done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void StartedProgram::CloseInput() {
  if (in_ >= 0) close(in_);
  // The -1 makes Input do nothing from now on and lets Finish and the destructor come after
  // without closing twice.
  in_ = -1;
}

// Belongs before Finish, which waits for the program and resets pid_.
void StartedProgram::Signal(int signal_number) { kill(pid_, signal_number); }

RunResult StartedProgram::Finish() {
  // A program that reads to the end of its input can only finish once that input is closed.
  CloseInput();
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (ReadOutput(50)) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      result_.timedOut = true;
      break;
    }
  }
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  pid_ = -1;
  result_.status = StatusOf(wait_status);
  return result_;
}

Conversion ConvertInFolder(const std::string& input, const std::vector<std::string>& options,
                           const std::string& iniBytes, const std::vector<std::string>& env) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), input);
  RunOptions run;
  run.env = env;
  run.cwd = dir.path();
  if (!iniBytes.empty()) {
    WriteFile(dir.File("jikaen.ini"), iniBytes);
    run.argv0 = dir.File("jikaen");
  }
  run.args = options;
  run.args.push_back("in.txt");
  run.args.push_back("out.txt");
  Conversion conversion;
  conversion.run = RunProgram(run);
  conversion.output = ReadFile(dir.File("out.txt"));
  return conversion;
}

std::string SameReasons(const std::string& text) {
  return ProgramLauncher() == nullptr ? text : ReasonsHidden(text);
}
