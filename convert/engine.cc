#include "convert/engine.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "charset/charset.h"
#include "charset/transcode.h"
#include "charset/utf8.h"
#include "convert/block_scan.h"

namespace {

// The bytes that the block path of the two-byte encodings scans for: a
// text mode that treats any other byte apart is not taken there.
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndMark = 0x1A;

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

// The first of the two bytes of a pair.
inline unsigned char FirstByte(uint16_t pair) {
  unsigned char bytes[2];
  std::memcpy(bytes, &pair, 2);
  return bytes[0];
}

inline uint16_t PairOf(unsigned char first, unsigned char second) {
  unsigned char bytes[2] = {first, second};
  return LoadPair(bytes);
}

// What the block path writes for a change it makes piece by piece: a pair
// whose first byte is NUL, which no character has.
const uint16_t kChangeMark = PairOf(0, 1);

// The number of bits set: one instruction in the functions built for
// processors that have it (the wide block path).
inline __attribute__((always_inline)) uint64_t PopCount(uint64_t mask) {
  return static_cast<uint64_t>(__builtin_popcountll(mask));
}

// The same in a few steps, for the functions built for any processor,
// where the compiler would call its runtime library for PopCount.
inline uint64_t CountBits(uint64_t mask) {
#if defined(__POPCNT__)
  return PopCount(mask);
#else
  mask -= (mask >> 1) & 0x5555555555555555ull;
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (mask * 0x0101010101010101ull) >> 56;
#endif
}

// PopCount in the wide block path, CountBits in the other.
template <bool kWide>
inline __attribute__((always_inline)) uint64_t BlockBits(uint64_t mask) {
  if constexpr (kWide) {
    return PopCount(mask);
  } else {
    return CountBits(mask);
  }
}

// The bits below bit n (all of them from 64 on).
inline uint64_t BitsBelow(size_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Writes number in decimal at out, two digits at a time; returns the count
// of digits (at most 20).
size_t WriteDecimal(char* out, uint64_t number) {
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  size_t digits = 1;
  for (uint64_t power = 10; digits < 20 && number >= power; power *= 10) ++digits;
  char* at = out + digits;
  while (number >= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (number % 100), 2);
    number /= 100;
  }
  if (number >= 10) {
    std::memcpy(out, kPairs + 2 * number, 2);
  } else {
    out[0] = static_cast<char>('0' + number);
  }
  return digits;
}

// Whether a variation selector may follow, at p, a character that changes
// (left bytes there): true for one, and where the bytes are too few to
// tell or a byte that is not there (a dropped CR) comes first, so that
// the stepper decides.
inline bool SelectorFollows(const TextMode& mode, const unsigned char* p, size_t left) {
  if (left > 0 && mode.Role(p[0]) == kAbsentByte) return true;
  return VariationSelectorAt(p, left) != 0;
}

// The bytes of a unit's text.
size_t UnitLength(const char* unit) {
  size_t length = 0;
  while (length < static_cast<size_t>(kMaxUnitBytes) && unit[length] != '\0') ++length;
  return length;
}

// The text mode in the form that the block path of the two-byte encodings
// takes, as the mode itself tells: 1 for DOS text mode (a CR is not there,
// a NUL stands for nothing, a Ctrl-Z ends the text, a line feed is CR LF),
// 2 for line ends kept (those three are bytes of the text that break a
// character, a line feed is itself), 0 for neither; and only when no other
// byte is treated apart.
int BlockForm(const TextMode& mode) {
  for (int byte = 0; byte < 256; ++byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    bool scanned = b == kLineFeed || b == kCarriageReturn || b == kNul || b == kEndMark;
    if (!scanned && mode.IsSpecial(b)) return 0;
  }
  if (mode.Role(kLineFeed) != kLineFeedByte || !mode.BreaksCharacter(kLineFeed) ||
      !mode.BreaksCharacter(kNul) || !mode.BreaksCharacter(kEndMark)) {
    return 0;
  }
  const char* lineFeed = mode.LineFeedText();
  bool crLf = mode.LineFeedLength() == 2 && lineFeed[0] == '\r' && lineFeed[1] == '\n';
  bool lf = mode.LineFeedLength() == 1 && lineFeed[0] == '\n';
  if (mode.Role(kCarriageReturn) == kAbsentByte && !mode.BreaksCharacter(kCarriageReturn) &&
      mode.Role(kNul) == kEmptyByte && mode.Role(kEndMark) == kEndByte && crLf) {
    return 1;
  }
  if (mode.Role(kCarriageReturn) == kTextByte && mode.BreaksCharacter(kCarriageReturn) &&
      mode.Role(kNul) == kTextByte && mode.Role(kEndMark) == kTextByte && lf) {
    return 2;
  }
  return 0;
}

}  // namespace

// The output and the report groups of one change. The output bytes are as
// the file takes them: a line feed among them is written as the text mode
// writes it. A plain change turns a pair into a pair without a line feed:
// the block path stores it in place.
struct Engine::Change {
  unsigned char bytes[2 * kMaxUnitBytes];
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
  delete[] sequences_;
  delete[] decidedBits_;
  delete[] reportArena_;
  if (codePages_ != nullptr) {
    for (int page = 0; page < 0x1100; ++page) delete[] codePages_[page];
    delete[] codePages_;
  }
}

int Engine::MakeHeaderStart() {
  const TextMode& reportMode = TextMode::Of(form_.lineEnds);
  size_t nameLength = std::strlen(form_.outName);
  headerStart_ = new (std::nothrow) char[2 * nameLength + 4 + kRun];
  if (headerStart_ == nullptr) return 0;
  size_t length = reportMode.WriteLineFeeds("\n", 1, headerStart_);
  length += reportMode.WriteLineFeeds(form_.outName, nameLength, headerStart_ + length);
  headerStart_[length++] = ' ';
  headerStart_[length++] = '(';
  headerStartLength_ = length;
  return 1;
}

int Engine::RenameOutput(const char* outName) {
  form_.outName = outName;
  delete[] headerStart_;
  headerStart_ = nullptr;
  return MakeHeaderStart();
}

