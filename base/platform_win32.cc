// Windows implementation of platform.h: the only file of the Windows program
// that calls the system. Names are UTF-8 inside the program (rebuilt from
// the wide command line) and wide at the system's door, so a name in any
// script works whatever the system's code page. Files are read and written
// as raw bytes through the Win32 file API: the streams do their own text
// mode, and the C runtime's text mode is never in the way.
#include "base/platform.h"

#include <windows.h>

#include <cstring>
#include <forward_list>
#include <new>
#include <string>
#include <vector>

namespace {

// --- Names and handles ---

std::wstring Wide(const char* utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string Utf8(const wchar_t* wide, int count = -1) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, count, &utf8[0], length, nullptr, nullptr);
  if (count < 0) utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}

// A heap copy (new[]) of a text, or nullptr.
char* CopyText(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The program's handles are small integers: 0, 1 and 2 the standard handles
// of the process, the others slots of this table.
constexpr int kFirstSlot = kStdErrHandle + 1;
constexpr int kSlots = 64;
HANDLE slots[kSlots];
// For a slot made by PlatformDuplicate, the system handle it copies: a pipe
// or a console has no file identity, and this is how its copy is known.
HANDLE origins[kSlots];
// For a slot read at offsets, a handle of its own on the same file (its own
// file position, which those reads move and nothing else uses); made at the
// first such read, under offset_lock.
HANDLE offset_handles[kSlots];
SRWLOCK offset_lock = SRWLOCK_INIT;

HANDLE SystemHandle(int handle) {
  if (handle >= kStdInHandle && handle <= kStdErrHandle) {
    static const DWORD kStd[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE h = GetStdHandle(kStd[handle]);
    return h == nullptr ? INVALID_HANDLE_VALUE : h;
  }
  if (handle < kFirstSlot || handle >= kFirstSlot + kSlots) return INVALID_HANDLE_VALUE;
  HANDLE h = slots[handle - kFirstSlot];
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

// Gives the system handle a number; closes it and gives kNoHandle when
// every slot is taken. origin is the handle it copies, if any.
int Keep(HANDLE h, HANDLE origin = INVALID_HANDLE_VALUE) {
  if (h == INVALID_HANDLE_VALUE) return kNoHandle;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = h;
      origins[i] = origin;
      return kFirstSlot + i;
    }
  }
  CloseHandle(h);
  return kNoHandle;
}

// The system handle that the program's handle stands for: the copied one
// for a copy.
HANDLE OriginOf(int handle) {
  if (handle >= kFirstSlot && handle < kFirstSlot + kSlots) {
    HANDLE origin = origins[handle - kFirstSlot];
    if (origin != nullptr && origin != INVALID_HANDLE_VALUE) return origin;
  }
  return SystemHandle(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ERROR_DIRECTORY_NOT_SUPPORTED: "An operation is not supported on a
// directory."
constexpr DWORD kErrorIsFolder = 336;

HANDLE OpenName(const char* name, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  std::wstring wide = Wide(name);
  if (wide.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A folder is refused as access denied: the reason says it is a folder.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      SetLastError(kErrorIsFolder);
    } else {
      SetLastError(ERROR_ACCESS_DENIED);
    }
  }
  return h;
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Volume serial number and file index of an open file: what makes it that
// file whatever names lead to it.
bool Identity(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(h, info) != 0;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool IsRegular(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return Identity(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// --- The console ---

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// The length of the well-formed UTF-8 prefix of the bytes, and whether a
// sequence that is cut at their end (not yet ill-formed) follows it.
size_t Utf8Prefix(const unsigned char* p, size_t size, bool* cut) {
  size_t i = 0;
  *cut = false;
  while (i < size) {
    unsigned char c = p[i];
    size_t length = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
                                 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
    if (length == 0) return i;
    for (size_t k = 1; k < length; ++k) {
      if (i + k == size) {
        *cut = true;
        return i;
      }
      unsigned char t = p[i + k];
      bool ok = t >= 0x80 && t <= 0xbf;
      if (k == 1 && c == 0xe0) ok = t >= 0xa0 && t <= 0xbf;
      if (k == 1 && c == 0xed) ok = t >= 0x80 && t <= 0x9f;
      if (k == 1 && c == 0xf0) ok = t >= 0x90 && t <= 0xbf;
      if (k == 1 && c == 0xf4) ok = t >= 0x80 && t <= 0x8f;
      if (!ok) return i;
    }
    i += length;
  }
  return i;
}

// A character cut at the end of one write to a console, kept for the next.
struct ConsoleCarry {
  unsigned char bytes[4];
  size_t count = 0;
};
ConsoleCarry carries[kFirstSlot + kSlots];

// Writes the program's bytes to a console as the characters they are, so
// that they read right whatever the console's code page: text that is
// well-formed UTF-8 (the UTF-8 mode's texts) as UTF-8, anything else as
// code page 932. A character cut at the end waits for the next write.
int WriteConsoleText(int handle, HANDLE h, const void* buffer, size_t size) {
  ConsoleCarry& carry = carries[handle >= 0 && handle < kFirstSlot + kSlots ? handle : 0];
  std::string bytes(reinterpret_cast<const char*>(carry.bytes), carry.count);
  bytes.append(static_cast<const char*>(buffer), size);
  carry.count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  bool cut = false;
  size_t valid = Utf8Prefix(p, bytes.size(), &cut);
  UINT codePage = CP_UTF8;
  size_t take = bytes.size();
  if (valid == bytes.size() || (cut && bytes.size() - valid < 4)) {
    take = valid;
  } else {
    codePage = 932;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!IsLeadByte(p[i])) continue;
      if (i + 1 == bytes.size()) take = i;
      ++i;
    }
  }
  carry.count = bytes.size() - take;
  std::memcpy(carry.bytes, p + take, carry.count);
  if (take == 0) return 1;
  int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(take), nullptr, 0);
  if (length <= 0) return 0;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(take), &wide[0], length);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD done = 0;
    if (!WriteConsoleW(h, at, left, &done, nullptr) || done == 0) return 0;
    at += done;
    left -= done;
  }
  return 1;
}

// The handle that keys are read from: standard input, the console opened
// by PlatformKeysFromTerminal, or none.
HANDLE key_source = nullptr;  // nullptr: standard input
bool no_key_source = false;
// The console's input mode before BeginKeyInput changed it, restored also
// by the handler of an ending event.
DWORD saved_mode = 0;
volatile LONG mode_changed = 0;

HANDLE KeySource() { return key_source != nullptr ? key_source : SystemHandle(kStdInHandle); }

// One key from the console, without echo: the character of the next key
// pressed, Ctrl-C as 0x03. Ctrl-Z is the console's end of input (-1). Keys
// without a character (shift, cursor keys) and characters beyond ASCII are
// passed over.
int ReadConsoleKey(HANDLE h) {
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(h, &record, 1, &got)) return -1;
    if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0 || c >= 0x80) continue;
    if (c == 0x1a) return -1;
    return static_cast<int>(c);
  }
}

