// The conversion pass: reads the input unit by unit, runs each through the
// exchanges the settings ask for, writes it to the output and reports every
// change on standard output. Lookups built at the start tell, for every byte
// and every two-byte character, what the exchanges make of it; with them the
// pass takes most of the input in whole runs of bytes, and the units come
// out exactly as one by one.
#include <cstdint>
#include <cstring>

#include "convert/block_scan.h"
#include "convert/exchange_index.h"
#include "convert/mbchar.h"
#include "convert/tables.h"
#include "run/jikaen.h"
#include "run/usage.h"
#include "textio/console.h"
#include "textio/platform.h"
#include "textio/textfile.h"

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;

// "処理中...."
const char kProcessing[] = "\x8f\x88\x97\x9d\x92\x86....";
// "に出力しました。\n"
const char kWrittenTo[] = "\x82\xc9\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";
// "ファイルが読み込めません。--> "
const char kCannotRead[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
// "ファイルに書き込めません。--> "
const char kCannotWrite[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
const char kNewLine[] = "\n";

const char kTagItaiji[] = "(I)";
const char kTagToQji[] = "(Q)";
const char kTagToNew[] = "(N)";
const char kTagUser[] = "(U)";

// Copies a tag or a unit (at most three bytes) to out at length and returns
// the new length.
size_t AppendText(char* out, size_t length, const char* text) {
  for (int i = 0; i < 3 && text[i] != '\0'; ++i) out[length++] = text[i];
  return length;
}

// " (", the line number in decimal digits and ") :": the rest of a report
// header after the file name.
struct LineNumberText {
  explicit LineNumberText(uint32_t line) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + line % 10);
      line /= 10;
    } while (line != 0);
    char* out = text;
    *out++ = ' ';
    *out++ = '(';
    while (count > 0) *out++ = digits[--count];
    std::memcpy(out, ") :", 4);
    length = static_cast<size_t>(out + 3 - text);
  }
  char text[2 + 10 + 4];
  size_t length;  // without the NUL
};

// The most bytes that the reports of one character take: three groups (the
// variant, the new or old form and the user exchange) of a tag, two
// characters of up to two bytes, "->" and ":".
constexpr size_t kMaxReportText = 3 * (3 + 2 + 2 + 2 + 1);

// A change with reports worked out when the pass starts: the character the
// exchanges give and the groups they report, as standard output takes them.
struct ReportedChange {
  unsigned char written[2];
  uint8_t length;
  // Room for whole runs of 16 bytes: the text is copied that way.
  char text[(kMaxReportText + 15) / 16 * 16];
};

// While set, ReportFrom and ReportTo append their groups here in place of
// standard output, and write no header: how the pass learns the report
// groups of a character.
ReportedChange* capturing = nullptr;

// Appends a group's piece to the capture; a capture that would grow too
// long is marked with the length UINT8_MAX and never used.
void Capture(const char* text, size_t length) {
  if (capturing->length == UINT8_MAX) return;
  if (capturing->length + length > kMaxReportText) {
    capturing->length = UINT8_MAX;
    return;
  }
  std::memcpy(capturing->text + capturing->length, text, length);
  capturing->length = static_cast<uint8_t>(capturing->length + length);
}

// True when the text starts with a whole character: a byte that is not a
// lead byte, or a lead byte with the non-NUL byte after it. The empty text
// and a lead byte alone are no characters and are never looked up.
bool StartsWithWholeCharacter(const char* text) { return MbBytesForChars(text, 1) != 0; }

uint16_t CodeOf(const char* unit) {
  return static_cast<uint16_t>(static_cast<unsigned char>(unit[0]) << 8 |
                               static_cast<unsigned char>(unit[1]));
}

// Replaces the unit by one character taken from a table or list; the
// buffer's second byte is cleared first, so a one-byte character leaves no
// trace of a two-byte one. REQUIRES: partner starts with a whole character.
void PutPartner(char* unit, const char* partner) {
  unit[1] = '\0';
  unit[2] = '\0';
  MbCopyChars(unit, partner, 1);
}

// The variant exchange, then new to old or, only while that is off, old to
// new. The second exchange sees what the first left, so a variant whose
// standard character is an old form can become a new form.
void ExchangeBuiltIn(Jikaen& run, char* unit) {
  if (run.exItaiji) run.ExchangeByTable(unit, ItaijiTable, SeijiTable, kTagItaiji);
  if (run.toQji) {
    run.ExchangeByTable(unit, NewKanjiTable, OldKanjiTable, kTagToQji);
  } else if (run.toNew) {
    run.ExchangeByTable(unit, OldKanjiTable, NewKanjiTable, kTagToNew);
  }
}

// Every exchange in force on one whole character: the built-in tables for a
// kanji that the user does not protect, then the user exchange for any
// character.
void ExchangeCharacter(Jikaen& run, char* unit) {
  if (IsLeadByte(static_cast<unsigned char>(unit[0])) && unit[1] != '\0' &&
      !IsNonKanji(CodeOf(unit)) && !run.IsNotExchange(unit)) {
    ExchangeBuiltIn(run, unit);
  }
  run.ExchangeUser(unit);
}

// How the fast path of the pass treats a byte of the input.
enum ByteKind : uint8_t {
  kCopyByte,      // a one-byte character that no exchange changes
  kLeadByte,      // the first byte of a two-byte character
  kLineFeedByte,  // written and counted
  kByUnitByte,    // left to the unit-by-unit path: NUL, or a byte the user exchanges
};

// What the fast path writes for a two-byte character left to the
// unit-by-unit path: the pair of two NUL bytes, which it writes for no
// character.
constexpr uint16_t kByUnitMark = 0;
// What it writes for a two-byte character that changes into another
// two-byte character with reports: the pair 00 01, no character either. The
// fast path makes such a change itself, through the exchanges.
constexpr unsigned char kReportMarkSecond = 0x01;

inline uint16_t LoadPair(const unsigned char* bytes) {
  uint16_t pair;
  std::memcpy(&pair, bytes, 2);
  return pair;
}

