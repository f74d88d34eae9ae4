// jikaen_runstat [-i IN] [-o OUT] [-e ERR] -- PROGRAM ARGS...: runs the
// program with its standard handles on the files given (the rest inherited)
// and prints on standard output one line: the wall time in seconds, the
// peak resident memory of the program in KiB, its exit status, and the
// processor time it took in user and in system mode, in seconds.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Redirect(const char* path, int handle, int flags) {
  if (path == nullptr) return 1;
  int fd = open(path, flags, 0666);
  if (fd < 0 || dup2(fd, handle) < 0) {
    std::perror(path);
    return 0;
  }
  close(fd);
  return 1;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* err = nullptr;
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (std::strcmp(argv[i], "-i") == 0) in = argv[i + 1];
    else if (std::strcmp(argv[i], "-o") == 0) out = argv[i + 1];
    else if (std::strcmp(argv[i], "-e") == 0) err = argv[i + 1];
    else break;
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
    std::fprintf(stderr, "usage: %s [-i IN] [-o OUT] [-e ERR] -- PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  char** command = argv + i + 1;
  std::fflush(stdout);
  double start = Now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    if (!Redirect(in, 0, O_RDONLY) || !Redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC) ||
        !Redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC)) {
      _exit(127);
    }
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  double wall = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  double user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6;
  double system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
  std::printf("%.6f %ld %d %.6f %.6f\n", wall, usage.ru_maxrss, code, user, system);
  return 0;
}
