#include "convert/engine.h"

#include <cstring>
#include <new>

#include "convert/block_scan.h"
#include "convert/mbchar.h"

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndMark = 0x1A;

// 1 for the bytes after which a lead byte stands alone: the text-mode
// rules treat them apart (a CR is dropped, so the lead byte waits for the
// byte after it).
constexpr uint64_t kStructural[256] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// A report header is how headers start (the line feed, the output name and
// " ("), the line number in up to 20 digits and ") :".
constexpr size_t kHeaderEnd = 20 + 3;

// A block is 64 bytes, or 65 when its last character starts at byte 63.
constexpr size_t kLongestBlock = kScanBlockSize + 1;

// Copies are made in whole runs of 16 bytes, which is cheaper for the few
// bytes of a piece or a report than a copy of any length; the areas copied
// to and from have this much room after their ends.
constexpr size_t kRun = 16;

inline void CopyRuns(void* to, const void* from, size_t count) {
  char* t = static_cast<char*>(to);
  const char* f = static_cast<const char*>(from);
  for (size_t i = 0; i < count; i += kRun) std::memcpy(t + i, f + i, kRun);
}

inline uint16_t LoadPair(const unsigned char* bytes) {
  uint16_t pair;
  std::memcpy(&pair, bytes, 2);
  return pair;
}

inline void StorePair(unsigned char* bytes, uint16_t pair) { std::memcpy(bytes, &pair, 2); }

inline uint16_t PairOf(unsigned char first, unsigned char second) {
  unsigned char bytes[2] = {first, second};
  return LoadPair(bytes);
}

// What the block path writes for a change it makes piece by piece: a pair
// whose first byte is NUL, which no character has.
const uint16_t kChangeMark = PairOf(0, 1);

// The number of bits set: one instruction where the processor has it.
inline __attribute__((always_inline)) uint64_t PopCount(uint64_t mask) {
  return static_cast<uint64_t>(__builtin_popcountll(mask));
}

// The bits below bit n (all of them from 64 on).
inline uint64_t BitsBelow(size_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Bytes of a unit buffer's text: its one or two bytes.
size_t UnitLength(const char* unit) { return unit[0] == '\0' ? 0 : unit[1] == '\0' ? 1 : 2; }

// Copies text to out with each line feed as CR LF when crLf is set;
// returns the count stored. REQUIRES: room for twice the length at out.
size_t CopyLineEnds(char* out, const char* text, size_t length, bool crLf) {
  size_t stored = 0;
  for (size_t i = 0; i < length; ++i) {
    if (crLf && text[i] == '\n') out[stored++] = '\r';
    out[stored++] = text[i];
  }
  return stored;
}

}  // namespace

// The output and the report groups of one change. The output bytes are as
// the file takes them: a line feed among them is CR LF. A plain change
// turns a pair into a pair without a line feed: the block path stores it
// in place.
struct Engine::Change {
  unsigned char bytes[4];
  uint8_t length;
  uint32_t reportOffset;
  uint32_t reportLength;
};

Engine::Engine() {}

Engine::~Engine() {
  delete[] headerStart_;
  delete[] written_;
  delete[] changing_;
  delete[] changeOf_;
  delete[] changes_;
  delete[] reportArena_;
}

int Engine::MakeHeaderStart() {
  size_t nameLength = std::strlen(form_.outName);
  headerStart_ = new (std::nothrow) char[2 * nameLength + 4 + kRun];
  if (headerStart_ == nullptr) return 0;
  size_t length = CopyLineEnds(headerStart_, "\n", 1, form_.crLf);
  length += CopyLineEnds(headerStart_ + length, form_.outName, nameLength, form_.crLf);
  headerStart_[length++] = ' ';
  headerStart_[length++] = '(';
  headerStartLength_ = length;
  return 1;
}