inline void StorePair(unsigned char* bytes, uint16_t pair) { std::memcpy(bytes, &pair, 2); }

// Where the tables of the lookups keep the two-byte character at bytes:
// its two bytes as loaded, in the machine's own order, which costs no
// reordering per character.
inline uint32_t CodeAt(const unsigned char* bytes) { return LoadPair(bytes); }

// Whether a pair the fast path writes is one of its marks.
inline bool IsMark(uint16_t pair) {
  unsigned char bytes[2];
  std::memcpy(bytes, &pair, 2);
  return bytes[0] == 0;
}

// The lookups of one pass. Convert builds them when it starts, from the
// tables and lists as they then stand (after the JIS78 adjustment and the
// settings): an index of every text that an exchange in force looks up, and,
// worked out by running the exchanges themselves on every character, what
// each byte and each two-byte character becomes. The exchanges look up
// through the indexes while the pass runs and scan the texts otherwise.
class PassLookups {
 public:
  void Build(Jikaen& run);

  // MbFindString(text, unit), through the index of text when there is one.
  const char* Find(const char* text, const char* unit) const {
    for (int i = 0; i < count_; ++i) {
      if (texts_[i] == text) return indexes_[i].Find(unit);
    }
    return MbFindString(text, unit);
  }

  ByteKind KindOf(unsigned char byte) const { return kinds_[byte]; }
  // The two bytes the fast path writes for the two-byte character at
  // bytes (itself when kept), or a mark, as the pair of bytes stored from
  // 16 bits in the machine's own order.
  uint16_t WrittenFor(const unsigned char* bytes) const { return written_[CodeAt(bytes)]; }

  // Whether whole blocks can be scanned: every one-byte character but NUL is
  // copied as it is.
  bool ScansBlocks() const { return scansBlocks_ != 0; }
  // Whether the file's bytes can be changed in place as read: the blocks
  // can be scanned and no two-byte character becomes a one-byte one, or one
  // with a CR or a line feed byte.
  bool ChangesInPlace() const {
    return scansBlocks_ != 0 && shrinks_ == 0 && makesLineEnds_ == 0;
  }
  // The lowest lead byte of a character that is not simply kept (0xFD when
  // there is none): characters with a lower lead byte need no lookup.
  unsigned char LowestChangingLead() const { return lowestChangingLead_; }

  // The change with reports of the two-byte character at bytes as worked
  // out at the start, or nullptr when the exchanges must make it: standard
  // output converts the program's texts, or the character is none that
  // changes with reports.
  const ReportedChange* ReportedFor(const unsigned char* bytes) const {
    uint16_t index = reportedIndex_[CodeAt(bytes)];
    return index != 0 ? &reported_[index - 1] : nullptr;
  }
  // The length of the output name, for the report headers.
  size_t OutNameLength() const { return outNameLength_; }
  // Whether the changes with reports were worked out at the start.
  bool ReportsAhead() const { return reportsAhead_ != 0; }

 private:
  // Indexes a text; isSource: an exchange takes its characters.
  void Add(const char* text, int16_t isSource) {
    indexes_[count_].Build(text);
    isSource_[count_] = isSource;
    texts_[count_++] = text;
  }

  // Runs the exchanges in force on a whole character; true when one took
  // it, whatever it gave.
  bool ExchangeTakes(Jikaen& run, char* unit) const;

  // Works out the change with reports of the two-byte character unit, when
  // there is room for one more. REQUIRES: the exchanges change it, with
  // reports, into a two-byte character.
  void AddReported(Jikaen& run, const char* unit);

  // The itaiji table, the new or old table, the never-convert list and the
  // user's source list.
  static constexpr int kMaxIndexes = 4;
  ExchangeIndex indexes_[kMaxIndexes];
  const char* texts_[kMaxIndexes] = {};
  int16_t isSource_[kMaxIndexes] = {};
  int count_ = 0;
  ByteKind kinds_[256] = {};
  uint16_t written_[0x10000] = {};
  int16_t scansBlocks_ = 0;
  int16_t shrinks_ = 0;
  // Some two-byte character becomes one with a CR or a line feed byte (a
  // user list can hold such a pair), which the text-mode rules of the
  // output must see: the bytes as read cannot then go out as they are.
  int16_t makesLineEnds_ = 0;
  unsigned char lowestChangingLead_ = 0xFD;
  // The changes with reports worked out at the start; reportedIndex_ holds
  // the place in reported_ + 1 of each code, 0 for none.
  static constexpr int kMaxReported = 4096;
  ReportedChange reported_[kMaxReported] = {};
  uint16_t reportedIndex_[0x10000] = {};
  int reportedCount_ = 0;
  int16_t reportsAhead_ = 0;
  size_t outNameLength_ = 0;
};

// The exchanges made so far, also those that give back the very character
// they were given (a user list may do that): how the lookups learn which
// characters an exchange takes, and must report.
uint32_t exchangesMade = 0;

// In static storage: the indexes and the table of what is written are too
// large for the stack. `running` is set while a pass runs.
PassLookups passLookups;
const PassLookups* running = nullptr;

// Sets up the lookups for the pass of run and takes them down at its end.
class RunningLookups {
 public:
  explicit RunningLookups(Jikaen& run) { passLookups.Build(run); }
  ~RunningLookups() { running = nullptr; }
  RunningLookups(const RunningLookups&) = delete;
  RunningLookups& operator=(const RunningLookups&) = delete;
};