int ReadOneKey() {
  if (no_key_source) return -1;
  HANDLE h = KeySource();
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (IsConsole(h)) return ReadConsoleKey(h);
  unsigned char c;
  DWORD got = 0;
  return ReadFile(h, &c, 1, &got, nullptr) && got == 1 ? c : -1;
}

// --- The unfinished output ---

// The new file and the reservation of a free name. The reservation is held
// open, shared for reading only, so that nothing else can write, rename or
// remove it until it is replaced; and it is removed through that handle, so
// only the very file made is.
struct PendingOutput {
  std::wstring newName;  // empty: none
  std::wstring target;   // where the new file goes
  HANDLE reservation = INVALID_HANDLE_VALUE;
};
PendingOutput pending;
SRWLOCK pending_lock = SRWLOCK_INIT;

void DeleteThroughHandle(HANDLE h) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes what the unfinished output left and lets go of it.
void RemovePending() {
  AcquireSRWLockExclusive(&pending_lock);
  if (!pending.newName.empty()) DeleteFileW(pending.newName.c_str());
  if (pending.reservation != INVALID_HANDLE_VALUE) {
    DeleteThroughHandle(pending.reservation);
    CloseHandle(pending.reservation);
  }
  pending.newName.clear();
  pending.target.clear();
  pending.reservation = INVALID_HANDLE_VALUE;
  ReleaseSRWLockExclusive(&pending_lock);
}

