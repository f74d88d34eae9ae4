#include "run/detect.h"

#include <cstring>
#include <new>

#include "charset/detect.h"
#include "textio/console.h"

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
int Readable(Reading reading, Encoding& encoding, const char*& name) {
  switch (reading) {
    case Reading::kShiftJis:
      encoding = Encoding::kShiftJis;
      return 1;
    case Reading::kEucJp:
      encoding = Encoding::kEucJp;
      return 1;
    case Reading::kUtf8:
      encoding = Encoding::kUtf8;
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

int DetectEncoding(TextInFile& in, const char* inName, HeldBytes& held, Encoding& text) {
  EncodingDetector detector;
  if (in.ReadsAtOffsets()) {
    unsigned char piece[kPiece];
    for (uint64_t at = 0; !detector.Decided();) {
      long got = in.ReadRawAt(piece, sizeof piece, at);
      if (got <= 0) break;
      detector.Add(piece, static_cast<size_t>(got));
      at += static_cast<uint64_t>(got);
    }
  } else {
    // The bytes of a pipe cannot be read again: they are held until the
    // evidence has decided (or the input has ended).
    size_t room = 0;
    while (!detector.Decided()) {
      if (held.length == room) {
        size_t grown = room == 0 ? kPiece : room * 2;
        unsigned char* bigger = new (std::nothrow) unsigned char[grown];
        if (bigger == nullptr) break;  // read as far as memory allows
        if (held.length > 0) std::memcpy(bigger, held.bytes, held.length);
        delete[] held.bytes;
        held.bytes = bigger;
        room = grown;
      }
      long got = in.ReadRaw(held.bytes + held.length, room - held.length);
      if (got <= 0) break;
      detector.Add(held.bytes + held.length, static_cast<size_t>(got));
      held.length += static_cast<size_t>(got);
    }
  }
  const char* refused = nullptr;
  if (Readable(detector.Verdict(), text, refused)) return 1;
  StdErr.Write(refused);
  StdErr.Write(kCannotTake);
  StdErr.Write(refused);
  StdErr.Write(kCannotTakeEnd);
  StdErr.WriteName(inName);
  StdErr.Write("\n");
  return 0;
}