void PassLookups::Build(Jikaen& run) {
  count_ = 0;
  if (run.exItaiji) Add(ItaijiTable, 1);
  if (run.toQji) {
    Add(NewKanjiTable, 1);
  } else if (run.toNew) {
    Add(OldKanjiTable, 1);
  }
  if (run.notExchange != nullptr) Add(run.notExchange, 0);
  if (run.exUser && run.userExFrom != nullptr && run.userExTo != nullptr) Add(run.userExFrom, 1);
  running = this;
  // Each character that an exchange could take goes once through the very
  // exchanges of the pass, with reports off. A change that turns a two-byte
  // character into a one-byte one is left to the unit-by-unit path; one that
  // must be reported is marked, and the fast path makes it through the
  // exchanges when it meets it.
  int16_t message = run.message;
  run.message = 0;
  // Reports can be worked out ahead when standard output takes the
  // program's texts as they are.
  std::memset(reportedIndex_, 0, sizeof reportedIndex_);
  reportedCount_ = 0;
  int16_t reportsAhead = message && run.outName != nullptr && StdOut.StoresAsIs() ? 1 : 0;
  reportsAhead_ = reportsAhead;
  outNameLength_ = run.outName != nullptr ? std::strlen(run.outName) : 0;
  scansBlocks_ = 1;
  shrinks_ = 0;
  makesLineEnds_ = 0;
  lowestChangingLead_ = 0xFD;
  for (int byte = 0; byte < 256; ++byte) {
    char unit[3] = {static_cast<char>(byte), '\0', '\0'};
    if (IsLeadByte(static_cast<unsigned char>(byte))) {
      kinds_[byte] = kLeadByte;
    } else if (byte == kLineFeed) {
      kinds_[byte] = kLineFeedByte;
    } else if (byte == 0 || ExchangeTakes(run, unit)) {
      kinds_[byte] = kByUnitByte;
      if (byte != 0) scansBlocks_ = 0;
    } else {
      kinds_[byte] = kCopyByte;
    }
  }
  for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (uint32_t second = 0; second <= 0xFF; ++second) {
      unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(second)};
      char unit[3] = {static_cast<char>(lead), static_cast<char>(second), '\0'};
      uint16_t written = LoadPair(bytes);
      // A lead byte before a line feed or a NUL stands alone.
      if (second == kLineFeed || second == 0) {
        written = kByUnitMark;
      } else if (ExchangeTakes(run, unit)) {
        unsigned char changed[2] = {static_cast<unsigned char>(unit[0]),
                                    static_cast<unsigned char>(unit[1])};
        unsigned char reportMark[2] = {0, kReportMarkSecond};
        written = unit[1] == '\0' ? kByUnitMark : message ? LoadPair(reportMark) : LoadPair(changed);
        if (reportsAhead && unit[1] != '\0') {
          char original[3] = {static_cast<char>(lead), static_cast<char>(second), '\0'};
          AddReported(run, original);
        }
        if (unit[1] == '\0') shrinks_ = 1;
        for (unsigned char byte : changed) {
          if (byte == kLineFeed || byte == kCarriageReturn) makesLineEnds_ = 1;
        }
        if (lead < lowestChangingLead_) lowestChangingLead_ = static_cast<unsigned char>(lead);
      }
      written_[CodeAt(bytes)] = written;
    }
  }
  run.message = message;
}

bool PassLookups::ExchangeTakes(Jikaen& run, char* unit) const {
  bool listed = false;
  for (int i = 0; i < count_ && !listed; ++i) {
    listed = isSource_[i] && indexes_[i].Find(unit) != nullptr;
  }
  // A character in no source text is taken by no exchange.
  if (!listed) return false;
  uint32_t before = exchangesMade;
  ExchangeCharacter(run, unit);
  return exchangesMade != before;
}

void PassLookups::AddReported(Jikaen& run, const char* unit) {
  if (reportedCount_ == kMaxReported) return;
  ReportedChange& change = reported_[reportedCount_];
  change.length = 0;
  char changed[3] = {unit[0], unit[1], '\0'};
  capturing = &change;
  run.message = 1;
  ExchangeCharacter(run, changed);
  run.message = 0;
  capturing = nullptr;
  if (change.length == UINT8_MAX || changed[1] == '\0') return;
  change.written[0] = static_cast<unsigned char>(changed[0]);
  change.written[1] = static_cast<unsigned char>(changed[1]);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(unit);
  reportedIndex_[CodeAt(bytes)] = static_cast<uint16_t>(++reportedCount_);
}

const char* FindCharacter(const char* text, const char* unit) {
  return running != nullptr ? running->Find(text, unit) : MbFindString(text, unit);
}

// The number of bits set.
uint32_t CountBits(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555ull;
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((mask * 0x0101010101010101ull) >> 56);
}

// Makes the exchanges, with their reports, of the two-byte character at
// `at` that the fast path met on the given line, and stores the result at
// out: from the change the lookups worked out at the start when there is
// one, else through the exchanges themselves. REQUIRES: the character
// changes into a two-byte character.
void ExchangeWithReports(Jikaen& run, const PassLookups& lookups, const unsigned char* at,
                         unsigned char* out, uint32_t line) {
  run.line = line;
  const ReportedChange* change = lookups.ReportedFor(at);
  if (change != nullptr) {
    // The very bytes that the exchanges would report, in one step.
    if (line != run.shownLine) {
      StdOut.AppendAsIs(kNewLine, 1);
      StdOut.AppendAsIs(run.outName, lookups.OutNameLength());
      LineNumberText number(line);
      StdOut.AppendAsIs(number.text, number.length);
      run.shownLine = line;
    }
    StdOut.AppendAsIs(change->text, change->length);
    out[0] = change->written[0];
    out[1] = change->written[1];
    return;
  }
  char unit[3] = {static_cast<char>(at[0]), static_cast<char>(at[1]), '\0'};
  ExchangeCharacter(run, unit);
  out[0] = static_cast<unsigned char>(unit[0]);
  out[1] = static_cast<unsigned char>(unit[1]);
}