int Engine::Build(const ExchangeRules& rules, const ReportForm& form) {
  form_ = form;
  if (form_.outName == nullptr) form_.outName = "";
  bool withReports = form_.reports;
  if (!MakeHeaderStart()) return 0;
  // Every change is of a character that an exchange finds in one of its
  // source texts, so there are no more changes than bytes in them.
  int sourceCount;
  const char* const* sources = rules.SourceTexts(sourceCount);
  size_t sourceBytes = 0;
  for (int i = 0; i < sourceCount; ++i) sourceBytes += std::strlen(sources[i]);
  changeCapacity_ = static_cast<int>(sourceBytes < 0xFFFE ? sourceBytes : 0xFFFE);
  // Mapped groups take at most three bytes a byte, and twice that with
  // their line feeds as CR LF.
  reportArenaCapacity_ =
      withReports ? static_cast<size_t>(changeCapacity_) * 6 * kMaxReportGroupsText : 0;
  written_ = new (std::nothrow) uint16_t[0x10000];
  changing_ = new (std::nothrow) uint8_t[0x10000];
  changeOf_ = new (std::nothrow) uint16_t[0x10000];
  changes_ = new (std::nothrow) Change[changeCapacity_ + 1];
  reportArena_ = new (std::nothrow) char[reportArenaCapacity_ + kRun];
  if (written_ == nullptr || changing_ == nullptr || changeOf_ == nullptr ||
      changes_ == nullptr || reportArena_ == nullptr) {
    return 0;
  }
  std::memset(changeOf_, 0, 0x10000 * sizeof changeOf_[0]);
  std::memset(changing_, 0, 0x10000);
  std::memset(byteChangeOf_, 0, sizeof byteChangeOf_);
  changeCount_ = 0;
  reportArenaLength_ = 0;
  maxGroups_ = 0;
  maxOutputPerByte_ = 2;
  blocks_ = true;
#if defined(__x86_64__)
  wide_ = ProcessorHasAvx2();
#endif
  lowestChangingLead_ = 0xFD;
  ReportGroups groups;
  ReportGroups* reports = withReports ? &groups : nullptr;
  for (int byte = 1; byte < 256; ++byte) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (IsLeadByte(c) || kStructural[c]) continue;
    char unit[3] = {static_cast<char>(c), '\0', '\0'};
    groups.length = 0;
    if (!rules.MayExchange(unit) || rules.Exchange(unit, reports) == 0) continue;
    if (!withReports && UnitLength(unit) == 1 && unit[0] == static_cast<char>(c)) continue;
    int index = AddChange(unit, groups);
    if (index == 0) return 0;
    byteChangeOf_[c] = static_cast<uint16_t>(index);
    blocks_ = false;
    size_t length = changes_[index - 1].length;
    if (length > maxOutputPerByte_) maxOutputPerByte_ = length;
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int second = 0; second < 256; ++second) {
      unsigned char first = static_cast<unsigned char>(lead);
      unsigned char last = static_cast<unsigned char>(second);
      uint16_t pair = PairOf(first, last);
      written_[pair] = pair;
      if (!IsLeadByte(first) || kStructural[last]) continue;
      char unit[3] = {static_cast<char>(first), static_cast<char>(last), '\0'};
      groups.length = 0;
      if (!rules.MayExchange(unit) || rules.Exchange(unit, reports) == 0) continue;
      bool plain = UnitLength(unit) == 2 && unit[0] != '\n' && unit[1] != '\n';
      uint16_t result = PairOf(static_cast<unsigned char>(unit[0]), static_cast<unsigned char>(unit[1]));
      if (!withReports && plain && result == pair) continue;
      int index = AddChange(unit, groups);
      if (index == 0) return 0;
      changeOf_[pair] = static_cast<uint16_t>(index);
      changing_[lead << 8 | second] = 1;
      written_[pair] = plain ? result : kChangeMark;
      if (first < lowestChangingLead_) lowestChangingLead_ = first;
      size_t perByte = (changes_[index - 1].length + 1u) / 2u;
      if (perByte > maxOutputPerByte_) maxOutputPerByte_ = perByte;
    }
  }
  return 1;
}