// The console events that end the program: the console is put back and the
// unfinished output removed before the system ends the process.
BOOL WINAPI OnEndingEvent(DWORD) {
  if (InterlockedExchange(&mode_changed, 0) != 0) SetConsoleMode(KeySource(), saved_mode);
  RemovePending();
  return FALSE;
}

}  // namespace

// --- Files ---

int PlatformOpenRead(const char* name) {
  HANDLE h = OpenName(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
  return Keep(h);
}

int PlatformCreate(const char* name) {
  return Keep(OpenName(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS));
}

int PlatformDuplicate(int handle) {
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE) return kNoHandle;
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return kNoHandle;
  }
  return Keep(copy, OriginOf(handle));
}

int PlatformInputWaiting(int handle) {
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) return 0;
  DWORD available = 0;
  return PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available > 0 ? 1 : 0;
}

// A pipe's size is set when it is made, by its writer's side.
void PlatformWidenPipe(int) {}

long PlatformRead(int handle, void* buffer, size_t size) {
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE) return -1;
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(h, buffer, want, &got, nullptr)) {
    DWORD error = GetLastError();
    // The writer of a pipe has closed it: the end of the input.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<long>(got);
}

long PlatformReadAt(int handle, void* buffer, size_t size, uint64_t offset) {
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (handle >= kFirstSlot && handle < kFirstSlot + kSlots) {
    // A read at an offset moves the position of the file object it goes
    // through; it goes through one of its own, so that the handle's
    // position stays where it was.
    HANDLE& own = offset_handles[handle - kFirstSlot];
    AcquireSRWLockExclusive(&offset_lock);
    if (own == nullptr) {
      HANDLE reopened = ReOpenFile(h, GENERIC_READ, kShareAll, 0);
      own = reopened != INVALID_HANDLE_VALUE ? reopened : nullptr;
    }
    if (own != nullptr) h = own;
    ReleaseSRWLockExclusive(&offset_lock);
  }
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(h, buffer, want, &got, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<long>(got);
}

int PlatformWriteAll(int handle, const void* buffer, size_t size) {
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // A console, also through a copy of a standard handle (the converted text
  // written to standard output), shows the characters.
  if (IsConsole(h)) return WriteConsoleText(handle, h, buffer, size);
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(h, p, want, &done, nullptr) || done == 0) return 0;
    p += done;
    size -= done;
  }
  return 1;
}

int PlatformClose(int handle) {
  if (handle < kFirstSlot || handle >= kFirstSlot + kSlots) return 1;
  int slot = handle - kFirstSlot;
  HANDLE h = slots[slot];
  slots[slot] = nullptr;
  origins[slot] = nullptr;
  carries[handle].count = 0;
  AcquireSRWLockExclusive(&offset_lock);
  if (offset_handles[slot] != nullptr) CloseHandle(offset_handles[slot]);
  offset_handles[slot] = nullptr;
  ReleaseSRWLockExclusive(&offset_lock);
  return h == nullptr || CloseHandle(h) ? 1 : 0;
}

int PlatformExists(const char* name) {
  std::wstring wide = Wide(name);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int PlatformIsSameFile(int handle, const char* name) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!Identity(SystemHandle(handle), &open_file)) return 0;
  HANDLE named = OpenName(name, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (named == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION other;
  bool same = Identity(named, &other) && SameIdentity(open_file, other);
  CloseHandle(named);
  return same ? 1 : 0;
}

// --- The program's arguments and place ---

void PlatformArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count < 1) return;
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(Utf8(wide[i]));
  LocalFree(wide);
  char* program = PlatformExecutableDir();
  if (program != nullptr) {
    // Argument 0 becomes the executable's full path, so that its folder is
    // that of the program however it was started.
    std::vector<wchar_t> path(32768);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length > 0 && length < path.size()) texts[0] = Utf8(path.data(), static_cast<int>(length));
    delete[] program;
  }
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

const char* PlatformLastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  return last;
}

bool PlatformNamesMayStartWithSlash() { return false; }

char* PlatformExecutableDir() {
  for (DWORD size = 260; size <= 32768; size *= 2) {
    std::vector<wchar_t> path(size);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return nullptr;
    if (length < size) {
      while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') --length;
      if (length == 0) return nullptr;
      return CopyText(Utf8(path.data(), static_cast<int>(length)));
    }
  }
  return nullptr;
}