int Engine::Allocate(size_t sourceBytes) {
  if (!MakeHeaderStart()) return 0;
  // Every change is of a character that an exchange finds in one of its
  // source texts, so there are no more changes than bytes in them.
  changeCapacity_ = static_cast<int>(sourceBytes < 0xFFFE ? sourceBytes : 0xFFFE);
  // Groups shown in another encoding take at most three bytes a byte, and
  // twice that with their line feeds as CR LF.
  reportArenaCapacity_ =
      form_.reports ? static_cast<size_t>(changeCapacity_) * 6 * kMaxReportGroupsText : 0;
  written_ = new (std::nothrow) uint16_t[0x10000];
  changing_ = new (std::nothrow) uint8_t[0x10000];
  changeOf_ = new (std::nothrow) uint16_t[0x10000];
  changes_ = new (std::nothrow) Change[changeCapacity_ + 1];
  reportArena_ = new (std::nothrow) char[reportArenaCapacity_ + kRun];
  if (written_ == nullptr || changing_ == nullptr || changeOf_ == nullptr ||
      changes_ == nullptr || reportArena_ == nullptr) {
    return 0;
  }
  if (encoding_ == Encoding::kUtf8) {
    codePages_ = new (std::nothrow) uint16_t*[0x1100]();
    decidedBits_ = new (std::nothrow) uint8_t[0x2000]();
    if (codePages_ == nullptr || decidedBits_ == nullptr) return 0;
  }
  std::memset(changeOf_, 0, 0x10000 * sizeof changeOf_[0]);
  std::memset(changing_, 0, 0x10000);
  std::memset(byteChangeOf_, 0, sizeof byteChangeOf_);
  for (uint32_t pair = 0; pair < 0x10000; ++pair) written_[pair] = static_cast<uint16_t>(pair);
  changeCount_ = 0;
  reportArenaLength_ = 0;
  maxGroups_ = 0;
  maxOutputPerByte_ = 2;
#if defined(__x86_64__)
  wide_ = ProcessorHasAvx2();
#endif
  lowestChangingLead_ = 0xFF;
  highestChangingLead_ = 0x80;
  marks_ = false;
  return 1;
}

int Engine::Build(const ExchangeRules& rules, LineEnds lineEnds, const ReportForm& form) {
  encoding_ = rules.TextEncoding();
  mode_ = &TextMode::Of(lineEnds);
  form_ = form;
  if (form_.outName == nullptr) form_.outName = "";
  if (!Allocate(rules.SourceBytes())) return 0;
  rules_ = &rules;
  if (!rules.ForEachCandidate(AddCandidateOf, this)) return 0;
  joins_ = rules.JoinsSelectors();
  if (joins_) {
    sequenceCapacity_ = changeCapacity_;
    sequences_ = new (std::nothrow) Sequence[sequenceCapacity_ + 1];
    if (sequences_ == nullptr || !rules.ForEachSequence(AddSequenceOf, this)) return 0;
  }
  if (words_) {
    // A change of words may be longer than any of the table: room for the
    // largest.
    size_t most = 2 * 3 * (kMaxReportGroupsText + kMaxUserWordGroups);
    if (maxGroups_ < most) maxGroups_ = most;
    if (maxOutputPerByte_ < rules.UserWordGrowth()) maxOutputPerByte_ = rules.UserWordGrowth();
  }
  ChooseWays();
  return 1;
}

void Engine::MarkLooksAround(const unsigned char* bytes, size_t length) {
  words_ = true;
  if (length == 1) {
    byteLooks_[bytes[0]] = 1;
    return;
  }
  if (encoding_ != Encoding::kUtf8) {
    if (length == 2) changing_[bytes[0] << 8 | bytes[1]] |= 2;
    if (bytes[0] < lowestChangingLead_) lowestChangingLead_ = bytes[0];
    return;
  }
  uint32_t code = Utf8CodePoint(bytes, length);
  if (code >= 0x10000) return;
  changing_[code >> 3] = static_cast<uint8_t>(changing_[code >> 3] | 1u << (code & 7));
  decidedBits_[code >> 3] = static_cast<uint8_t>(decidedBits_[code >> 3] | 1u << (code & 7));
  if (code >= 0x800) {
    unsigned char lead = static_cast<unsigned char>(0xE0 | code >> 12);
    if (lead < lowestChangingLead_) lowestChangingLead_ = lead;
    if (lead > highestChangingLead_) highestChangingLead_ = lead;
  }
}

int Engine::AddSequenceOf(void* engine, const char* unit, int length) {
  return static_cast<Engine*>(engine)->AddSequence(unit, length);
}

int Engine::AddSequence(const char* unit, int length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(unit);
  size_t baseLength = Utf8SequenceLength(bytes, static_cast<size_t>(length));
  if (baseLength == 0 || baseLength >= static_cast<size_t>(length)) return 1;
  size_t selectorLength = static_cast<size_t>(length) - baseLength;
  if (ChangeOfSequence(bytes, baseLength, bytes + baseLength, selectorLength) != nullptr) return 1;
  if (sequenceCount_ >= sequenceCapacity_) return 0;
  char changed[kUnitSize] = {};
  std::memcpy(changed, unit, static_cast<size_t>(length));
  ReportGroups groups;
  if (rules_->Exchange(changed, form_.reports ? &groups : nullptr) == 0) return 1;
  int index = AddChange(static_cast<size_t>(length), changed, UnitLength(changed), groups.text,
                        groups.length);
  if (index == 0) return 0;
  Sequence& sequence = sequences_[sequenceCount_++];
  sequence.base = Utf8CodePoint(bytes, baseLength);
  sequence.selector = Utf8CodePoint(bytes + baseLength, selectorLength);
  sequence.change = static_cast<uint16_t>(index);
  // The base waits for what follows it, in every way of the engine.
  uint32_t code = sequence.base;
  if (code < 0x10000) changing_[code >> 3] = static_cast<uint8_t>(changing_[code >> 3] | 1u << (code & 7));
  if (code >= 0x800 && code < 0x10000) {
    unsigned char lead = static_cast<unsigned char>(0xE0 | code >> 12);
    if (lead < lowestChangingLead_) lowestChangingLead_ = lead;
    if (lead > highestChangingLead_) highestChangingLead_ = lead;
  }
  return 1;
}

const Engine::Change* Engine::ChangeOfSequence(const unsigned char* base, size_t baseLength,
                                               const unsigned char* selector,
                                               size_t selectorLength) const {
  uint32_t baseCode = Utf8CodePoint(base, baseLength);
  uint32_t selectorCode = Utf8CodePoint(selector, selectorLength);
  for (int k = 0; k < sequenceCount_; ++k) {
    if (sequences_[k].base == baseCode && sequences_[k].selector == selectorCode) {
      return &changes_[sequences_[k].change - 1];
    }
  }
  return nullptr;
}

bool Engine::WaitsForNext(const unsigned char* bytes, size_t count) const {
  if (count == 1) return byteChangeOf_[bytes[0]] != 0;
  uint32_t code = Utf8CodePoint(bytes, count);
  if (code < 0x10000) return ((changing_[code >> 3] >> (code & 7)) & 1) != 0;
  if (ChangeOfCodePoint(code) != nullptr) return true;
  for (int k = 0; k < sequenceCount_; ++k) {
    if (sequences_[k].base == code) return true;
  }
  return false;
}