// The fast path over whole blocks: the block scan finds the characters, and
// only those whose lead byte may change are looked up; a change with
// reports is made on the spot, on line start + the line feeds before it.
// The n bytes at in and out are the buffered input and the free room of the
// output. Returns the count of bytes converted into out, which ends on a
// character boundary; adds the line feeds among them to lines.
size_t ConvertBlocks(Jikaen& run, uint32_t start, const unsigned char* in, unsigned char* out,
                     size_t n, const PassLookups& lookups, uint32_t& lines) {
  size_t p = 0;
  uint64_t trailIn = 0;
  unsigned char carried = 0;  // the second byte that ends the last block's character
  // Byte p + 64 must be there too, for a character that starts at byte 63.
  while (p + kScanBlockSize < n) {
    std::memcpy(out + p, in + p, kScanBlockSize);
    if (trailIn) out[p] = carried;
    BlockScan scan = ScanBlock(in + p, trailIn, lookups.LowestChangingLead());
    // Units left to the unit-by-unit path: a NUL byte, and a lead byte
    // before a line feed or a NUL byte, which stands alone.
    uint64_t stops = (scan.nuls & ~scan.trails) | ((scan.trails & (scan.lineFeeds | scan.nuls)) >> 1);
    unsigned char next = in[p + kScanBlockSize];
    if ((scan.leadStarts >> 63) != 0 && (next == kLineFeed || next == 0)) stops |= 1ull << 63;
    int stopAt = stops != 0 ? __builtin_ctzll(stops) : kScanBlockSize;
    uint64_t before = stopAt < kScanBlockSize ? (1ull << stopAt) - 1 : ~0ull;
    out[p + kScanBlockSize] = next;
    // Without a branch per character: each one looked up is written back,
    // kept or replaced. A character that is left to the unit-by-unit path,
    // or that changes with reports, is written as a mark, whose first byte
    // is NUL, and noted.
    uint64_t marked = 0;
    for (uint64_t look = scan.leadStarts & scan.atLeast & before; look != 0; look &= look - 1) {
      int j = __builtin_ctzll(look);
      StorePair(out + p + j, lookups.WrittenFor(in + p + j));
      marked |= static_cast<uint64_t>(out[p + j] == 0) << j;
    }
    uint64_t lineFeeds = scan.lineFeeds & ~scan.trails;
    for (; marked != 0; marked &= marked - 1) {
      int j = __builtin_ctzll(marked);
      if (out[p + j + 1] != kReportMarkSecond) {
        stopAt = j;
        before = (1ull << j) - 1;
        break;
      }
      uint32_t line = start + lines + CountBits(lineFeeds & ((1ull << j) - 1));
      ExchangeWithReports(run, lookups, in + p + j, out + p + j, line);
    }
    // A character at byte 63 may have changed the byte after the block.
    carried = out[p + kScanBlockSize];
    lines += CountBits(lineFeeds & before);
    if (stopAt < kScanBlockSize) return p + static_cast<size_t>(stopAt);
    trailIn = scan.leadStarts >> 63;
    p += kScanBlockSize;
  }
  // A character that the last block started ends with the byte after it,
  // which is in place already.
  if (trailIn) ++p;
  return p;
}

// Where the fast path over the file's bytes as read must stop in a block
// scanned as scan, with next the byte after it and crBefore 1 when the byte
// before it is a CR: at a NUL byte, at a lead byte before a CR, a line feed
// or a NUL, and at a CR or a line feed that is not part of a CR LF pair.
// Returns kScanBlockSize when it need not stop.
int RawStopAt(const BlockScan& scan, unsigned char next, uint64_t crBefore) {
  uint64_t crs = scan.carriageReturns;
  uint64_t lineFeeds = scan.lineFeeds;
  uint64_t lineFeedNext = next == kLineFeed ? 1 : 0;
  uint64_t stops = (scan.nuls & ~scan.trails) |
                   ((scan.trails & (crs | lineFeeds | scan.nuls)) >> 1) |
                   (crs & ~((lineFeeds >> 1) | lineFeedNext << 63)) |
                   (lineFeeds & ~((crs << 1) | crBefore));
  if ((scan.leadStarts >> 63) != 0 && (next == kLineFeed || next == kCarriageReturn || next == 0)) {
    stops |= 1ull << 63;
  }
  return stops != 0 ? __builtin_ctzll(stops) : kScanBlockSize;
}

// Looks up the characters of a block of the bytes as read, scanned as scan,
// among the bytes before (a mask): each is kept or replaced at out, which may
// be in itself. One that changes with reports is only noted, in the mask
// returned, and kept for the exchanges. (No character here is left to the
// unit-by-unit path: a lead byte before a CR, a line feed or a NUL is a
// stop, and the lookups let this path run only when no two-byte character
// becomes a one-byte one.) kReports: whether reports are on (else no
// character is marked).
template <bool kReports>
uint64_t LookUpRawBlock(const PassLookups& lookups, const BlockScan& scan, uint64_t before,
                        const unsigned char* in, unsigned char* out) {
  uint64_t reported = 0;
  for (uint64_t look = scan.leadStarts & scan.atLeast & before; look != 0; look &= look - 1) {
    int j = __builtin_ctzll(look);
    uint16_t written = lookups.WrittenFor(in + j);
    if (kReports) {
      bool mark = IsMark(written);
      reported |= static_cast<uint64_t>(mark) << j;
      written = mark ? LoadPair(in + j) : written;
    }
    StorePair(out + j, written);
  }
  return reported;
}

