// Telling the input's encoding from its bytes, before the pass reads it:
// the evidence of charset/detect.h, over a regular file read only as far as
// it needs, or over the bytes of a pipe held until it has decided.
#include <cstring>
#include <new>

#include "base/platform.h"
#include "charset/detect.h"
#include "run/jikaen.h"
#include "textio/console.h"
#include "textio/console_encoding.h"

namespace {

// A regular file is looked at in pieces of this size.
constexpr size_t kPiece = 64 * 1024;

// "<encoding>のテキストは変換できません。UTF-8に変換してから指定してくだ
// さい（例: iconv -f <encoding> -t UTF-8）。--> <input>\n"
const char kCannotTake[] =
    "\x82\xcc\x83" "e\x83L\x83X\x83g\x82\xcd\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x81" "BUTF-8\x82\xc9\x95\xcf\x8a\xb7\x82\xb5\x82\xc4\x82\xa9\x82\xe7\x8ew\x92\xe8\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81i\x97\xe1: iconv -f ";
const char kCannotTakeEnd[] = " -t UTF-8\x81j\x81" "B--> ";

// Hands the verdict's reading over: 1 for a reading the program converts,
// with `encoding` set; 0 for one it refuses, with `name` set to what the
// message calls it.
int Readable(Reading reading, int16_t& encoding, const char*& name) {
  switch (reading) {
    case Reading::kShiftJis:
      encoding = kSjisEncoding;
      return 1;
    case Reading::kEucJp:
      encoding = kEucEncoding;
      return 1;
    case Reading::kUtf8:
      encoding = kUtf8Encoding;
      return 1;
    case Reading::kUtf16:
      name = "UTF-16";
      return 0;
    case Reading::kIso2022Jp:
      break;
  }
  name = "ISO-2022-JP";
  return 0;
}

}  // namespace

int Jikaen::DetectEncoding() {
  textEncoding = encoding == kAutoEncoding ? kSjisEncoding : encoding;
  if (encoding == kAutoEncoding) {
    EncodingDetector detector;
    if (inFile.ReadsAtOffsets()) {
      unsigned char piece[kPiece];
      for (uint64_t at = 0; !detector.Decided();) {
        long got = inFile.ReadRawAt(piece, sizeof piece, at);
        if (got <= 0) break;
        detector.Add(piece, static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
      }
    } else {
      // The bytes of a pipe cannot be read again: they are held until the
      // evidence has decided (or the input has ended), and the pass takes
      // them first.
      size_t room = 0;
      while (!detector.Decided()) {
        if (readFirstLength == room) {
          size_t grown = room == 0 ? kPiece : room * 2;
          unsigned char* bigger = new (std::nothrow) unsigned char[grown];
          if (bigger == nullptr) break;  // read as far as memory allows
          if (readFirstLength > 0) std::memcpy(bigger, readFirst, readFirstLength);
          delete[] readFirst;
          readFirst = bigger;
          room = grown;
        }
        long got = inFile.ReadRaw(readFirst + readFirstLength, room - readFirstLength);
        if (got <= 0) break;
        detector.Add(readFirst + readFirstLength, static_cast<size_t>(got));
        readFirstLength += static_cast<size_t>(got);
      }
    }
    const char* refused = nullptr;
    if (!Readable(detector.Verdict(), textEncoding, refused)) {
      StdErr.Write(refused);
      StdErr.Write(kCannotTake);
      StdErr.Write(refused);
      StdErr.Write(kCannotTakeEnd);
      StdErr.WriteName(inName);
      StdErr.Write("\n");
      status = kExitFileFailed;
      return 0;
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
  return 1;
}
