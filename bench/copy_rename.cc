// jikaen_copyrename FILE...: the least a conversion in place must do, for
// the benchmark's floor: each file is read whole, written to a new file
// beside it that takes its permission bits, and renamed over it.
// jikaen_copyrename --to OUT IN: the least a run onto a new name must do:
// OUT, which must not exist, is created exclusively (so that no other file
// takes the name meanwhile), IN is read whole and written to a new file
// beside OUT, which is renamed over it. Exits 1 at the first failure.
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the file `name` to a new file beside `target` and renames that
// over target.
int CopyOver(const char* name, const char* target) {
  int in = open(name, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return 0;
  std::vector<char> bytes(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t got = read(in, bytes.data() + have, bytes.size() - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  close(in);
  std::string path = target;
  size_t slash = path.rfind('/');
  std::string beside = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".copy.tmp";
  int out = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return 0;
  bool written = write(out, bytes.data(), have) == static_cast<ssize_t>(have);
  if (close(out) != 0 || !written || rename(beside.c_str(), target) != 0) return 0;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--to") {
    int reserved = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (reserved < 0 || close(reserved) != 0 || !CopyOver(argv[3], argv[2])) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (!CopyOver(argv[i], argv[i])) {
      std::perror(argv[i]);
      return 1;
    }
  }
  return 0;
}