// Adds the change into the unit with the given groups; returns its index +
// 1, or 0 when there is no room (which the sizes made at Build rule out).
int Engine::AddChange(const char* to, const ReportGroups& groups) {
  if (changeCount_ >= changeCapacity_) return 0;
  Change& change = changes_[changeCount_];
  change.length = 0;
  for (size_t i = 0; i < UnitLength(to); ++i) {
    if (to[i] == '\n') change.bytes[change.length++] = kCarriageReturn;
    change.bytes[change.length++] = static_cast<unsigned char>(to[i]);
  }
  change.reportOffset = static_cast<uint32_t>(reportArenaLength_);
  change.reportLength = 0;
  if (form_.reports) {
    char mapped[3 * kMaxReportGroupsText];
    const char* text = groups.text;
    size_t length = groups.length;
    if (form_.mapper != nullptr) {
      size_t got = form_.mapper(groups.text, groups.length, mapped, sizeof mapped);
      if (got <= sizeof mapped) {
        text = mapped;
        length = got;
      }
    }
    if (reportArenaCapacity_ - reportArenaLength_ < 2 * length) return 0;
    length = CopyLineEnds(reportArena_ + reportArenaLength_, text, length, form_.crLf);
    change.reportLength = static_cast<uint32_t>(length);
    reportArenaLength_ += length;
    if (length > maxGroups_) maxGroups_ = length;
  }
  return ++changeCount_;
}

size_t Engine::MaxReportPerChange() const {
  return headerStartLength_ + kHeaderEnd + maxGroups_ + kRun;
}

int Engine::Report(const Change& change, uint64_t line, EngineState& state,
                   EngineOutput& out) const {
  bool header = line != state.shownLine;
  size_t need = change.reportLength + (header ? headerStartLength_ + kHeaderEnd : 0) + kRun;
  if (out.reportCapacity - out.reportLength < need) return 0;
  char* at = out.reports + out.reportLength;
  if (header) {
    CopyRuns(at, headerStart_, headerStartLength_);
    at += headerStartLength_;
    char digits[20];
    int count = 0;
    uint64_t number = line;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) *at++ = digits[--count];
    std::memcpy(at, ") :", 3);
    at += 3;
    state.shownLine = line;
  }
  CopyRuns(at, reportArena_ + change.reportOffset, change.reportLength);
  out.reportLength = static_cast<size_t>(at - out.reports) + change.reportLength;
  return 1;
}

int Engine::PutChange(const Change& change, uint64_t line, EngineState& state,
                      unsigned char* bytes, size_t& length, EngineOutput& out) const {
  if (form_.reports && !Report(change, line, state, out)) return 0;
  std::memcpy(bytes + length, change.bytes, 4);
  length += change.length;
  return 1;
}

size_t Engine::Convert(EngineState& state, const unsigned char* in, size_t count,
                       EngineOutput& out) const {
  size_t room = out.capacity - out.length;
  if (room < kOutputSlack) return 0;
  size_t most = (room - kOutputSlack) / maxOutputPerByte_;
  size_t n = count < most ? count : most;
  size_t done = 0;
  bool stalled = false;
  while (done < n && !state.ended && !stalled) {
    if (blocks_ && state.pendingLead < 0 && n - done >= kLongestBlock) {
      done += wide_ ? ConvertBlocksWide(state, in + done, n - done, out, stalled)
                    : ConvertBlocks(state, in + done, n - done, out, stalled);
      if (stalled || done == n) break;
    }
    // The block path stopped at a unit that it leaves to the scalar path,
    // or fewer bytes than a block are left: the scalar path takes a block's
    // worth, or all when blocks cannot be scanned.
    size_t end = n - done;
    if (blocks_ && end > kScanBlockSize) end = kScanBlockSize;
    done += ConvertScalar(state, in + done, end, out, stalled);
  }
  return done;
}

void Engine::Finish(EngineState& state, EngineOutput& out) const {
  if (state.pendingLead < 0) return;
  out.bytes[out.length++] = static_cast<unsigned char>(state.pendingLead);
  state.pendingLead = -1;
}