char* PlatformUserSettingsPath(const char* folder, const char* file) {
  const char* appData = PlatformGetEnv("APPDATA");
  if (appData == nullptr || appData[0] == '\0') return nullptr;
  return CopyText(std::string(appData) + "\\" + folder + "\\" + file);
}

void PlatformStart() {
  // No dialog box for a drive without a medium: the open just fails.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnEndingEvent, TRUE);
}

bool IsCharDevice(int handle) { return IsConsole(SystemHandle(handle)); }

const char* PlatformGetEnv(const char* name) {
  // Every value handed out stays, so that an earlier one is never changed.
  static std::forward_list<std::string> values;
  std::wstring wide = Wide(name);
  DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (length == 0) return nullptr;
  std::vector<wchar_t> value(length);
  DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
  if (got >= length) return nullptr;
  values.push_front(Utf8(value.data(), static_cast<int>(got)));
  return values.front().c_str();
}

int PlatformLastError() { return static_cast<int>(GetLastError()); }

void PlatformErrorText(int code, char* text, size_t size) {
  text[0] = '\0';
  if (code == 0) return;
  wchar_t wide[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, wide, 512, nullptr);
  // The message ends its sentence and its line: both go.
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  std::string reason = length > 0 ? Utf8(wide, static_cast<int>(length)) : std::to_string(code);
  size_t keep = reason.size() < size - 1 ? reason.size() : size - 1;
  std::memcpy(text, reason.data(), keep);
  text[keep] = '\0';
}

int PlatformLocaleCodeset() { return GetACP() == CP_UTF8 ? kLocaleUtf8 : kLocaleOther; }

// --- Code page 932 to UTF-8 ---

int PlatformHasSjisToUtf8() { return IsValidCodePage(932) ? 1 : 0; }

size_t PlatformSjisCharToUtf8(const char* in, size_t length, char* out) {
  if (!IsValidCodePage(932) || length == 0 || length > 2) return 0;
  wchar_t wide[2];
  int got = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, static_cast<int>(length), wide, 2);
  if (got <= 0) return 0;
  char utf8[8];
  int made = WideCharToMultiByte(CP_UTF8, 0, wide, got, utf8, sizeof utf8, nullptr, nullptr);
  if (made <= 0 || made > 4) return 0;
  std::memcpy(out, utf8, static_cast<size_t>(made));
  return static_cast<size_t>(made);
}

size_t PlatformUtf8CharToSjis(const char* in, size_t length, char* out) {
  if (!IsValidCodePage(932) || length == 0 || length > 4) return 0;
  wchar_t wide[2];
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in, static_cast<int>(length),
                                  wide, 2);
  if (count <= 0) return 0;
  // No best fit: a character without a code of its own has none, rather
  // than a look-alike's.
  char sjis[4];
  BOOL lost = FALSE;
  int made = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, count, sjis, sizeof sjis,
                                 nullptr, &lost);
  if (made <= 0 || made > 2 || lost) return 0;
  std::memcpy(out, sjis, static_cast<size_t>(made));
  return static_cast<size_t>(made);
}

// --- Keys ---

void PlatformKeysFromTerminal() {
  HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !IsConsole(h)) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    no_key_source = true;
    return;
  }
  key_source = h;
}

bool KeySourceIsTerminal() { return !no_key_source && IsConsole(KeySource()); }

