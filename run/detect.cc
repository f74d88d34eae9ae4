// Telling the input's encoding from its bytes, before the pass reads it.
#include <atomic>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/workers.h"
#include "charset/utf8.h"
#include "run/jikaen.h"
#include "textio/console.h"
#include "textio/console_encoding.h"

namespace {

// The bytes looked at of an input that cannot be read again.
constexpr size_t kFirstBytes = 64 * 1024;
// A regular file is looked at in pieces of this size, by up to kMostParts
// threads side by side.
constexpr size_t kPiece = 64 * 1024;
constexpr int kMostParts = 8;

// One part of a regular file, looked at by a thread of its own: the bytes
// [begin, end), each starting no sequence in the middle.
struct FilePart {
  const TextInFile* file;
  uint64_t begin;
  uint64_t end;
  unsigned char* buffer;
  std::atomic<bool>* failed;  // some part found a byte outside a sequence
  int16_t valid;
  int16_t multiByte;
};

void CheckPartTask(void* context, int index) {
  FilePart& part = static_cast<FilePart*>(context)[index];
  Utf8Check check;
  for (uint64_t at = part.begin; at < part.end && !part.failed->load(); ) {
    size_t want = part.end - at < kPiece ? static_cast<size_t>(part.end - at) : kPiece;
    long got = part.file->ReadRawAt(part.buffer, want, at);
    if (got <= 0) break;
    check.Add(part.buffer, static_cast<size_t>(got));
    if (check.Failed()) {
      part.failed->store(true);
      break;
    }
    at += static_cast<uint64_t>(got);
  }
  // A part ends before a byte that starts a sequence, or at the end: a
  // sequence cut there is not well formed.
  part.valid = !part.failed->load() && !check.Failed() && check.Complete() ? 1 : 0;
  part.multiByte = check.IsUtf8Start();
}

// Whether the whole of a regular file of `size` bytes is UTF-8 with a
// multi-byte sequence, looked at in parts side by side.
bool RegularFileIsUtf8(const TextInFile& file, uint64_t size) {
  int parts = WorkerCount() < kMostParts ? WorkerCount() : kMostParts;
  if (size < 4 * kPiece) parts = 1;
  unsigned char* buffers = new (std::nothrow) unsigned char[static_cast<size_t>(parts) * kPiece];
  if (buffers == nullptr) return false;
  std::atomic<bool> failed(false);
  FilePart fileParts[kMostParts];
  uint64_t begin = 0;
  for (int k = 0; k < parts; ++k) {
    uint64_t end = k + 1 == parts ? size : size / static_cast<uint64_t>(parts) * (k + 1);
    // Past the continuation bytes there: a part starts no sequence in the
    // middle. Four of them in a row are no UTF-8 at all.
    if (end < size) {
      unsigned char near[4];
      long got = file.ReadRawAt(near, sizeof near, end);
      int skip = 0;
      while (skip < got && (near[skip] & 0xC0) == 0x80) ++skip;
      if (skip == 4) failed.store(true);
      end += static_cast<uint64_t>(skip);
    }
    fileParts[k] = {&file, begin, end, buffers + static_cast<size_t>(k) * kPiece, &failed, 0, 0};
    begin = end;
  }
  bool utf8 = false;
  if (!failed.load()) {
    RunParts(CheckPartTask, fileParts, parts);
    bool valid = !failed.load();
    bool multiByte = false;
    for (int k = 0; k < parts; ++k) {
      valid = valid && fileParts[k].valid;
      multiByte = multiByte || fileParts[k].multiByte;
    }
    utf8 = valid && multiByte;
  }
  delete[] buffers;
  return utf8;
}

}  // namespace

void Jikaen::DetectEncoding() {
  textEncoding = encoding == kAutoEncoding ? kSjisEncoding : encoding;
  if (encoding == kAutoEncoding) {
    if (inFile.ReadsAtOffsets()) {
      // The first bytes alone tell most files apart: Shift-JIS kanji are no
      // UTF-8.
      unsigned char first[16 * 1024];
      long got = inFile.ReadRawAt(first, sizeof first, 0);
      Utf8Check check;
      if (got > 0) check.Add(first, static_cast<size_t>(got));
      bool bom = got >= 3 && std::memcmp(first, kUtf8Bom, kUtf8BomSize) == 0;
      uint64_t size = PlatformFileSize(inFile.Handle());
      if (bom || (got > 0 && !check.Failed() && RegularFileIsUtf8(inFile, size))) {
        textEncoding = kUtf8Encoding;
      }
    } else {
      readFirst = new (std::nothrow) unsigned char[kFirstBytes];
      if (readFirst != nullptr) {
        while (readFirstLength < kFirstBytes) {
          long got = inFile.ReadRaw(readFirst + readFirstLength, kFirstBytes - readFirstLength);
          if (got <= 0) break;
          readFirstLength += static_cast<size_t>(got);
        }
        Utf8Check check;
        check.Add(readFirst, readFirstLength);
        bool bom = readFirstLength >= 3 && std::memcmp(readFirst, kUtf8Bom, kUtf8BomSize) == 0;
        if (bom || check.IsUtf8Start()) textEncoding = kUtf8Encoding;
      }
    }
  }
  // Reports and messages of a UTF-8 text are UTF-8 too, unless the user
  // asks for Shift-JIS.
  const char* setting = PlatformGetEnv("JIKAEN_CONSOLE");
  if (textEncoding == kUtf8Encoding && ConsoleEncodingFor(setting, true, true) == Encoding::kUtf8 &&
      PlatformHasSjisToUtf8()) {
    StdOut.SetEncoding(Encoding::kUtf8);
    StdErr.SetEncoding(Encoding::kUtf8);
  }
}