bool Engine::LooksAround(const unsigned char* bytes, size_t count) const {
  if (!words_) return false;
  if (count == 1 && byteLooks_[bytes[0]] == 0) return false;
  if (encoding_ == Encoding::kUtf8 && count > 1 && count <= 4) {
    uint32_t code = Utf8CodePoint(bytes, count);
    if (code < 0x10000 && ((decidedBits_[code >> 3] >> (code & 7)) & 1) == 0) return false;
  }
  const char* unit = reinterpret_cast<const char*>(bytes);
  int length = static_cast<int>(count);
  return rules_->DecidedByWords(unit, length) || rules_->StartsUserWord(unit, length);
}

namespace {

ContextUnit UnitOf(const unsigned char* bytes, size_t count) {
  ContextUnit unit = {};
  std::memcpy(unit.bytes, bytes, count);
  unit.length = static_cast<uint8_t>(count);
  return unit;
}

// Whether the unit is one character alone (no selector joined to it).
bool IsLone(const ContextUnit& unit) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(unit.bytes);
  size_t first = Utf8SequenceLength(p, unit.length);
  return first == 0 || first == unit.length;
}

}  // namespace

void Engine::AddBefore(EngineState& state, const unsigned char* bytes, size_t count) const {
  if (joins_ && state.beforeCount > 0 && VariationSelectorAt(bytes, count) == static_cast<int>(count)) {
    ContextUnit& last = state.before[state.beforeCount - 1];
    if (IsLone(last) && last.length + count <= sizeof last.bytes) {
      std::memcpy(last.bytes + last.length, bytes, count);
      last.length = static_cast<uint8_t>(last.length + count);
      return;
    }
  }
  if (state.beforeCount == kWordReach) {
    std::memmove(state.before, state.before + 1, (kWordReach - 1) * sizeof state.before[0]);
    --state.beforeCount;
  }
  state.before[state.beforeCount++] = UnitOf(bytes, count);
}

template <class Shape>
void Engine::Recall(EngineState& state, const unsigned char* to) const {
  const unsigned char* from = state.beforeAt;
  state.beforeAt = to;
  if (from == nullptr || to <= from) return;
  // A word never spans a line end: the run starts after the last one.
  for (const unsigned char* p = to; p > from; --p) {
    if (p[-1] == kLineFeed) {
      state.beforeCount = 0;
      from = p;
      break;
    }
  }
  const TextMode& mode = *mode_;
  unsigned char pending[kMaxCharBytes];
  int have = 0;
  int need = 0;
  for (const unsigned char* p = from; p < to;) {
    unsigned char c = *p;
    ByteRole role = mode.Role(c);
    if (role == kAbsentByte) {
      ++p;
      continue;
    }
    if (have > 0) {
      if (mode.BreaksCharacter(c) || !Shape::Continues(pending, have, c)) {
        have = 0;  // first bytes alone: no character
        state.beforeCount = 0;
        continue;
      }
      pending[have++] = c;
      ++p;
      if (have == need) {
        AddBefore(state, pending, static_cast<size_t>(have));
        have = 0;
      }
      continue;
    }
    ++p;
    if (role != kTextByte || c == 0) {
      state.beforeCount = 0;
      continue;
    }
    need = Shape::Length(c);
    if (need > 1) {
      pending[0] = c;
      have = 1;
    } else if (Shape::Stray(c)) {
      state.beforeCount = 0;
    } else {
      AddBefore(state, &c, 1);
    }
  }
  if (have > 0) state.beforeCount = 0;
}

void Engine::RecallIn(EngineState& state, const unsigned char* to) const {
  switch (encoding_) {
    case Encoding::kShiftJis:
      Recall<ShiftJisShape>(state, to);
      break;
    case Encoding::kEucJp:
      Recall<EucJpShape>(state, to);
      break;
    case Encoding::kUtf8:
      Recall<Utf8Shape>(state, to);
      break;
  }
}

int Engine::ReportGroupsText(const char* text, size_t length, uint64_t line, EngineState& state,
                             EngineOutput& out) const {
  char shown[3 * kMaxReportGroupsText];
  size_t shownLength = TranscodeText(encoding_, form_.shownIn, text, length, shown, sizeof shown);
  if (shownLength > sizeof shown) shownLength = sizeof shown;
  char written[6 * kMaxReportGroupsText];
  size_t writtenLength = TextMode::Of(form_.lineEnds).WriteLineFeeds(shown, shownLength, written);
  char* at = StartReport(writtenLength, line, state, out);
  if (at == nullptr) return 0;
  std::memcpy(at, written, writtenLength);
  out.reportLength = static_cast<size_t>(at - out.reports) + writtenLength;
  return 1;
}

int Engine::PutUnit(EngineState& state, const ContextUnit& unit, const ContextUnit* after,
                    int afterCount, unsigned char* bytes, size_t& length,
                    EngineOutput& out) const {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(unit.bytes);
  if (LooksAround(u, unit.length)) {
    // What the words around it make of it, worked out here.
    char changed[kUnitSize] = {};
    std::memcpy(changed, unit.bytes, unit.length);
    ReportGroups groups;
    int made = rules_->ExchangeInContext(changed, state.before, state.beforeCount, after,
                                         afterCount, form_.reports ? &groups : nullptr);
    if (made != 0 && form_.reports &&
        !ReportGroupsText(groups.text, groups.length, state.line, state, out)) {
      return 0;
    }
    length += mode_->WriteLineFeeds(changed, UnitLength(changed),
                                    reinterpret_cast<char*>(bytes + length));
    return 1;
  }
  const Change* change = nullptr;
  size_t first = encoding_ == Encoding::kUtf8 ? Utf8SequenceLength(u, unit.length) : unit.length;
  if (joins_ && first > 0 && first < unit.length) {
    change = ChangeOfSequence(u, first, u + first, unit.length - first);
  } else {
    change = ChangeOf(u, unit.length);
  }
  if (change == nullptr) {
    std::memcpy(bytes + length, unit.bytes, unit.length);
    length += unit.length;
    return 1;
  }
  return PutChange(*change, state.line, state, bytes, length, out);
}