// The fast path over the file's bytes as read, before the text-mode rules.
// Where every CR stands directly before a line feed and every line feed
// directly after a CR, the rules would give the bytes back as they are:
// such bytes go to the output as they are, with the changes made in place.
// Takes whole runs of 64 bytes, the last one not; stops where a rule would
// change the bytes (a CR or a line feed alone, or after a lead byte), and
// at a unit for the unit-by-unit path. Returns the count of bytes done, which
// ends on a character boundary; adds the line feeds among them to lines.
// kReports: whether reports are on (else no character is marked).
template <bool kReports>
size_t ConvertUnreadBlocks(Jikaen& run, uint32_t start, unsigned char* bytes, size_t n,
                           const PassLookups& lookups, uint32_t& lines) {
  size_t p = 0;
  uint64_t trailIn = 0;
  uint64_t crBefore = 0;  // the last block ended with a CR, before this one's line feed
  while (p + kScanBlockSize < n) {
    unsigned char* block = bytes + p;
    BlockScan scan = ScanBlock(block, trailIn, lookups.LowestChangingLead());
    uint64_t crs = scan.carriageReturns;
    uint64_t lineFeeds = scan.lineFeeds;
    int stopAt = RawStopAt(scan, block[kScanBlockSize], crBefore);
    uint64_t before = stopAt < kScanBlockSize ? (1ull << stopAt) - 1 : ~0ull;
    uint64_t reported = LookUpRawBlock<kReports>(lookups, scan, before, block, block);
    for (; reported != 0; reported &= reported - 1) {
      int j = __builtin_ctzll(reported);
      uint32_t line = start + lines + CountBits(lineFeeds & ~scan.trails & ((1ull << j) - 1));
      ExchangeWithReports(run, lookups, block + j, block + j, line);
    }
    lines += CountBits(lineFeeds & ~scan.trails & before);
    if (stopAt < kScanBlockSize) return p + static_cast<size_t>(stopAt);
    trailIn = scan.leadStarts >> 63;
    crBefore = crs >> 63;
    p += kScanBlockSize;
  }
  // A character that the last block started ends with the byte after it; a
  // CR that ends it is left with the line feed after it.
  if (trailIn) ++p;
  if (crBefore) --p;
  return p;
}

// Runs ConvertUnreadBlocks on the bytes the input has read and not yet
// delivered, and writes those done to the output as they are. Returns 1
// when it did any, else 0.
int ConvertUnread(Jikaen& run, const PassLookups& lookups) {
  size_t count;
  unsigned char* bytes = run.inFile.Unread(count);
  if (count <= kScanBlockSize) return 0;
  uint32_t start = run.line;
  uint32_t lines = 0;
  size_t done = run.message ? ConvertUnreadBlocks<true>(run, start, bytes, count, lookups, lines)
                            : ConvertUnreadBlocks<false>(run, start, bytes, count, lookups, lines);
  if (done == 0) return 0;
  run.inFile.TakeUnread(done);
  run.outFile.WriteAsIs(bytes, done);
  run.line = start + lines;
  return 1;
}

// The parts of a large run of the file's bytes as read, converted side by
// side. The run is cut just after CR LF pairs, where the fast path over the
// bytes as read would find a character boundary and no CR before it; each
// part is converted on its own into the output area and its reports into a
// report area of its own, both as the fast path would make them. The parts
// are then taken in order, up to and with the first that stopped short; the
// bytes after it are left as they were, for the pass to go on from there.
constexpr int kMaxParts = 8;
// Below this many bytes the parts would cost more than they save.
constexpr size_t kMinPartsBytes = 64 * 1024;
constexpr size_t kMinPartBytes = 16 * 1024;
// Report headers of longer output names are left to the pass itself.
constexpr size_t kMaxPartsOutName = 1024;

constexpr size_t kPartsOutputSize = kUnreadReserve + kTextBlockLimit;
constexpr size_t kPartsReportSize = 1 << 20;

// The reports of one part. shownLine: the line of the last header, as
// run.shownLine.
struct PartReports {
  char* text;
  size_t capacity;
  size_t length;
  uint32_t shownLine;
};

// One run of parts: its input, its output area and report areas, and what
// each part did. `committed` parts are taken: every one before the last
// was done whole; `committedBytes` of output are theirs.
struct PartsJob {
  Jikaen* run;
  const PassLookups* lookups;
  bool reports;
  // The line feed and the output name that start a report header.
  char headerStart[(1 + kMaxPartsOutName + 15) / 16 * 16];
  size_t headerLength;
  const unsigned char* in;
  unsigned char output[kPartsOutputSize];
  char reportArea[kPartsReportSize];
  int parts;
  int committed;
  size_t committedBytes;
  const PartsJob* writes;  // the run of parts before, to be written meanwhile, or nullptr
  size_t start[kMaxParts + 1];  // part k: in[start[k], start[k + 1])
  uint32_t startLine[kMaxParts];
  PartReports partReports[kMaxParts];
  size_t done[kMaxParts];
  uint32_t lines[kMaxParts];
};