void PlatformInterrupt() {
  // As the console's own Ctrl-C would end the program: the console's mode
  // put back and the unfinished output removed first.
  if (InterlockedExchange(&mode_changed, 0) != 0) SetConsoleMode(KeySource(), saved_mode);
  RemovePending();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void BeginKeyInput() {
  if (mode_changed || no_key_source) return;
  HANDLE h = KeySource();
  DWORD mode;
  if (!IsConsole(h) || !GetConsoleMode(h, &mode)) return;
  saved_mode = mode;
  // No line input, no echo, and Ctrl-C delivered as a key.
  InterlockedExchange(&mode_changed, 1);
  SetConsoleMode(h, mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
}

void EndKeyInput() {
  if (InterlockedExchange(&mode_changed, 0) == 0) return;
  SetConsoleMode(KeySource(), saved_mode);
}

int ReadKey() {
  if (mode_changed) return ReadOneKey();
  BeginKeyInput();
  int key = ReadOneKey();
  EndKeyInput();
  return key;
}

// --- Threads ---

namespace {

// What a new thread runs, handed to it on the heap.
struct ThreadStart {
  void (*main)(void*);
  void* context;
};

DWORD WINAPI ThreadMain(void* start) {
  ThreadStart run = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  run.main(run.context);
  return 0;
}

}  // namespace

int PlatformStartThread(void (*main)(void* context), void* context, size_t stackBytes) {
  ThreadStart* start = new (std::nothrow) ThreadStart{main, context};
  if (start == nullptr) return 0;
  HANDLE thread = CreateThread(nullptr, stackBytes, ThreadMain, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete start;
    return 0;
  }
  CloseHandle(thread);
  return 1;
}

int PlatformProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// --- Files told apart by what they are, and an output put in place whole ---

int PlatformFileIdentity(const char* name, uint64_t* device, uint64_t* file) {
  // No access asked: the attributes of any file can be read so.
  HANDLE h = OpenName(name, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  int got = GetFileInformationByHandle(h, &info) != 0 ? 1 : 0;
  CloseHandle(h);
  if (!got) return 0;
  *device = info.dwVolumeSerialNumber;
  *file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 1;
}

int PlatformOpenRegularRead(const char* name) {
  std::wstring wide = Wide(name);
  if (wide.empty()) return kNoHandle;
  // A name of the device space (\\.\, \\?\GLOBALROOT ...) is looked at
  // before anything is opened; the open file is looked at again.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError(kErrorIsFolder);  // the reason says it is a folder
    return kNoHandle;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || wide.compare(0, 4, L"\\\\.\\") == 0) {
    return kNoHandle;
  }
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoHandle;
  if (!IsRegular(h)) {
    CloseHandle(h);
    return kNoHandle;
  }
  return Keep(h);
}

int PlatformIsSameOpenFile(int handle, int other) {
  // A copy is the file it copies, whatever kind of file that is.
  HANDLE origin = OriginOf(handle);
  if (origin != INVALID_HANDLE_VALUE && origin == OriginOf(other)) return 1;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  return Identity(SystemHandle(handle), &a) && Identity(SystemHandle(other), &b) &&
                 SameIdentity(a, b)
             ? 1
             : 0;
}

int PlatformIsRegularFile(int handle) { return IsRegular(SystemHandle(handle)) ? 1 : 0; }

uint64_t PlatformFileSize(int handle) {
  LARGE_INTEGER size;
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &size) || size.QuadPart < 0) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

uint64_t PlatformPosition(int handle) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  HANDLE h = SystemHandle(handle);
  if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, zero, &at, FILE_CURRENT) || at.QuadPart < 0) {
    return 0;
  }
  return static_cast<uint64_t>(at.QuadPart);
}

int PlatformOpenExisting(const char* name) {
  HANDLE h = OpenName(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNameFree : kNoHandle;
  }
  return Keep(h);
}

int PlatformTruncate(int handle) {
  HANDLE h = SystemHandle(handle);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  return SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && SetEndOfFile(h) ? 1 : 0;
}

int PlatformReserveName(const char* name) {
  HANDLE h = OpenName(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kNameTaken : kNoHandle;
  }
  HANDLE kept = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &kept, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    DeleteThroughHandle(h);
    CloseHandle(h);
    return kNoHandle;
  }
  AcquireSRWLockExclusive(&pending_lock);
  pending.reservation = kept;
  ReleaseSRWLockExclusive(&pending_lock);
  int handle = Keep(h);
  if (handle == kNoHandle) PlatformDiscardOutput();
  return handle;
}