int Engine::Settle(EngineState& state, bool all, unsigned char* bytes, size_t& length,
                   EngineOutput& out) const {
  while (state.waitingCount > 0) {
    const ContextUnit& head = state.waiting[0];
    const unsigned char* u = reinterpret_cast<const unsigned char*>(head.bytes);
    int need = 0;
    bool startsWord = false;
    if (LooksAround(u, head.length)) {
      const char* text = head.bytes;
      if (rules_->DecidedByWords(text, head.length)) need = kWordReach + (joins_ ? 1 : 0);
      startsWord = rules_->StartsUserWord(text, head.length);
      int wordNeed = rules_->LongestUserWord() - 1 + (joins_ ? 1 : 0);
      if (startsWord && wordNeed > need) need = wordNeed;
    } else if (joins_ && IsLone(head) && WaitsForNext(u, head.length)) {
      need = 1;
    }
    int afterCount = state.waitingCount - 1;
    if (!all && afterCount < need) return 1;
    int taken = 1;
    int word = startsWord ? rules_->MatchUserWord(state.waiting, state.waitingCount) : -1;
    if (word >= 0) {
      // The longest word of the user's is written whole.
      char written[kMaxUserWordChars * kMaxCharBytes];
      char groups[kMaxUserWordGroups];
      size_t groupsLength = 0;
      size_t wordLength = rules_->WriteUserWord(word, written, form_.reports ? groups : nullptr,
                                                groupsLength);
      if (groupsLength > 0 && !ReportGroupsText(groups, groupsLength, state.line, state, out)) {
        return 0;
      }
      length += mode_->WriteLineFeeds(written, wordLength, reinterpret_cast<char*>(bytes + length));
      taken = rules_->UserWordLength(word);
    } else {
      if (afterCount > kWordReach) afterCount = kWordReach;
      if (!PutUnit(state, head, state.waiting + 1, afterCount, bytes, length, out)) return 0;
    }
    for (int k = 0; k < taken && words_; ++k) {
      AddBefore(state, reinterpret_cast<const unsigned char*>(state.waiting[k].bytes),
                state.waiting[k].length);
    }
    state.waitingCount = static_cast<uint8_t>(state.waitingCount - taken);
    std::memmove(state.waiting, state.waiting + taken, state.waitingCount * sizeof state.waiting[0]);
  }
  return 1;
}

int Engine::EndRun(EngineState& state, const unsigned char* after, unsigned char* bytes,
                   size_t& length, EngineOutput& out) const {
  if (!Settle(state, true, bytes, length, out)) return 0;
  state.beforeCount = 0;
  state.beforeAt = after;
  return 1;
}

int Engine::PutCharacter(const unsigned char* character, size_t count,
                         const unsigned char* start, const unsigned char* end,
                         EngineState& state, unsigned char* bytes, size_t& length,
                         EngineOutput& out) const {
  if (joins_ || words_) {
    if (state.waitingCount > 0) {
      ContextUnit& last = state.waiting[state.waitingCount - 1];
      if (joins_ && IsLone(last) && VariationSelectorAt(character, count) == static_cast<int>(count)) {
        // The last waiting character and its selector: one unit.
        std::memcpy(last.bytes + last.length, character, count);
        last.length = static_cast<uint8_t>(last.length + count);
      } else {
        if (state.waitingCount == kMaxWaiting && !Settle(state, false, bytes, length, out)) {
          return 0;
        }
        state.waiting[state.waitingCount++] = UnitOf(character, count);
      }
      // The character is taken now, whether or not the reports of those it
      // lets go have room.
      if (!Settle(state, false, bytes, length, out)) return 2;
      if (state.waitingCount == 0 && words_) state.beforeAt = end;
      return 1;
    }
    bool decided = LooksAround(character, count);
    if (decided || (joins_ && WaitsForNext(character, count))) {
      if (words_) RecallIn(state, start != nullptr ? start : state.beforeAt);
      state.waiting[0] = UnitOf(character, count);
      state.waitingCount = 1;
      return 1;
    }
    if (words_) {
      // The units before are kept up while the stepper reads on from them.
      const unsigned char* at = start != nullptr ? start : state.beforeAt;
      if (at == state.beforeAt) {
        AddBefore(state, character, count);
        state.beforeAt = end;
      }
    }
  }
  const Change* change = ChangeOf(character, count);
  if (change == nullptr) {
    std::memcpy(bytes + length, character, count);
    length += count;
    return 1;
  }
  return PutChange(*change, state.line, state, bytes, length, out);
}

int Engine::AddCandidateOf(void* engine, const char* character, int length) {
  Engine& self = *static_cast<Engine*>(engine);
  return self.AddCandidate(character, length);
}

int Engine::AddCandidate(const char* character, int length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(character);
  // A character holding a byte that the text mode treats apart is never a
  // unit of the text.
  for (int i = 0; i < length; ++i) {
    if (mode_->IsSpecial(bytes[i])) return 1;
  }
  if (ChangeOf(bytes, static_cast<size_t>(length)) != nullptr) return 1;  // done already
  if (rules_->StartsUserWord(character, length)) MarkLooksAround(bytes, static_cast<size_t>(length));
  char unit[kUnitSize] = {};
  std::memcpy(unit, character, static_cast<size_t>(length));
  ReportGroups groups;
  if (rules_->Exchange(unit, form_.reports ? &groups : nullptr) == 0) return 1;
  size_t toLength = UnitLength(unit);
  if (!form_.reports && toLength == static_cast<size_t>(length) &&
      std::memcmp(unit, character, toLength) == 0) {
    return 1;
  }
  int index = AddChange(static_cast<size_t>(length), unit, toLength, groups.text, groups.length);
  if (index == 0) return 0;
  uint16_t entry = static_cast<uint16_t>(index);
  // A character that words decide: the faster ways leave it to the
  // stepper, which looks at the units around it.
  bool decided = rules_->DecidedByWords(character, length);
  if (decided) MarkLooksAround(bytes, static_cast<size_t>(length));
  if (length == 1) {
    byteChangeOf_[bytes[0]] = entry;
    return 1;
  }
  if (encoding_ != Encoding::kUtf8) {
    // A two-byte character (an EUC-JP one of three bytes never changes).
    if (length != 2) return 1;
    uint16_t pair = LoadPair(bytes);
    const Change& change = changes_[index - 1];
    bool plain = change.length == 2 && change.bytes[0] != kLineFeed && change.bytes[1] != kLineFeed;
    changeOf_[pair] = entry;
    changing_[bytes[0] << 8 | bytes[1]] |= 1;
    written_[pair] = plain ? LoadPair(change.bytes) : kChangeMark;
    marks_ = marks_ || !plain;
    if (bytes[0] < lowestChangingLead_) lowestChangingLead_ = bytes[0];
    return 1;
  }
  uint32_t code = Utf8CodePoint(bytes, static_cast<size_t>(length));
  uint16_t*& page = codePages_[code >> 8];
  if (page == nullptr) page = new (std::nothrow) uint16_t[256]();
  if (page == nullptr) return 0;
  page[code & 0xFF] = entry;
  if (code < 0x10000) changing_[code >> 3] = static_cast<uint8_t>(changing_[code >> 3] | 1u << (code & 7));
  return 1;
}