// Copies whole runs of 16 bytes, at least count bytes: for the few bytes of
// a report this is cheaper than a copy of any length. REQUIRES: count
// rounded up to 16 bytes readable at from and writable at to.
void CopyRuns(char* to, const char* from, size_t count) {
  for (size_t i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
}

// The report text that ends a part's report area may be followed by this
// many bytes that CopyRuns wrote past it.
constexpr size_t kCopySlack = 16;

// Appends to reports what ExchangeWithReports writes for the change on the
// line; headerStart (headerLength bytes, with room for whole runs of 16
// bytes) is the line feed and the output name that start a header. Returns
// 0, appending nothing, when there is no room for it.
int AppendPartReport(PartReports& reports, const char* headerStart, size_t headerLength,
                     const ReportedChange& change, uint32_t line) {
  size_t need = change.length;
  bool header = line != reports.shownLine;
  LineNumberText number(header ? line : 0);
  if (header) need += headerLength + number.length;
  if (reports.capacity - reports.length < need + kCopySlack) return 0;
  char* out = reports.text + reports.length;
  if (header) {
    CopyRuns(out, headerStart, headerLength);
    out += headerLength;
    CopyRuns(out, number.text, number.length);
    out += number.length;
    reports.shownLine = line;
  }
  CopyRuns(out, change.text, change.length);
  reports.length += need;
  return 1;
}

// One block of a part: the 64 bytes at in go converted to out, and the byte
// after them as well, changed when the block's last character takes it
// (the next block copies its bytes over it, then puts that byte back:
// carried). trailIn and crBefore carry the state from block to block.
// Returns the count of bytes done; lines gets the line feeds among them.
// REQUIRES: the byte after the block is readable, and writable at out.
template <bool kReports>
int ConvertPartBlock(const PartsJob& job, const unsigned char* in, unsigned char* out,
                     unsigned char carried, uint64_t& trailIn, uint64_t& crBefore, uint32_t line,
                     PartReports& reports, uint32_t& lines) {
  const PassLookups& lookups = *job.lookups;
  std::memcpy(out, in, kScanBlockSize + 1);
  if (trailIn) out[0] = carried;
  BlockScan scan = ScanBlock(in, trailIn, lookups.LowestChangingLead());
  int stopAt = RawStopAt(scan, in[kScanBlockSize], crBefore);
  uint64_t before = stopAt < kScanBlockSize ? (1ull << stopAt) - 1 : ~0ull;
  uint64_t reported = LookUpRawBlock<kReports>(lookups, scan, before, in, out);
  uint64_t lineFeeds = scan.lineFeeds & ~scan.trails;
  for (; reported != 0; reported &= reported - 1) {
    int j = __builtin_ctzll(reported);
    const ReportedChange* change = lookups.ReportedFor(in + j);
    uint32_t at = line + CountBits(lineFeeds & ((1ull << j) - 1));
    if (change == nullptr ||
        !AppendPartReport(reports, job.headerStart, job.headerLength, *change, at)) {
      stopAt = j;
      before = (1ull << j) - 1;
      break;
    }
    out[j] = change->written[0];
    out[j + 1] = change->written[1];
  }
  lines = CountBits(lineFeeds & before);
  trailIn = scan.leadStarts >> 63;
  crBefore = scan.carriageReturns >> 63;
  return stopAt;
}

// Converts one part, block by block. The last bytes, at most a block, are
// converted in a copy followed by NUL bytes, where the conversion stops.
template <bool kReports>
void ConvertPart(PartsJob& job, int part) {
  size_t n = job.start[part + 1] - job.start[part];
  const unsigned char* in = job.in + job.start[part];
  unsigned char* out = job.output + job.start[part];
  // A copy of its own, written back at the end: the reports of the parts
  // side by side share cache lines.
  PartReports reports = job.partReports[part];
  uint64_t trailIn = 0;
  uint64_t crBefore = 0;
  size_t p = 0;
  uint32_t lines = 0;
  uint32_t blockLines = 0;
  int stopAt = kScanBlockSize;
  while (p + kScanBlockSize < n) {
    stopAt = ConvertPartBlock<kReports>(job, in + p, out + p, out[p], trailIn, crBefore,
                                        job.startLine[part] + lines, reports, blockLines);
    lines += blockLines;
    p += static_cast<size_t>(stopAt);
    if (stopAt < kScanBlockSize) break;
  }
  if (stopAt == kScanBlockSize && p < n) {
    unsigned char padded[kScanBlockSize + 1] = {};
    unsigned char converted[kScanBlockSize + 1];
    std::memcpy(padded, in + p, n - p);
    stopAt = ConvertPartBlock<kReports>(job, padded, converted, out[p], trailIn, crBefore,
                                        job.startLine[part] + lines, reports, blockLines);
    std::memcpy(out + p, converted, static_cast<size_t>(stopAt));
    lines += blockLines;
    p += static_cast<size_t>(stopAt);
  }
  job.partReports[part] = reports;
  job.done[part] = p;
  job.lines[part] = lines;
}

// Writes the reports of a run of parts to standard output.
void WritePartReports(const PartsJob& job) {
  for (int k = 0; k < job.committed; ++k) {
    const PartReports& reports = job.partReports[k];
    if (reports.length > 0) StdOut.AppendAsIs(reports.text, reports.length);
  }
}

// Writes the output of a run of parts.
void WritePartOutput(Jikaen& run, const PartsJob& job) {
  run.outFile.WriteAsIs(job.output, job.committedBytes);
}

// The tasks of a run of parts: task 0 writes the output of the run before,
// if any, and task 1 its reports; task k from 2 converts part k - 2.
constexpr int kWritingTasks = 2;

void PartsTask(void* context, int task) {
  PartsJob& job = *static_cast<PartsJob*>(context);
  if (task == 0) {
    if (job.writes != nullptr) WritePartOutput(*job.run, *job.writes);
  } else if (task == 1) {
    if (job.writes != nullptr) WritePartReports(*job.writes);
  } else if (job.reports) {
    ConvertPart<true>(job, task - kWritingTasks);
  } else {
    ConvertPart<false>(job, task - kWritingTasks);
  }
}

// Counts the line feeds of a part, for the line numbers of the next parts.
void CountPartLinesTask(void* context, int part) {
  PartsJob& job = *static_cast<PartsJob*>(context);
  uint32_t lines = 0;
  for (size_t i = job.start[part]; i < job.start[part + 1]; ++i) lines += job.in[i] == kLineFeed;
  job.lines[part] = lines;
}

// Where the part after a cut near at begins: just after the first CR LF pair
// that ends at or after at and before n, or n when there is none.
size_t PartStart(const unsigned char* bytes, size_t at, size_t n) {
  while (at < n) {
    const void* found = std::memchr(bytes + at, kLineFeed, n - at);
    if (found == nullptr) return n;
    size_t lineFeed = static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes);
    if (lineFeed > 0 && bytes[lineFeed - 1] == kCarriageReturn) return lineFeed + 1;
    at = lineFeed + 1;
  }
  return n;
}

// Two runs of parts take turns: while the workers convert one, the pass
// writes what the other made. `pending` is the run whose output and reports
// are still to be written, or nullptr.
PartsJob partsJobs[2];
PartsJob* pending = nullptr;

// After a run of parts that stopped short, the bytes left of the block are
// for the pass itself: with a line end that the parts stop at on every
// line (a file of bare line feeds), runs of parts would each take one line.
// The parts wait for the next block, and after further short runs for more
// blocks: one after the second, twice as many after each further one, up
// to kMostSkippedBlocks. A run that is not short ends the waits.
constexpr uint32_t kMostSkippedBlocks = 64;
uint32_t partsFromBlock = 0;  // parts run once this many blocks are read
uint32_t partsNextSkip = 0;