// The text-mode rules and the exchanges, one unit at a time: the reference
// of what the block path does in bulk.
size_t Engine::ConvertScalar(EngineState& state, const unsigned char* in, size_t end,
                             EngineOutput& out, bool& stalled) const {
  unsigned char* bytes = out.bytes;
  size_t length = out.length;
  size_t i = 0;
  while (i < end) {
    unsigned char c = in[i];
    if (state.pendingLead >= 0) {
      unsigned char lead = static_cast<unsigned char>(state.pendingLead);
      if (c == kCarriageReturn) {  // dropped: the lead byte waits on
        ++i;
        continue;
      }
      if (c == kLineFeed || c == 0 || c == kEndMark) {
        // The lead byte stands alone; the byte after it is taken next as
        // it would be anywhere.
        bytes[length++] = lead;
        state.pendingLead = -1;
        continue;
      }
      uint16_t index = changeOf_[PairOf(lead, c)];
      if (index == 0) {
        bytes[length++] = lead;
        bytes[length++] = c;
      } else if (!PutChange(changes_[index - 1], state.line, state, bytes, length, out)) {
        stalled = true;
        break;
      }
      state.pendingLead = -1;
      ++i;
      continue;
    }
    if (c == kEndMark) {
      state.ended = 1;
      break;
    }
    ++i;
    if (c == kCarriageReturn || c == 0) continue;
    if (c == kLineFeed) {
      bytes[length++] = kCarriageReturn;
      bytes[length++] = kLineFeed;
      ++state.line;
    } else if (IsLeadByte(c)) {
      state.pendingLead = c;
    } else if (byteChangeOf_[c] == 0) {
      bytes[length++] = c;
    } else if (!PutChange(changes_[byteChangeOf_[c] - 1], state.line, state, bytes, length, out)) {
      --i;
      stalled = true;
      break;
    }
  }
  out.length = length;
  return i;
}

// The reports of the plain changes of a block, in order (found: their
// places). Returns 0 where one has no room, with taken cut before it.
int Engine::ReportInBlock(const unsigned char* b, uint64_t found, uint64_t lineFeeds,
                          size_t& taken, EngineState& state, EngineOutput& out) const {
  for (; found != 0; found &= found - 1) {
    size_t j = static_cast<size_t>(__builtin_ctzll(found));
    const Change& change = changes_[changeOf_[LoadPair(b + j)] - 1];
    if (!Report(change, state.line + PopCount(lineFeeds & BitsBelow(j)), state, out)) {
      taken = j;
      return 0;
    }
  }
  return 1;
}

// The bytes of a block taken so far, converted at o, once more a piece at
// a time: a CR before each bare line feed (in bareLineFeeds) and each
// change from the change table (the other events), with its reports.
// Returns the count of bytes written at o; where the reports of a change
// have no room, sets stalled and cuts taken before it. Kept apart from the
// block path, which rarely needs it.
__attribute__((noinline)) size_t Engine::Spread(const unsigned char* b, unsigned char* o,
                                                uint64_t events, uint64_t bareLineFeeds,
                                                uint64_t lineFeeds, size_t& taken,
                                                EngineState& state, EngineOutput& out,
                                                bool& stalled) const {
  unsigned char copy[kLongestBlock + kRun];
  std::memcpy(copy, o, kLongestBlock);
  size_t written = 0;
  size_t from = 0;
  for (; events != 0; events &= events - 1) {
    size_t j = static_cast<size_t>(__builtin_ctzll(events));
    CopyRuns(o + written, copy + from, j - from);
    written += j - from;
    from = j;
    if ((bareLineFeeds >> j & 1) != 0) {
      o[written++] = kCarriageReturn;
      continue;
    }
    const Change& change = changes_[changeOf_[LoadPair(b + j)] - 1];
    uint64_t line = state.line + PopCount(lineFeeds & BitsBelow(j));
    if (!PutChange(change, line, state, o, written, out)) {
      stalled = true;
      taken = j;
      return written;
    }
    from = j + 2;
  }
  CopyRuns(o + written, copy + from, taken - from);
  return written + taken - from;
}