void Engine::ChooseWays() {
  int form = BlockForm(*mode_);
  bool oneByteChanges = false;
  for (int byte = 0; byte < 256; ++byte) {
    oneByteChanges = oneByteChanges || byteChangeOf_[byte] != 0 || byteLooks_[byte] != 0;
  }
  // Whole blocks can be scanned while no one-byte character changes.
  blocks_ = encoding_ != Encoding::kUtf8 && form != 0 && !oneByteChanges;
  keepBlocks_ = form == 2;
  // UTF-8 runs can be taken while every change keeps three bytes three
  // bytes long and no byte of the runs is treated apart.
  utf8Blocks_ = encoding_ == Encoding::kUtf8 && form == 2 && !oneByteChanges;
  if (encoding_ != Encoding::kUtf8) return;
  for (int page = 0; page < 0x1100 && utf8Blocks_; ++page) {
    for (int k = 0; k < 256 && codePages_[page] != nullptr && utf8Blocks_; ++k) {
      uint16_t index = codePages_[page][k];
      uint32_t code = static_cast<uint32_t>(page) << 8 | static_cast<uint32_t>(k);
      bool threeBytes = code >= 0x800 && code < 0x10000;
      // A change of another length is made by the character way, where a
      // run meets it.
      if (index != 0 && !threeBytes) utf8Blocks_ = false;
      if (index == 0) continue;
      // The first byte of the character's three: what the runs look up.
      unsigned char lead = static_cast<unsigned char>(0xE0 | code >> 12);
      if (lead < lowestChangingLead_) lowestChangingLead_ = lead;
      if (lead > highestChangingLead_) highestChangingLead_ = lead;
    }
  }
}

// Adds the change of a character of fromLength bytes into `to`, with the
// given groups, and keeps the most output bytes a byte can give up to date;
// returns its index + 1, or 0 when there is no room (which the sizes made
// at Build rule out).
int Engine::AddChange(size_t fromLength, const char* to, size_t toLength, const char* groupsText,
                      size_t groupsLength) {
  if (changeCount_ >= changeCapacity_) return 0;
  Change& change = changes_[changeCount_];
  char written[2 * kMaxCharBytes];
  change.length = static_cast<uint8_t>(mode_->WriteLineFeeds(to, toLength, written));
  std::memcpy(change.bytes, written, change.length);
  change.reportOffset = static_cast<uint32_t>(reportArenaLength_);
  change.reportLength = 0;
  if (form_.reports) {
    char shown[3 * kMaxReportGroupsText];
    size_t length = TranscodeText(encoding_, form_.shownIn, groupsText, groupsLength, shown,
                                  sizeof shown);
    if (length > sizeof shown || reportArenaCapacity_ - reportArenaLength_ < 2 * length) return 0;
    length = TextMode::Of(form_.lineEnds).WriteLineFeeds(shown, length,
                                                         reportArena_ + reportArenaLength_);
    change.reportLength = static_cast<uint32_t>(length);
    reportArenaLength_ += length;
    if (length > maxGroups_) maxGroups_ = length;
  }
  size_t perByte = (change.length + fromLength - 1) / fromLength;
  if (perByte > maxOutputPerByte_) maxOutputPerByte_ = perByte;
  return ++changeCount_;
}

size_t Engine::MaxReportPerChange() const {
  return headerStartLength_ + kHeaderEnd + maxGroups_ + kRun;
}

char* Engine::StartReport(size_t groupsLength, uint64_t line, EngineState& state,
                          EngineOutput& out) const {
  bool header = line != state.shownLine;
  size_t need = groupsLength + (header ? headerStartLength_ + kHeaderEnd : 0) + kRun;
  if (out.reportCapacity - out.reportLength < need) return nullptr;
  char* at = out.reports + out.reportLength;
  if (header) {
    CopyRuns(at, headerStart_, headerStartLength_);
    at += headerStartLength_;
    at += WriteDecimal(at, line);
    std::memcpy(at, ") :", 3);
    at += 3;
    state.shownLine = line;
  }
  return at;
}

int Engine::Report(const Change& change, uint64_t line, EngineState& state,
                   EngineOutput& out) const {
  char* at = StartReport(change.reportLength, line, state, out);
  if (at == nullptr) return 0;
  CopyRuns(at, reportArena_ + change.reportOffset, change.reportLength);
  out.reportLength = static_cast<size_t>(at - out.reports) + change.reportLength;
  return 1;
}

int Engine::PutChange(const Change& change, uint64_t line, EngineState& state,
                      unsigned char* bytes, size_t& length, EngineOutput& out) const {
  if (form_.reports && !Report(change, line, state, out)) return 0;
  std::memcpy(bytes + length, change.bytes, sizeof change.bytes);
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
  if (words_) {
    // The units before are those up to the start of these bytes, or of the
    // first waiting unit.
    state.beforeAt = state.waitingCount == 0 ? in : nullptr;
    if (state.pendingLength > 0) state.pendingStart = nullptr;
  }
  while (done < n && !state.ended && !stalled) {
    if (state.pendingLength == 0 && state.waitingCount == 0) {
      // The faster ways take what they take plainly; the byte they stop at
      // goes to the stepper below. Where the runs of UTF-8 stop, the
      // character way takes a run's worth and gives back to them.
      if (blocks_ && n - done >= kLongestBlock) {
        done += ConvertBlocks(state, in + done, n - done, out, stalled);
      } else if (encoding_ == Encoding::kUtf8) {
        if (utf8Blocks_) done += Utf8Blocks(state, in + done, n - done, out, stalled);
        if (!stalled) {
          done += Utf8Characters(state, in + done, n - done, out, stalled,
                                 utf8Blocks_ ? kScanBlockSize : n);
        }
      }
      if (stalled || state.ended || done == n) break;
    }
    switch (encoding_) {
      case Encoding::kShiftJis:
        done += Units<ShiftJisShape>(state, in + done, n - done, out, stalled);
        break;
      case Encoding::kEucJp:
        done += Units<EucJpShape>(state, in + done, n - done, out, stalled);
        break;
      case Encoding::kUtf8:
        done += Units<Utf8Shape>(state, in + done, n - done, out, stalled);
        break;
    }
  }
  if (words_ && state.waitingCount == 0) {
    // The next bytes start where these end: the units before are brought up
    // to there (or to the start of a character not yet whole).
    const unsigned char* to = in + done;
    if (state.pendingLength > 0) to = state.pendingStart != nullptr ? state.pendingStart : in;
    RecallIn(state, to);
  }
  return done;
}