// Sets the waits after a run of parts that took done of the count bytes
// unread, the input having read blocksRead blocks. The last part stops at
// the end of the bytes, within the character or the CR LF pair there.
void AfterParts(size_t done, size_t count, uint32_t blocksRead) {
  if (done + 2 < count) {
    partsFromBlock = blocksRead + 1 + partsNextSkip;
    partsNextSkip = partsNextSkip == 0 ? 1 : partsNextSkip * 2;
    if (partsNextSkip > kMostSkippedBlocks) partsNextSkip = kMostSkippedBlocks;
  } else {
    partsFromBlock = 0;
    partsNextSkip = 0;
  }
}

// Writes the output and the reports of the pending run of parts, if any.
void WritePendingParts(Jikaen& run) {
  if (pending == nullptr) return;
  WritePartReports(*pending);
  WritePartOutput(run, *pending);
  pending = nullptr;
}

// Cuts the count bytes at in into parts for the workers.
void CutIntoParts(PartsJob& job, const unsigned char* bytes, size_t count, int workers) {
  size_t most = count / kMinPartBytes;
  int parts = workers < static_cast<int>(most) ? workers : static_cast<int>(most);
  if (parts > kMaxParts) parts = kMaxParts;
  job.in = bytes;
  job.start[0] = 0;
  job.parts = 0;
  for (int k = 1; k <= parts; ++k) {
    size_t start = k == parts ? count : PartStart(bytes, count / parts * k, count);
    if (start <= job.start[job.parts]) continue;
    job.start[++job.parts] = start;
    if (start == count) break;
  }
  if (job.start[job.parts] != count) job.start[++job.parts] = count;
  size_t reportRoom = kPartsReportSize / static_cast<size_t>(job.parts);
  for (int k = 0; k < job.parts; ++k) {
    job.partReports[k] = {job.reportArea + reportRoom * static_cast<size_t>(k), reportRoom, 0, 0};
  }
}

// Converts the bytes the input has read and not yet delivered in parts side
// by side, when there are enough of them and threads to share them; what
// the last run made is written meanwhile. The output and the reports of
// the parts done are left pending, to be written while the next run is
// converted, or by WritePendingParts. Returns 1 when it did any, else 0,
// with nothing pending then.
int ConvertUnreadInParts(Jikaen& run, const PassLookups& lookups) {
  int workers = PlatformWorkerCount();
  size_t count = 0;
  unsigned char* bytes = nullptr;
  if (workers >= 2 &&
      (!run.message || (lookups.ReportsAhead() && lookups.OutNameLength() <= kMaxPartsOutName))) {
    bytes = run.inFile.Unread(count);
  }
  if (count < kMinPartsBytes || run.inFile.BlocksRead() < partsFromBlock) {
    WritePendingParts(run);
    return 0;
  }
  PartsJob& job = pending == &partsJobs[0] ? partsJobs[1] : partsJobs[0];
  job.run = &run;
  job.lookups = &lookups;
  job.reports = run.message != 0;
  if (job.reports) {
    job.headerStart[0] = kNewLine[0];
    std::memcpy(job.headerStart + 1, run.outName, lookups.OutNameLength());
    job.headerLength = 1 + lookups.OutNameLength();
  }
  CutIntoParts(job, bytes, count, workers);
  // The line numbers of the reports: each part after the first starts on
  // the line after the line feeds of those before it, a line that no report
  // has shown yet.
  if (job.reports) {
    PlatformRunParts(CountPartLinesTask, &job, job.parts);
    uint32_t line = run.line;
    for (int k = 0; k < job.parts; ++k) {
      job.startLine[k] = line;
      job.partReports[k].shownLine = k == 0 ? run.shownLine : line - 1;
      line += job.lines[k];
    }
  } else {
    for (int k = 0; k < job.parts; ++k) job.startLine[k] = run.line;
  }
  // While the parts are converted, workers write the output and the
  // reports of the run before, and this thread reads the next block.
  job.writes = pending;
  PlatformStartParts(PartsTask, &job, kWritingTasks + job.parts);
  run.inFile.ReadAhead();
  PlatformFinishParts();
  pending = nullptr;
  job.committed = 0;
  job.committedBytes = 0;
  uint32_t lines = 0;
  for (int k = 0; k < job.parts; ++k) {
    ++job.committed;
    if (job.partReports[k].length > 0) run.shownLine = job.partReports[k].shownLine;
    job.committedBytes += job.done[k];
    lines += job.lines[k];
    if (job.start[k] + job.done[k] != job.start[k + 1]) break;
  }
  AfterParts(job.committedBytes, count, run.inFile.BlocksRead());
  if (job.committedBytes == 0) return 0;
  run.inFile.TakeUnread(job.committedBytes);
  run.line += lines;
  pending = &job;
  return 1;
}

// The fast path: moves the buffered input straight to the output buffer for
// as long as every unit's fate is known from the lookups, counting the line
// feeds. Stops at a unit for the unit-by-unit path, at a lead byte whose
// second byte is not yet buffered, and where either buffer ends. Returns 1
// when it took every buffered byte, 0 when it left some or found none.
int ConvertBuffered(Jikaen& run, const PassLookups& lookups) {
  size_t available;
  const unsigned char* in = run.inFile.Buffered(available);
  if (available == 0) return 0;
  size_t room;
  unsigned char* out = run.outFile.Room(room);
  if (run.outFile.Fails()) return 0;
  size_t n = available < room ? available : room;
  // The line feeds taken since run.line was last set.
  uint32_t start = run.line;
  uint32_t lines = 0;
  size_t done = lookups.ScansBlocks() ? ConvertBlocks(run, start, in, out, n, lookups, lines) : 0;
  // The rest one character at a time.
  while (done < n) {
    unsigned char c = in[done];
    ByteKind kind = lookups.KindOf(c);
    if (kind == kCopyByte || kind == kLineFeedByte) {
      lines += kind == kLineFeedByte;
      out[done++] = c;
      continue;
    }
    if (kind != kLeadByte || done + 1 == n) break;
    StorePair(out + done, lookups.WrittenFor(in + done));
    if (out[done] == 0) {
      if (out[done + 1] != kReportMarkSecond) break;
      ExchangeWithReports(run, lookups, in + done, out + done, start + lines);
    }
    done += 2;
  }
  run.inFile.Take(done);
  run.outFile.Added(done);
  run.line = start + lines;
  return done == available ? 1 : 0;
}

