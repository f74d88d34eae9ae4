// The test support on Windows: conversions through the system's code page
// 932 and temporary folders. The end-to-end tests run on the building
// system against the Windows program (see tests/support/support_posix.cc),
// so nothing here starts the program.
#include "tests/support/support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Converts through UTF-16 in two steps, each asking for the length before filling a string of that
// size. Text that cannot be converted exactly ends the test program.
std::string Sjis(const std::string& utf8) {
  // Both conversion calls reject a length of zero, so an empty text would otherwise reach abort().
  if (utf8.empty()) return std::string();
  int count = static_cast<int>(utf8.size());
  int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), count, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (wideLength <= 0 ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), count, &wide[0], wideLength) <= 0) {
    std::fprintf(stderr, "not UTF-8: %s\n", utf8.c_str());
    std::abort();
  }
  BOOL lost = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a merely similar character could be substituted; with it, lost
  // becomes TRUE.
  int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0,
                                   nullptr, &lost);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length <= 0 || WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, &out[0],
                                         length, nullptr, &lost) <= 0 || lost) {
    std::fprintf(stderr, "not convertible to CP932: %s\n", utf8.c_str());
    std::abort();
  }
  return out;
}

ScopedTempDir::ScopedTempDir() {
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof base, base);
  // A result of 0 means failure, and one beyond the buffer is the size needed; both fall back to
  // the current folder.
  std::string root = length > 0 && length < sizeof base ? std::string(base, length) : ".\\";
  for (unsigned attempt = 0;; ++attempt) {
    std::string candidate = root + "jikaen-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + "-" + std::to_string(attempt);
    // Creation fails on an existing name, so success means that this object made the folder its
    // destructor will delete.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a name already taken is worth another attempt with the next number; other errors would
    // just repeat.
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) {
      std::fprintf(stderr, "cannot make a folder under %s\n", root.c_str());
      std::abort();
    }
  }
}

namespace {

// Removes a folder and everything in it, read-only files included.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      // Following these two entries would recurse without end or climb into the parent.
      if (name == "." || name == "..") continue;
      std::string full = path + "\\" + name;
      // DeleteFileA refuses read-only files. The entry still holds the attributes found by the
      // search, so the folder test below is unaffected.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(search, &entry));
    // An open search handle can keep the folder from being removed below.
    FindClose(search);
  }
  if (!RemoveDirectoryA(path.c_str())) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

}  // namespace

ScopedTempDir::~ScopedTempDir() { RemoveTree(path_); }

void SetEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

// True for folders too.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The reasons of this system are its Win32 messages.
std::string SameReasons(const std::string& text) { return ReasonsHidden(text); }

// Windows has no superuser whom permissions do not bind.
bool GiveToTestUser(const std::string&) { return true; }