// Whole blocks at a time, for as long as a block holds nothing that the
// scalar path must take: a NUL, a Ctrl-Z, a CR that is not directly before
// a line feed, or a lead byte before a CR, a line feed, a NUL or a Ctrl-Z.
// A line feed after no CR gets its CR here, and a change here is made
// from the change table. Returns the count of bytes taken; stops before
// the unit for the scalar path, before fewer bytes than a block, or where
// the reports have no room (stalled).
template <bool kWide>
inline __attribute__((always_inline)) size_t Engine::Blocks(EngineState& state,
                                                            const unsigned char* in, size_t count,
                                                            EngineOutput& out,
                                                            bool& stalled) const {
  unsigned char* o = out.bytes + out.length;
  const uint8_t* const changing = changing_;
  const uint16_t* const written = written_;
  const bool reports = form_.reports;
  size_t p = 0;
  while (count - p >= kLongestBlock) {
    const unsigned char* b = in + p;
    BlockScan scan;
#if defined(__x86_64__)
    if constexpr (kWide) {
      scan = ScanBlockAvx2(b, 0, lowestChangingLead_);
    } else {
      scan = ScanBlock(b, 0, lowestChangingLead_);
    }
#else
    scan = ScanBlock(b, 0, lowestChangingLead_);
#endif
    uint64_t crs = scan.carriageReturns;
    uint64_t lineFeeds = scan.lineFeeds;
    // A character that starts at byte 63 ends the block with the byte
    // after it; a CR at byte 63 starts the next block, with its line feed.
    uint64_t longer = scan.leadStarts >> 63;
    uint64_t shorter = (crs >> 63) & ~longer;
    size_t length = kScanBlockSize + longer - shorter;
    uint64_t within = ~(shorter << 63);
    uint64_t leadAlone = (scan.trails & (crs | lineFeeds | scan.nuls | scan.endMarks)) >> 1;
    leadAlone |= (longer & kStructural[b[kScanBlockSize]]) << 63;
    uint64_t loneCrs = crs & ~(lineFeeds >> 1);
    uint64_t stops = (scan.nuls | scan.endMarks | loneCrs | leadAlone) & within;
    size_t taken = stops != 0 ? static_cast<size_t>(__builtin_ctzll(stops)) : length;
    uint64_t before = BitsBelow(taken);
    std::memcpy(o, b, kLongestBlock);
    // The characters that change, found through the bytes of changing_;
    // only they are looked up.
    uint64_t found = 0;
    for (uint64_t look = scan.leadStarts & scan.atLeast & before; look != 0; look &= look - 1) {
      int j = __builtin_ctzll(look);
      unsigned character = static_cast<unsigned>(b[j]) << 8 | b[j + 1];
      found |= static_cast<uint64_t>(changing[character]) << j;
    }
    uint64_t marked = 0;
    for (uint64_t f = found; f != 0; f &= f - 1) {
      int j = __builtin_ctzll(f);
      StorePair(o + j, written[LoadPair(b + j)]);
      marked |= static_cast<uint64_t>(o[j] == 0) << j;
    }
    uint64_t bareLineFeeds = lineFeeds & ~(crs << 1) & before;
    if ((marked | bareLineFeeds) == 0) {
      if (reports && found != 0 && !ReportInBlock(b, found, lineFeeds, taken, state, out)) {
        stalled = true;
      }
      o += taken;
    } else {
      uint64_t events = bareLineFeeds | (reports ? found : marked);
      o += Spread(b, o, events, bareLineFeeds, lineFeeds, taken, state, out, stalled);
    }
    state.line += PopCount(lineFeeds & BitsBelow(taken));
    p += taken;
    if (stalled || taken < length) break;
  }
  out.length = static_cast<size_t>(o - out.bytes);
  return p;
}

size_t Engine::ConvertBlocks(EngineState& state, const unsigned char* in, size_t count,
                             EngineOutput& out, bool& stalled) const {
  return Blocks<false>(state, in, count, out, stalled);
}

#if defined(__x86_64__)
JIKAEN_AVX2_TARGET size_t Engine::ConvertBlocksWide(EngineState& state, const unsigned char* in,
                                                    size_t count, EngineOutput& out,
                                                    bool& stalled) const {
  return Blocks<true>(state, in, count, out, stalled);
}
#else
size_t Engine::ConvertBlocksWide(EngineState& state, const unsigned char* in, size_t count,
                                 EngineOutput& out, bool& stalled) const {
  return Blocks<false>(state, in, count, out, stalled);
}
#endif