void WriteLineFeed(Jikaen& run) {
  run.outFile.Put(kLineFeed);
  ++run.line;
}

// Closes the output and tells how the pass ended: the completion message,
// or what could not be read or written. Returns 1 when the whole input
// reached the output.
int EndPass(Jikaen& run) {
  int16_t written = run.outFile.Close() ? 1 : 0;
  int16_t readAll = run.inFile.State().bad ? 0 : 1;
  if (run.CommitOutput(written && readAll)) {
    StdErr.Write(kNewLine);
    StdErr.WriteName(run.outName);
    StdErr.Write(kWrittenTo);
    return 1;
  }
  if (written && readAll) return 0;  // CommitOutput has said why
  if (!readAll) {
    StdErr.Write(kCannotRead);
    StdErr.WriteName(run.inName);
    StdErr.Write(kNewLine);
  }
  if (!written) {
    StdErr.Write(kCannotWrite);
    StdErr.WriteName(run.outName);
    StdErr.Write(kNewLine);
  }
  run.status = kExitFileFailed;
  return 0;
}

}  // namespace

int Jikaen::Convert() {
  StdErr.Write(BannerText);
  StdErr.Write(kProcessing);
  // The unit: one character, a lead byte alone, or empty for a NUL byte of
  // the input. The third byte stays NUL.
  char unit[3] = {'\0', '\0', '\0'};
  RunningLookups runningLookups(*this);
  partsFromBlock = 0;
  partsNextSkip = 0;
  // Once the output has failed nothing more can reach it: stop reading.
  while (!outFile.Fails()) {
    // The bytes as read, for as long as they need no text-mode rule.
    if (passLookups.ChangesInPlace() &&
        (ConvertUnreadInParts(*this, passLookups) || ConvertUnread(*this, passLookups))) {
      continue;
    }
    // With all of the buffer taken, the next bytes may go the fast way too.
    if (ConvertBuffered(*this, passLookups)) continue;
    if (outFile.Fails()) break;
    // One unit that the fast path left.
    unsigned char c;
    inFile.Get(c);
    if (inFile.Fails()) break;
    if (c == kLineFeed) {
      WriteLineFeed(*this);
      continue;
    }
    unit[0] = static_cast<char>(c);
    unit[1] = '\0';
    if (IsLeadByte(c)) {
      unsigned char second;
      inFile.Get(second);
      // A lead byte at the end of the input, or before a line feed or a NUL
      // byte, stands alone: written unchanged, never looked up. The line
      // feed is then written and counted like any other.
      if (inFile.Fails() || second == kLineFeed || second == 0) {
        outFile.Write(unit);
        if (!inFile.Fails() && second == kLineFeed) WriteLineFeed(*this);
        continue;
      }
      unit[1] = static_cast<char>(second);
    }
    // The symbols, letters and kana before the first kanji, and the
    // characters the user protects, are left to the user exchange.
    ExchangeCharacter(*this, unit);
    outFile.Write(unit);
  }
  WritePendingParts(*this);
  return EndPass(*this);
}

int16_t Jikaen::IsNotExchange(const char* unit) const {
  if (notExchange == nullptr || !StartsWithWholeCharacter(unit)) return 0;
  return FindCharacter(notExchange, unit) != nullptr ? 1 : 0;
}

namespace {

// Replaces the unit by its partner and reports the change; a partner that
// is no whole character changes nothing.
void ExchangeFor(Jikaen& run, char* unit, const char* partner, const char* tag) {
  if (!StartsWithWholeCharacter(partner)) return;
  ++exchangesMade;
  run.ReportFrom(unit, tag);
  PutPartner(unit, partner);
  run.ReportTo(unit);
}

}  // namespace

void Jikaen::ExchangeByTable(char* unit, const char* fromTable, const char* toTable,
                             const char* tag) {
  if (!StartsWithWholeCharacter(unit)) return;
  const char* found = FindCharacter(fromTable, unit);
  if (found == nullptr) return;
  const char* partner = toTable + (found - fromTable);
  ExchangeFor(*this, unit, partner, tag);
}

void Jikaen::ExchangeUser(char* unit) {
  if (!exUser || userExFrom == nullptr || userExTo == nullptr) return;
  if (!StartsWithWholeCharacter(unit)) return;
  const char* found = FindCharacter(userExFrom, unit);
  if (found == nullptr) return;
  // The partner is the character of userExTo with the same index, counted
  // in characters: the two lists may mix one- and two-byte characters.
  uint16_t index = MbCharsInBytes(userExFrom, static_cast<uint16_t>(found - userExFrom));
  const char* partner = MbNthChar(userExTo, index);
  ExchangeFor(*this, unit, partner, kTagUser);
}

// A report goes out in as few writes as give the same bytes: the texts
// joined are whole characters, so a console that converts the program's
// texts shows them as it would one by one.
void Jikaen::ReportFrom(const char* unit, const char* tag) {
  if (!message) return;
  // The tag, the old character and "->".
  char text[8];
  size_t length = AppendText(text, 0, tag);
  length = AppendText(text, length, unit);
  text[length++] = '-';
  text[length++] = '>';
  text[length] = '\0';
  if (capturing != nullptr) {
    Capture(text, length);
    return;
  }
  if (line != shownLine) {
    StdOut.Write(kNewLine);
    StdOut.WriteName(outName);
    StdOut.Write(LineNumberText(line).text);
    shownLine = line;
  }
  StdOut.Write(text);
}

void Jikaen::ReportTo(const char* unit) {
  if (!message) return;
  // The new character and ":".
  char text[4];
  size_t length = AppendText(text, 0, unit);
  text[length++] = ':';
  text[length] = '\0';
  if (capturing != nullptr) {
    Capture(text, length);
    return;
  }
  StdOut.Write(text);
}