void Engine::Finish(EngineState& state, EngineOutput& out) const {
  size_t length = out.length;
  Settle(state, true, out.bytes, length, out);
  out.length = length;
  if (encoding_ == Encoding::kUtf8 && state.pendingLength > 0 && state.firstBrokenLine == 0) {
    state.firstBrokenLine = state.line;
  }
  std::memcpy(out.bytes + out.length, state.pending, state.pendingLength);
  out.length += state.pendingLength;
  state.pendingLength = 0;
}

const Engine::Change* Engine::ChangeOfCodePoint(uint32_t code) const {
  const uint16_t* page = codePages_[code >> 8];
  uint16_t index = page != nullptr ? page[code & 0xFF] : 0;
  return index != 0 ? &changes_[index - 1] : nullptr;
}

const Engine::Change* Engine::ChangeOf(const unsigned char* bytes, size_t count) const {
  uint16_t index = 0;
  if (count == 1) {
    index = byteChangeOf_[bytes[0]];
  } else if (encoding_ != Encoding::kUtf8) {
    index = count == 2 ? changeOf_[LoadPair(bytes)] : 0;
  } else {
    return ChangeOfCodePoint(Utf8CodePoint(bytes, count));
  }
  return index != 0 ? &changes_[index - 1] : nullptr;
}