int PlatformCreateBeside(const char* name, int like) {
  std::wstring target = Wide(name);
  if (target.empty()) return kNoHandle;
  HANDLE likeHandle = like != kNoHandle ? SystemHandle(like) : INVALID_HANDLE_VALUE;
  if (likeHandle != INVALID_HANDLE_VALUE) {
    // The file that the name leads to, its links followed, is replaced.
    std::vector<wchar_t> path(32768);
    DWORD length = GetFinalPathNameByHandleW(likeHandle, path.data(),
                                             static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length > 0 && length < path.size()) target.assign(path.data(), length);
  }
  size_t cut = target.find_last_of(L"\\/");
  std::wstring directory = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (likeHandle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(likeHandle, &info)) {
      attributes = info.dwFileAttributes &
                   (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring newName = directory + L".jikaen-" + std::to_wstring(GetCurrentProcessId()) +
                           L"-" + std::to_wstring(attempt) + L".tmp";
    // Shared for deleting, so that an ending event can remove it while it
    // is still open.
    HANDLE h = CreateFileW(newName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return kNoHandle;
    }
    AcquireSRWLockExclusive(&pending_lock);
    pending.newName = newName;
    pending.target = target;
    ReleaseSRWLockExclusive(&pending_lock);
    int handle = Keep(h);
    if (handle == kNoHandle) {
      DeleteFileW(newName.c_str());
      AcquireSRWLockExclusive(&pending_lock);
      pending.newName.clear();
      ReleaseSRWLockExclusive(&pending_lock);
    }
    return handle;
  }
  return kNoHandle;
}

int PlatformCreateSpool(char** name) {
  *name = nullptr;
  std::vector<wchar_t> folder(MAX_PATH + 2);
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return kNoHandle;
  std::wstring directory(folder.data(), length);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring spoolName = directory + L"jikaen-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(attempt) + L".tmp";
    // Shared for deleting, so that an ending event can remove it while it
    // is still open; readable later for the copy.
    HANDLE h = CreateFileW(spoolName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return kNoHandle;
    }
    char* kept = CopyText(Utf8(spoolName.c_str()));
    AcquireSRWLockExclusive(&pending_lock);
    pending.newName = spoolName;
    pending.target.clear();
    ReleaseSRWLockExclusive(&pending_lock);
    int handle = kept != nullptr ? Keep(h) : kNoHandle;
    if (kept == nullptr) CloseHandle(h);
    if (handle == kNoHandle) {
      DeleteFileW(spoolName.c_str());
      AcquireSRWLockExclusive(&pending_lock);
      pending.newName.clear();
      ReleaseSRWLockExclusive(&pending_lock);
      delete[] kept;
      return kNoHandle;
    }
    *name = kept;
    return handle;
  }
  return kNoHandle;
}

void PlatformKeepSpool() {
  AcquireSRWLockExclusive(&pending_lock);
  pending.newName.clear();
  pending.target.clear();
  ReleaseSRWLockExclusive(&pending_lock);
}

int PlatformRemove(const char* name) {
  std::wstring wide = Wide(name);
  return !wide.empty() && DeleteFileW(wide.c_str()) ? 1 : 0;
}

int PlatformPutInPlace() {
  AcquireSRWLockExclusive(&pending_lock);
  int result = kPlaceDone;
  if (!pending.newName.empty()) {
    const wchar_t* newName = pending.newName.c_str();
    const wchar_t* target = pending.target.c_str();
    if (pending.reservation != INVALID_HANDLE_VALUE) {
      // Nothing else could write, rename or remove the reservation while it
      // was held; it is let go only for the rename onto it.
      CloseHandle(pending.reservation);
      pending.reservation = INVALID_HANDLE_VALUE;
      if (!MoveFileExW(newName, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = kPlaceFailed;
      }
    } else if (!ReplaceFileW(target, newName, nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                             nullptr, nullptr) &&
               !MoveFileExW(newName, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      // The rename is tried after a failed replacement, which may have moved
      // the old file away already.
      result = kPlaceFailed;
    }
    if (result == kPlaceDone) pending.newName.clear();
  }
  if (result == kPlaceDone && pending.reservation != INVALID_HANDLE_VALUE) {
    CloseHandle(pending.reservation);
    pending.reservation = INVALID_HANDLE_VALUE;
  }
  ReleaseSRWLockExclusive(&pending_lock);
  if (result != kPlaceDone) {
    PlatformDiscardOutput();
    return result;
  }
  AcquireSRWLockExclusive(&pending_lock);
  pending.target.clear();
  ReleaseSRWLockExclusive(&pending_lock);
  return kPlaceDone;
}

void PlatformDiscardOutput() { RemovePending(); }
