#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/tables.h"
#include "textio/console.h"

namespace {

// Null until ScratchDir first runs. The string is never deleted, so it is still valid when the
// exit handler reads it.
std::string* scratch = nullptr;
int stdout_file = -1;

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::abort();
}

// The null list makes CleanScratch remove .stdout too, since rmdir needs an empty folder.
void RemoveScratch() {
  if (scratch == nullptr) return;
  CleanScratch(nullptr);
  rmdir(scratch->c_str());
}

struct TableCopy {
  char* table;
  std::string bytes;
};

}  // namespace

void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
  std::abort();
}

const std::string& ScratchDir() {
  if (scratch == nullptr) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/jikaen-fuzz-XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    if (made == nullptr) Die("mkdtemp");
    scratch = new std::string(made);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

std::string ScratchFile(const std::string& name) { return ScratchDir() + "/" + name; }

void RedirectStandardHandles() {
  int null_in = open("/dev/null", O_RDONLY);
  if (null_in < 0 || dup2(null_in, 0) < 0) Die("stdin to /dev/null");
  close(null_in);
  std::string path = ScratchFile(".stdout");
  int out = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || dup2(out, 1) < 0) Die("stdout to a scratch file");
  close(out);
  stdout_file = 1;
  // The texts as the original program's bytes, whatever the locale of the
  // fuzzer's environment.
  StdOut.SetEncoding(Encoding::kShiftJis);
  StdErr.SetEncoding(Encoding::kShiftJis);
}

std::string TakeStdOut() {
  // Text still buffered in StdOut would otherwise miss this result and turn up in the next one.
  StdOut.Flush();
  std::string bytes;
  if (stdout_file < 0) return bytes;
  if (lseek(stdout_file, 0, SEEK_SET) < 0) Die("lseek");
  char block[4096];
  ssize_t got;
  while ((got = read(stdout_file, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<size_t>(got));
  }
  if (got < 0) Die("read stdout");
  // Truncating does not move the file offset. Without the seek, the next write would land past the
  // end and leave a gap of NUL bytes.
  if (ftruncate(stdout_file, 0) != 0 || lseek(stdout_file, 0, SEEK_SET) < 0) Die("ftruncate");
  return bytes;
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Die(path.c_str());
  // write may take fewer bytes than asked, so the loop goes on with the rest.
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done <= 0) Die("write");
    data += done;
    size -= static_cast<size_t>(done);
  }
  close(fd);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Die(path.c_str());
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
  if (got < 0) Die("read");
  close(fd);
  return bytes;
}

void CleanScratch(const char* const* keep) {
  DIR* dir = opendir(ScratchDir().c_str());
  if (dir == nullptr) Die("opendir");
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Handle 1 still has this file open between inputs, and TakeStdOut reads it there.
    if (std::strcmp(name, ".stdout") == 0 && keep != nullptr) continue;
    bool kept = false;
    for (const char* const* k = keep; k != nullptr && *k != nullptr; ++k) {
      if (std::strcmp(name, *k) == 0) kept = true;
    }
    if (kept) continue;
    std::string path = ScratchFile(name);
    // unlink fails on a folder; rmdir then removes it if it is empty.
    if (unlink(path.c_str()) != 0 && rmdir(path.c_str()) != 0) Die(path.c_str());
  }
  closedir(dir);
}

void RestoreTables() {
  static TableCopy copies[] = {{NewKanjiTable, ""}, {OldKanjiTable, ""},
                               {ItaijiTable, ""}, {SeijiTable, ""}};
  static bool recorded = false;
  for (TableCopy& copy : copies) {
    // The + 1 records the terminating NUL as well, so restoring also brings back the table's
    // length.
    if (!recorded) copy.bytes.assign(copy.table, std::strlen(copy.table) + 1);
    std::memcpy(copy.table, copy.bytes.data(), copy.bytes.size());
  }
  recorded = true;
}

std::string TakeText(const uint8_t*& data, size_t& size) {
  size_t len = strnlen(reinterpret_cast<const char*>(data), size);
  std::string text(reinterpret_cast<const char*>(data), len);
  // The NUL is skipped but not returned: "ab\0cd" gives "ab" and leaves 2 bytes, then "cd" uses up
  // both.
  size_t used = len < size ? len + 1 : len;
  data += used;
  size -= used;
  return text;
}

std::string TextModeIn(const std::string& raw) {
  std::string text;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  return text;
}

std::string TextModeRoundTrip(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c == '\r' || c == '\0') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