// The one stepper: the text mode and the exchanges one unit at a time. The
// faster ways hand it every byte they do not take plainly; it gives the
// bytes back to them at the first boundary after that where a byte of the
// text stands, and is the whole way where they are off.
template <class Shape>
size_t Engine::Units(EngineState& state, const unsigned char* in, size_t end, EngineOutput& out,
                     bool& stalled) const {
  const TextMode& mode = *mode_;
  const bool handBack = blocks_ || encoding_ == Encoding::kUtf8;
  const bool waits = joins_ || words_;  // units may wait for those after them
  constexpr bool kNotesBroken = std::is_same<Shape, Utf8Shape>::value;
  unsigned char* bytes = out.bytes;
  size_t length = out.length;
  size_t i = 0;
  while (i < end) {
    unsigned char c = in[i];
    ByteRole role = mode.Role(c);
    if (state.pendingLength > 0) {
      if (role == kAbsentByte) {  // not there: the character waits on
        ++i;
        continue;
      }
      if (mode.BreaksCharacter(c) ||
          !Shape::Continues(state.pending, state.pendingLength, c)) {
        // The first bytes stand alone, as they are; the byte after them is
        // taken next as it would be anywhere.
        if (waits && !EndRun(state, in + i, bytes, length, out)) {
          stalled = true;
          break;
        }
        if (kNotesBroken && state.firstBrokenLine == 0) state.firstBrokenLine = state.line;
        std::memcpy(bytes + length, state.pending, state.pendingLength);
        length += state.pendingLength;
        state.pendingLength = 0;
        continue;
      }
      state.pending[state.pendingLength++] = c;
      if (state.pendingLength < state.pendingNeed) {
        ++i;
        continue;
      }
      int put = PutCharacter(state.pending, state.pendingLength, state.pendingStart, in + i + 1,
                             state, bytes, length, out);
      if (put == 0) {
        --state.pendingLength;
        stalled = true;
        break;
      }
      state.pendingLength = 0;
      ++i;
      if (put == 2) {
        stalled = true;
        break;
      }
      continue;
    }
    if (handBack && i > 0 && role == kTextByte && !Shape::Stray(c) && state.waitingCount == 0) {
      break;
    }
    if (role == kAbsentByte) {  // not there: a waiting character waits on
      ++i;
      continue;
    }
    int need = role == kTextByte ? Shape::Length(c) : 1;
    // Anything but the start of a longer character or a character ends the
    // run of characters, and the wait of those in it.
    bool endsRun = role != kTextByte || (need == 1 && (Shape::Stray(c) || c == 0));
    if (waits && endsRun && !EndRun(state, in + i + 1, bytes, length, out)) {
      stalled = true;
      break;
    }
    if (role == kEndByte) {
      state.ended = 1;
      break;
    }
    if (role == kEmptyByte) {
      ++i;
      continue;
    }
    if (role == kLineFeedByte) {
      length += mode.PutLineFeed(bytes + length);
      ++state.line;
      ++i;
      continue;
    }
    ++i;
    if (need > 1) {
      state.pending[0] = c;
      state.pendingLength = 1;
      state.pendingNeed = static_cast<uint8_t>(need);
      state.pendingStart = in + i - 1;
      continue;
    }
    if (kNotesBroken && Shape::Stray(c) && state.firstBrokenLine == 0) {
      state.firstBrokenLine = state.line;
    }
    if (waits && !endsRun) {
      int put = PutCharacter(&c, 1, in + i - 1, in + i, state, bytes, length, out);
      if (put == 0) --i;
      if (put != 1) {
        stalled = true;
        break;
      }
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

// UTF-8 a whole character at a time, while four bytes are left to look at:
// the bytes of the text, line feeds and whole sequences. Stops before any
// other byte (one that the text mode drops, or that ends the text, and
// bytes that form no character), which the stepper takes.
size_t Engine::Utf8Characters(EngineState& state, const unsigned char* in, size_t end,
                              EngineOutput& out, bool& stalled, size_t most) const {
  const TextMode& mode = *mode_;
  const uint8_t* const bits = changing_;  // a bit per code point below U+10000
  unsigned char* bytes = out.bytes;
  size_t length = out.length;
  size_t i = 0;
  while (end - i >= 4 && i < most) {
    unsigned char c = in[i];
    if (c < 0x80) {
      ByteRole role = mode.Role(c);
      if (role == kLineFeedByte) {
        length += mode.PutLineFeed(bytes + length);
        ++state.line;
        ++i;
        continue;
      }
      if (role != kTextByte) break;
      uint16_t index = byteChangeOf_[c];
      if (byteLooks_[c] != 0) {
        break;  // for the stepper
      } else if (index == 0) {
        bytes[length++] = c;
      } else if (joins_ && SelectorFollows(mode, in + i + 1, end - i - 1)) {
        break;  // for the stepper
      } else if (!PutChange(changes_[index - 1], state.line, state, bytes, length, out)) {
        stalled = true;
        break;
      }
      ++i;
      continue;
    }
    size_t need = 3;
    uint32_t code;
    unsigned char b1 = in[i + 1];
    unsigned char b2 = in[i + 2];
    if (c >= 0xE1 && c != 0xED && c <= 0xEF && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      // Three bytes with no special first byte: most of a Japanese text.
      code = (c & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
    } else {
      need = Utf8SequenceLength(in + i, end - i);
      if (need == 0) break;
      code = Utf8CodePoint(in + i, need);
    }
    // The bits tell most characters apart without a look at the pages.
    bool changes = code < 0x10000 ? ((bits[code >> 3] >> (code & 7)) & 1) != 0 : true;
    if (changes && joins_ && SelectorFollows(mode, in + i + need, end - i - need)) break;
    if (changes && words_ && LooksAround(in + i, need)) break;  // for the stepper
    const Change* change = changes ? ChangeOfCodePoint(code) : nullptr;
    if (change == nullptr) {
      std::memcpy(bytes + length, in + i, 4);
      length += need;
    } else if (!PutChange(*change, state.line, state, bytes, length, out)) {
      stalled = true;
      break;
    }
    i += need;
  }
  out.length = length;
  return i;
}

// UTF-8 text with its line ends kept, 64 bytes at a time, for as long as a
// run holds nothing but ASCII and plain three-byte sequences (first byte
// E1-EC, EE or EF): copied whole, with the characters that change put in
// place and reported. A run ends after the sequence that starts in its last
// two bytes. Returns the count of bytes taken; stops before a run that
// holds anything else, where fewer than 66 bytes are left, or where the
// reports have no room (stalled). REQUIRES: utf8Blocks_.
size_t Engine::Utf8Blocks(EngineState& state, const unsigned char* in, size_t count,
                          EngineOutput& out, bool& stalled) const {
  const uint8_t* const bits = changing_;
  const bool reports = form_.reports;
  unsigned char* o = out.bytes + out.length;
  size_t p = 0;
  while (count - p >= kScanBlockSize + 2) {
    const unsigned char* b = in + p;
    Utf8Scan scan = ScanUtf8Block(b, lowestChangingLead_, highestChangingLead_);
    uint64_t leads = scan.plainLeads;
    uint64_t expected = leads << 1 | leads << 2;
    uint64_t last = leads >> 62;  // a sequence starts at byte 62 or 63
    size_t length = kScanBlockSize + (last == 2 ? 2 : last == 1 ? 1 : 0);
    bool ends = (last != 2 || ((b[64] & 0xC0) == 0x80 && (b[65] & 0xC0) == 0x80)) &&
                (last != 1 || (b[64] & 0xC0) == 0x80);
    if (scan.high != (leads | scan.follows) || scan.follows != expected ||
        (leads & expected) != 0 || last == 3 || !ends) {
      break;
    }
    std::memcpy(o, b, kScanBlockSize + 2);
    size_t taken = length;
    bool cut = false;
    const Change* longer = nullptr;  // a change of another length at `taken`
    for (uint64_t look = leads & scan.within; look != 0; look &= look - 1) {
      size_t j = static_cast<size_t>(__builtin_ctzll(look));
      uint32_t code = (b[j] & 0x0Fu) << 12 | (b[j + 1] & 0x3Fu) << 6 | (b[j + 2] & 0x3Fu);
      if (((bits[code >> 3] >> (code & 7)) & 1) == 0) continue;
      const Change* change = ChangeOfCodePoint(code);
      // A character before a selector, or one that words decide, is for the
      // other ways: the run ends before it.
      if ((joins_ && SelectorFollows(*mode_, b + j + 3, count - p - j - 3)) ||
          (words_ && LooksAround(b + j, 3))) {
        cut = true;
        taken = j;
        break;
      }
      if (change == nullptr) continue;
      // A change of another length ends the run after it: the next run
      // starts after the character.
      if (change->length != 3) {
        longer = change;
        taken = j;
        break;
      }
      if (reports && !Report(*change, state.line + CountBits(scan.lineFeeds & BitsBelow(j)), state,
                             out)) {
        stalled = true;
        taken = j;
        break;
      }
      std::memcpy(o + j, change->bytes, 3);
    }
    state.line += CountBits(scan.lineFeeds & BitsBelow(taken));
    o += taken;
    p += taken;
    if (stalled || cut) break;
    if (longer != nullptr) {
      if (reports && !Report(*longer, state.line, state, out)) {
        stalled = true;
        break;
      }
      std::memcpy(o, longer->bytes, sizeof longer->bytes);
      o += longer->length;
      p += 3;
    }
  }
  out.length = static_cast<size_t>(o - out.bytes);
  return p;
}

// The reports of the plain changes of a block, in order (found: their
// places). Returns 0 where one has no room, with taken cut before it.
// Inline: it counts line feeds with the instructions of the block path.
inline __attribute__((always_inline)) int Engine::ReportInBlock(const unsigned char* b,
                                                               uint64_t found, uint64_t lineFeeds,
                                                               size_t& taken, EngineState& state,
                                                               EngineOutput& out) const {
  for (; found != 0; found &= found - 1) {
    size_t j = static_cast<size_t>(__builtin_ctzll(found));
    const Change& change = changes_[changeOf_[LoadPair(b + j)] - 1];
    if (!Report(change, state.line + CountBits(lineFeeds & BitsBelow(j)), state, out)) {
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
    uint64_t line = state.line + CountBits(lineFeeds & BitsBelow(j));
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

// Whole blocks of Shift-JIS text (or with kEuc of EUC-JP text) at a time,
// for as long as a block holds nothing that the stepper must take: a first
// byte before a byte that breaks a character or (in EUC-JP) cannot end it,
// an EUC-JP byte that starts another kind of character, and in DOS text
// mode a NUL, a Ctrl-Z or a CR that is not directly before a line feed. In
// DOS text mode a line feed after no CR gets its CR here. A change here is
// made from the change table. Returns the count of bytes taken; stops
// before the unit for the stepper, before fewer bytes than a block, or
// where the reports have no room (stalled).
template <bool kEuc, bool kWide, bool kKeep>
inline __attribute__((always_inline)) size_t Engine::Blocks(EngineState& state,
                                                            const unsigned char* in, size_t count,
                                                            EngineOutput& out,
                                                            bool& stalled) const {
  unsigned char* o = out.bytes + out.length;
  const uint8_t* const changing = changing_;
  const uint16_t* const written = written_;
  const bool reports = form_.reports;
  const bool marks = marks_;
  size_t p = 0;
  while (count - p >= kLongestBlock) {
    const unsigned char* b = in + p;
    BlockScan scan;
#if defined(__x86_64__)
    if constexpr (kWide) {
      scan = ScanBlockAvx2<kEuc>(b, 0, lowestChangingLead_);
    } else {
      scan = ScanBlock<kEuc>(b, 0, lowestChangingLead_);
    }
#else
    scan = ScanBlock<kEuc>(b, 0, lowestChangingLead_);
#endif
    uint64_t crs = scan.carriageReturns;
    uint64_t lineFeeds = scan.lineFeeds;
    // A character that starts at byte 63 ends the block with the byte
    // after it; in DOS text mode a CR at byte 63 starts the next block, with
    // its line feed.
    uint64_t longer = scan.leadStarts >> 63;
    uint64_t shorter = kKeep ? 0 : (crs >> 63) & ~longer;
    size_t length = kScanBlockSize + longer - shorter;
    // A first byte stands alone before a byte that breaks a character (a
    // dropped CR keeps it waiting, which the stepper takes too) and, in
    // EUC-JP, before a byte that cannot be its second.
    uint64_t breakers = crs | lineFeeds | scan.nuls | scan.endMarks;
    // In EUC-JP a second byte is 0xA1-0xFE, after 0x8E no more than 0xDF.
    uint64_t notSecond = kEuc ? ~(scan.firsts & ~scan.kanaFirsts) : 0;
    uint64_t afterKana = kEuc ? (scan.leadStarts & scan.kanaFirsts) << 1 : 0;
    uint64_t leadAlone =
        ((scan.trails & (breakers | notSecond)) | (afterKana & scan.aboveKana)) >> 1;
    unsigned char after = b[kScanBlockSize];
    bool kanaAt63 = kEuc && b[kScanBlockSize - 1] == 0x8E;
    bool afterEnds = after == kLineFeed || after == kCarriageReturn || after == kNul ||
                     after == kEndMark ||
                     (kEuc && (after < 0xA1 || after > (kanaAt63 ? 0xDF : 0xFE)));
    leadAlone |= (longer & (afterEnds ? 1 : 0)) << 63;
    uint64_t stops = leadAlone | (scan.highs & ~scan.firsts);
    if (!kKeep) {
      uint64_t within = ~(shorter << 63);
      uint64_t loneCrs = crs & ~(lineFeeds >> 1);
      stops |= (scan.nuls | scan.endMarks | loneCrs) & within;
    }
    size_t taken = stops != 0 ? static_cast<size_t>(__builtin_ctzll(stops)) : length;
    uint64_t before = BitsBelow(taken);
    std::memcpy(o, b, kLongestBlock);
    // The characters that change, found through the bytes of changing_;
    // only they are looked up. One that words decide ends the block before
    // it, for the stepper.
    uint64_t found = 0;
    uint64_t decided = 0;
    for (uint64_t look = scan.leadStarts & scan.atLeast & before; look != 0; look &= look - 1) {
      int j = __builtin_ctzll(look);
      unsigned character = static_cast<unsigned>(b[j]) << 8 | b[j + 1];
      found |= static_cast<uint64_t>(changing[character] & 1) << j;
      decided |= static_cast<uint64_t>(changing[character] >> 1) << j;
    }
    if (decided != 0) {
      taken = static_cast<size_t>(__builtin_ctzll(decided));
      before = BitsBelow(taken);
      found &= before;
    }
    uint64_t marked = 0;
    for (uint64_t f = marks ? found : 0; f != 0; f &= f - 1) {
      int j = __builtin_ctzll(f);
      marked |= static_cast<uint64_t>(FirstByte(written[LoadPair(b + j)]) == 0) << j;
    }
    uint64_t bareLineFeeds = kKeep ? 0 : lineFeeds & ~(crs << 1) & before;
    if (marked == 0 && (bareLineFeeds == 0 || count - p >= 2 * kLongestBlock)) {
      // Every change is a pair stored in place, and each bare line feed
      // gets its CR by copying the rest of the block one further on, from
      // the input (which holds a block beyond this one to read from).
      if (reports && found != 0 && !ReportInBlock(b, found, lineFeeds, taken, state, out)) {
        stalled = true;
      }
      uint64_t crsAdded = bareLineFeeds & BitsBelow(taken);
      size_t added = 0;
      for (uint64_t a = crsAdded; a != 0; a &= a - 1, ++added) {
        size_t j = static_cast<size_t>(__builtin_ctzll(a));
        std::memcpy(o + j + added + 1, b + j, kLongestBlock);
        o[j + added] = kCarriageReturn;
      }
      for (uint64_t f = found & BitsBelow(taken); f != 0; f &= f - 1) {
        size_t j = static_cast<size_t>(__builtin_ctzll(f));
        StorePair(o + j + BlockBits<kWide>(crsAdded & BitsBelow(j)), written[LoadPair(b + j)]);
      }
      o += taken + added;
    } else {
      for (uint64_t f = found; f != 0; f &= f - 1) {
        int j = __builtin_ctzll(f);
        StorePair(o + j, written[LoadPair(b + j)]);
      }
      uint64_t events = bareLineFeeds | (reports ? found : marked);
      o += Spread(b, o, events, bareLineFeeds, lineFeeds, taken, state, out, stalled);
    }
    state.line += BlockBits<kWide>(lineFeeds & BitsBelow(taken));
    p += taken;
    if (stalled || taken < length) break;
  }
  out.length = static_cast<size_t>(o - out.bytes);
  return p;
}

template <bool kEuc, bool kWide, bool kKeep>
#if defined(__x86_64__)
__attribute__((target("avx2,bmi,bmi2,popcnt")))
#endif
size_t Engine::BlocksOf(EngineState& state, const unsigned char* in, size_t count,
                        EngineOutput& out, bool& stalled) const {
  return Blocks<kEuc, kWide, kKeep>(state, in, count, out, stalled);
}

size_t Engine::ConvertBlocks(EngineState& state, const unsigned char* in, size_t count,
                             EngineOutput& out, bool& stalled) const {
  bool euc = encoding_ == Encoding::kEucJp;
  if (wide_) {
    if (euc) {
      return keepBlocks_ ? BlocksOf<true, true, true>(state, in, count, out, stalled)
                         : BlocksOf<true, true, false>(state, in, count, out, stalled);
    }
    return keepBlocks_ ? BlocksOf<false, true, true>(state, in, count, out, stalled)
                       : BlocksOf<false, true, false>(state, in, count, out, stalled);
  }
  if (euc) {
    return keepBlocks_ ? Blocks<true, false, true>(state, in, count, out, stalled)
                       : Blocks<true, false, false>(state, in, count, out, stalled);
  }
  return keepBlocks_ ? Blocks<false, false, true>(state, in, count, out, stalled)
                     : Blocks<false, false, false>(state, in, count, out, stalled);
}
