#include "convert/engine.h"

#include <cstring>
#include <new>

#include "base/utf8.h"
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

// What a character is, encoding by encoding: Length gives the bytes of the
// character that starts with a byte (1 for a byte that starts no longer
// one), Continues whether a byte can follow the first bytes of one.
struct ShiftJisUnits {
  static size_t Length(unsigned char c) { return IsLeadByte(c) ? 2 : 1; }
  static bool Continues(const unsigned char*, size_t, unsigned char c) { return !kStructural[c]; }
};

struct EucJpUnits {
  static size_t Length(unsigned char c) {
    if (c == 0x8F) return 3;
    return c == 0x8E || (c >= 0xA1 && c <= 0xFE) ? 2 : 1;
  }
  static bool Continues(const unsigned char* first, size_t, unsigned char c) {
    if (first[0] == 0x8E) return c >= 0xA1 && c <= 0xDF;  // half-width katakana
    return c >= 0xA1 && c <= 0xFE;
  }
};

struct Utf8Units {
  static size_t Length(unsigned char c) {
    unsigned char low, high;
    size_t length = Utf8Announced(c, low, high);
    return length == 0 ? 1 : length;
  }
  // Well-formed sequences only: no overlong form, no surrogate, nothing
  // above U+10FFFF.
  static bool Continues(const unsigned char* first, size_t have, unsigned char c) {
    unsigned char low, high;
    Utf8Announced(first[0], low, high);
    if (have > 1) {
      low = 0x80;
      high = 0xBF;
    }
    return c >= low && c <= high;
  }
};

// The EUC-JP bytes of a Shift-JIS unit; returns their count, 0 when EUC-JP
// has no such character (a row past 94, a single byte of neither ASCII nor
// half-width katakana). REQUIRES: room for 2 bytes at out.
size_t EucOf(const char* unit, char* out) {
  unsigned char first = static_cast<unsigned char>(unit[0]);
  if (UnitLength(unit) == 1) {
    if (first < 0x80) {
      out[0] = unit[0];
      return 1;
    }
    if (first < 0xA1 || first > 0xDF) return 0;
    out[0] = static_cast<char>(0x8E);
    out[1] = unit[0];
    return 2;
  }
  unsigned char second = static_cast<unsigned char>(unit[1]);
  if (!IsTrailByte(second)) return 0;
  unsigned lead = first >= 0xE0 ? first - 0x40u : first;
  unsigned row = (lead - 0x81u) * 2 + 1;
  unsigned cell;
  if (second >= 0x9F) {
    ++row;
    cell = second - 0x9Eu;
  } else {
    cell = second - 0x3Fu - (second >= 0x80 ? 1u : 0u);
  }
  if (row > 94) return 0;
  out[0] = static_cast<char>(0xA0 + row);
  out[1] = static_cast<char>(0xA0 + cell);
  return 2;
}

}  // namespace

// The output and the report groups of one change. The output bytes are as
// the file takes them: a line feed among them is CR LF. A plain change
// turns a pair into a pair without a line feed: the block path stores it
// in place.
struct Engine::Change {
  unsigned char bytes[8];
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
  if (codePages_ != nullptr) {
    for (int page = 0; page < 0x1100; ++page) delete[] codePages_[page];
    delete[] codePages_;
  }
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

int Engine::Allocate(size_t sourceBytes, size_t groupsPerChange) {
  if (!MakeHeaderStart()) return 0;
  changeCapacity_ = static_cast<int>(sourceBytes < 0xFFFE ? sourceBytes : 0xFFFE);
  // Mapped groups take at most three bytes a byte, and twice that with
  // their line feeds as CR LF.
  reportArenaCapacity_ =
      form_.reports ? static_cast<size_t>(changeCapacity_) * 6 * groupsPerChange : 0;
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
  for (uint32_t pair = 0; pair < 0x10000; ++pair) written_[pair] = static_cast<uint16_t>(pair);
  changeCount_ = 0;
  reportArenaLength_ = 0;
  maxGroups_ = 0;
  maxOutputPerByte_ = 2;
  blocks_ = text_.encoding == kShiftJisText;
#if defined(__x86_64__)
  wide_ = ProcessorHasAvx2();
#endif
  lowestChangingLead_ = 0xFD;
  marks_ = false;
  return 1;
}

int Engine::Build(const ExchangeRules& rules, const ReportForm& form, const TextForm& text) {
  form_ = form;
  if (form_.outName == nullptr) form_.outName = "";
  text_ = text;
  bool withReports = form_.reports;
  // Every change is of a character that an exchange finds in one of its
  // source texts, so there are no more changes than bytes in them.
  int sourceCount;
  const char* const* sources = rules.SourceTexts(sourceCount);
  size_t sourceBytes = 0;
  for (int i = 0; i < sourceCount; ++i) sourceBytes += std::strlen(sources[i]);
  if (!Allocate(sourceBytes, kMaxReportGroupsText)) return 0;
  bool euc = text_.encoding == kEucJpText;
  ReportGroups groups;
  ReportGroups* reports = withReports ? &groups : nullptr;
  // What a character becomes, as the bytes of the encoding: the rules' unit
  // itself in Shift-JIS, its EUC-JP form else (none when EUC-JP has none,
  // which leaves the character as it is).
  auto exchange = [&](const char* sjis, char* to, size_t& toLength) {
    char unit[3] = {sjis[0], sjis[1], '\0'};
    groups.length = 0;
    if (!rules.MayExchange(unit) || rules.Exchange(unit, reports) == 0) return false;
    if (!euc) {
      toLength = UnitLength(unit);
      std::memcpy(to, unit, 2);
      return true;
    }
    toLength = EucOf(unit, to);
    return toLength != 0;
  };
  char to[4];
  size_t toLength;
  for (int byte = 1; byte < (euc ? 0x80 : 256); ++byte) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (IsLeadByte(c) || kStructural[c]) continue;
    char unit[3] = {static_cast<char>(c), '\0', '\0'};
    if (!exchange(unit, to, toLength)) continue;
    if (!withReports && toLength == 1 && to[0] == unit[0]) continue;
    int index = AddChange(1, to, toLength, groups.text, groups.length);
    if (index == 0) return 0;
    byteChangeOf_[c] = static_cast<uint16_t>(index);
    blocks_ = false;
  }
  for (int first = 0x81; first <= 0xFE; ++first) {
    for (int second = 0; second < 256; ++second) {
      unsigned char bytes[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
      uint16_t pair = LoadPair(bytes);
      char unit[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
      if (euc) {
        // A pair of A1-FE stands for the Shift-JIS character of its row and
        // cell; 8E xx for the half-width katakana xx.
        bool kana = first == 0x8E && second >= 0xA1 && second <= 0xDF;
        bool kanji = first >= 0xA1 && second >= 0xA1 && second <= 0xFE;
        if (!kana && !kanji) continue;
        if (kana) {
          unit[0] = static_cast<char>(second);
          unit[1] = '\0';
        } else {
          uint16_t code = SjisOfRowCell(static_cast<unsigned>(first - 0xA0),
                                        static_cast<unsigned>(second - 0xA0));
          unit[0] = static_cast<char>(code >> 8);
          unit[1] = static_cast<char>(code & 0xFF);
        }
      } else if (!IsLeadByte(bytes[0]) || kStructural[bytes[1]]) {
        continue;
      }
      if (!exchange(unit, to, toLength)) continue;
      bool plain = toLength == 2 && to[0] != '\n' && to[1] != '\n';
      uint16_t result = plain ? LoadPair(reinterpret_cast<const unsigned char*>(to)) : 0;
      if (!withReports && plain && result == pair) continue;
      int index = AddChange(2, to, toLength, groups.text, groups.length);
      if (index == 0) return 0;
      changeOf_[pair] = static_cast<uint16_t>(index);
      changing_[first << 8 | second] = 1;
      written_[pair] = plain ? result : kChangeMark;
      marks_ = marks_ || !plain;
      if (bytes[0] < lowestChangingLead_) lowestChangingLead_ = bytes[0];
    }
  }
  return 1;
}

namespace {

// The user exchange on UTF-8 lists: the character of `to` with the index
// of the first occurrence of the character in `from`. Returns its bytes, or
// 0 when `from` does not hold the character or `to` has no partner.
size_t UserPartner(const char* from, const char* to, const char* character, size_t length,
                   const char** partner) {
  size_t index = 0;
  for (const char* p = from; *p != '\0'; p += Utf8CharBytes(p), ++index) {
    if (Utf8CharBytes(p) != length || std::memcmp(p, character, length) != 0) continue;
    const char* q = to;
    for (size_t k = 0; k < index && *q != '\0'; ++k) q += Utf8CharBytes(q);
    if (*q == '\0') return 0;
    *partner = q;
    return Utf8CharBytes(q);
  }
  return 0;
}

}  // namespace

int Engine::BuildUtf8(const ExchangeRules& rules, const char* userFrom, const char* userTo,
                      const CodeMapping& mapping, const ReportForm& form, bool keepLineEnds) {
  form_ = form;
  if (form_.outName == nullptr) form_.outName = "";
  text_.encoding = kUtf8Text;
  text_.keepLineEnds = keepLineEnds;
  bool user = userFrom != nullptr && userTo != nullptr;
  int sourceCount;
  const char* const* sources = rules.SourceTexts(sourceCount);
  size_t sourceBytes = user ? std::strlen(userFrom) : 0;
  for (int i = 0; i < sourceCount; ++i) sourceBytes += std::strlen(sources[i]);
  // UTF-8 groups take up to twice the bytes of their Shift-JIS form.
  if (!Allocate(sourceBytes + 256, 2 * kMaxReportGroupsText)) return 0;
  codePages_ = new (std::nothrow) uint16_t*[0x1100]();
  if (codePages_ == nullptr) return 0;
  // What the character at utf8 becomes: the built-in exchanges through its
  // code page 932 form, then the user exchange; with the groups, in UTF-8.
  auto add = [&](const char* utf8, size_t length) -> int {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (ChangeOf(bytes, length) != nullptr) return 1;  // done already
    char result[8];
    size_t resultLength = length;
    std::memcpy(result, utf8, length);
    char groups[2 * kMaxReportGroupsText + 16];
    size_t groupsLength = 0;
    int made = 0;
    char unit[3] = {'\0', '\0', '\0'};
    size_t sjisLength = mapping.toSjis(utf8, length, unit);
    if (sjisLength > 0 && rules.MayExchange(unit)) {
      ReportGroups sjisGroups;
      if (rules.Exchange(unit, &sjisGroups) > 0) {
        char converted[8];
        size_t convertedLength = mapping.toUtf8(unit, UnitLength(unit), converted);
        if (convertedLength == 0 || convertedLength > 4) return 1;  // no UTF-8 form: as it is
        std::memcpy(result, converted, convertedLength);
        resultLength = convertedLength;
        groupsLength = mapping.toUtf8(sjisGroups.text, sjisGroups.length, groups);
        made = 1;
      }
    }
    const char* partner = nullptr;
    size_t partnerLength = user ? UserPartner(userFrom, userTo, result, resultLength, &partner) : 0;
    if (partnerLength > 0) {
      std::memcpy(groups + groupsLength, kTagUser, 3);
      groupsLength += 3;
      std::memcpy(groups + groupsLength, result, resultLength);
      groupsLength += resultLength;
      groups[groupsLength++] = '-';
      groups[groupsLength++] = '>';
      std::memcpy(groups + groupsLength, partner, partnerLength);
      groupsLength += partnerLength;
      groups[groupsLength++] = ':';
      std::memcpy(result, partner, partnerLength);
      resultLength = partnerLength;
      made = 1;
    }
    if (!made) return 1;
    if (!form_.reports && resultLength == length && std::memcmp(result, utf8, length) == 0) return 1;
    int index = AddChange(length, result, resultLength, groups, groupsLength);
    if (index == 0) return 0;
    if (length == 1) {
      byteChangeOf_[bytes[0]] = static_cast<uint16_t>(index);
      return 1;
    }
    uint32_t code = Utf8CodePoint(bytes, length);
    uint16_t*& page = codePages_[code >> 8];
    if (page == nullptr) page = new (std::nothrow) uint16_t[256]();
    if (page == nullptr) return 0;
    page[code & 0xFF] = static_cast<uint16_t>(index);
    if (code < 0x10000) changing_[code >> 3] = static_cast<uint8_t>(changing_[code >> 3] | 1u << (code & 7));
    return 1;
  };
  // Every character that an exchange of the rules finds, as UTF-8, and
  // every character of the user's source list.
  char utf8[16];
  for (int byte = 1; byte < 256; ++byte) {
    char unit[3] = {static_cast<char>(byte), '\0', '\0'};
    if (IsLeadByte(static_cast<unsigned char>(byte)) || kStructural[byte]) continue;
    if (!rules.MayExchange(unit)) continue;
    size_t length = mapping.toUtf8(unit, 1, utf8);
    if (length > 0 && length <= 4 && !add(utf8, length)) return 0;
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int second = 1; second < 256; ++second) {
      char unit[3] = {static_cast<char>(lead), static_cast<char>(second), '\0'};
      if (kStructural[second] || !rules.MayExchange(unit)) continue;
      size_t length = mapping.toUtf8(unit, 2, utf8);
      if (length > 0 && length <= 4 && !add(utf8, length)) return 0;
    }
  }
  if (user) {
    for (const char* p = userFrom; *p != '\0'; p += Utf8CharBytes(p)) {
      size_t length = Utf8CharBytes(p);
      bool wellFormed = length > 1 || static_cast<unsigned char>(*p) < 0x80;
      if (wellFormed && !kStructural[static_cast<unsigned char>(*p)] && !add(p, length)) return 0;
    }
  }
  // Whole runs can be taken while every change keeps three bytes three
  // bytes long, and no byte and no report stands in the way.
  utf8Blocks_ = keepLineEnds && !form_.reports;
  lowestChangingLead_ = 0xFF;
  highestChangingLead_ = 0x80;
  for (int byte = 0; byte < 256; ++byte) utf8Blocks_ = utf8Blocks_ && byteChangeOf_[byte] == 0;
  for (int page = 0; page < 0x1100 && utf8Blocks_; ++page) {
    for (int k = 0; k < 256 && codePages_[page] != nullptr && utf8Blocks_; ++k) {
      uint16_t index = codePages_[page][k];
      uint32_t code = static_cast<uint32_t>(page) << 8 | static_cast<uint32_t>(k);
      bool threeBytes = code >= 0x800 && code < 0x10000;
      if (index != 0 && (!threeBytes || changes_[index - 1].length != 3)) utf8Blocks_ = false;
      if (index == 0) continue;
      // The first byte of the character's three: what the runs look up.
      unsigned char lead = static_cast<unsigned char>(0xE0 | code >> 12);
      if (lead < lowestChangingLead_) lowestChangingLead_ = lead;
      if (lead > highestChangingLead_) highestChangingLead_ = lead;
    }
  }
  return 1;
}

// Adds the change of a character of fromLength bytes into `to`, with the
// given groups, and keeps the most output bytes a byte can give up to date;
// returns its index + 1, or 0 when there is no room (which the sizes made
// at Build rule out).
int Engine::AddChange(size_t fromLength, const char* to, size_t toLength, const char* groupsText,
                      size_t groupsLength) {
  if (changeCount_ >= changeCapacity_) return 0;
  Change& change = changes_[changeCount_];
  change.length = 0;
  for (size_t i = 0; i < toLength; ++i) {
    if (to[i] == '\n' && !text_.keepLineEnds) change.bytes[change.length++] = kCarriageReturn;
    change.bytes[change.length++] = static_cast<unsigned char>(to[i]);
  }
  change.reportOffset = static_cast<uint32_t>(reportArenaLength_);
  change.reportLength = 0;
  if (form_.reports) {
    char mapped[6 * kMaxReportGroupsText];
    const char* text = groupsText;
    size_t length = groupsLength;
    if (form_.mapper != nullptr) {
      size_t got = form_.mapper(groupsText, groupsLength, mapped, sizeof mapped);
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
  size_t perByte = (change.length + fromLength - 1) / fromLength;
  if (perByte > maxOutputPerByte_) maxOutputPerByte_ = perByte;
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
    at += WriteDecimal(at, line);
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
  while (done < n && !state.ended && !stalled) {
    if (blocks_ && state.pendingLength == 0 && n - done >= kLongestBlock) {
      if (text_.keepLineEnds) {
        done += wide_ ? ConvertBlocksKeptWide(state, in + done, n - done, out, stalled)
                      : ConvertBlocksKept(state, in + done, n - done, out, stalled);
      } else {
        done += wide_ ? ConvertBlocksWide(state, in + done, n - done, out, stalled)
                      : ConvertBlocks(state, in + done, n - done, out, stalled);
      }
      if (stalled || done == n) break;
    }
    // The block path stopped at a unit that it leaves to the scalar path,
    // or fewer bytes than a block are left: the scalar path takes a block's
    // worth, or all when blocks cannot be scanned.
    size_t end = n - done;
    if (blocks_ && end > kScanBlockSize) end = kScanBlockSize;
    if (text_.encoding == kUtf8Text) {
      if (utf8Blocks_ && state.pendingLength == 0) {
        size_t taken = Utf8Blocks(state, in + done, end, out);
        done += taken;
        end -= taken;
      }
      if (state.pendingLength == 0) {
        done += Utf8Characters(state, in + done, end, out, stalled);
        if (stalled || state.ended) break;
      }
      // The last bytes, or a character that the fast way leaves: a unit at
      // a time for a while, then the fast way again.
      end = n - done < kScanBlockSize ? n - done : kScanBlockSize;
    }
    if (text_.encoding == kEucJpText) {
      done += Units<EucJpUnits>(state, in + done, end, out, stalled);
    } else if (text_.encoding == kUtf8Text) {
      done += Units<Utf8Units>(state, in + done, end, out, stalled);
    } else {
      done += Units<ShiftJisUnits>(state, in + done, end, out, stalled);
    }
  }
  return done;
}

void Engine::Finish(EngineState& state, EngineOutput& out) const {
  std::memcpy(out.bytes + out.length, state.pending, state.pendingLength);
  out.length += state.pendingLength;
  state.pendingLength = 0;
}

// UTF-8 text with its line ends kept, 64 bytes at a time, for as long as a
// run holds nothing but ASCII and plain three-byte sequences (first byte
// E1-EC, EE or EF): copied whole, with the characters that change put in
// place. A run ends after the sequence that starts in its last two bytes.
// Returns the count of bytes taken; stops before a run that holds anything
// else, or where fewer than 66 bytes are left. REQUIRES: utf8Blocks_.
size_t Engine::Utf8Blocks(EngineState& state, const unsigned char* in, size_t count,
                          EngineOutput& out) const {
  const uint8_t* const bits = changing_;
  uint16_t* const* pages = codePages_;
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
    for (uint64_t look = leads & scan.within; look != 0; look &= look - 1) {
      int j = __builtin_ctzll(look);
      uint32_t code = (b[j] & 0x0Fu) << 12 | (b[j + 1] & 0x3Fu) << 6 | (b[j + 2] & 0x3Fu);
      if (((bits[code >> 3] >> (code & 7)) & 1) == 0) continue;
      const uint16_t* page = pages[code >> 8];
      uint16_t index = page != nullptr ? page[code & 0xFF] : 0;
      if (index != 0) std::memcpy(o + j, changes_[index - 1].bytes, 3);
    }
    state.line += CountBits(scan.lineFeeds);
    o += length;
    p += length;
  }
  out.length = static_cast<size_t>(o - out.bytes);
  return p;
}

// UTF-8 a whole character at a time, while no character waits for its last
// bytes and four bytes are left: the way most of a UTF-8 text goes. Stops
// where a sequence is broken by a CR that the text-mode rules drop, and
// leaves that to Units.
size_t Engine::Utf8Characters(EngineState& state, const unsigned char* in, size_t end,
                              EngineOutput& out, bool& stalled) const {
  const bool keep = text_.keepLineEnds;
  uint16_t* const* pages = codePages_;
  const uint8_t* const bits = changing_;  // a bit per code point below U+10000
  unsigned char* bytes = out.bytes;
  size_t length = out.length;
  size_t i = 0;
  while (end - i >= 4) {
    unsigned char c = in[i];
    if (c < 0x80) {
      if (c == kLineFeed) {
        if (!keep) bytes[length++] = kCarriageReturn;
        bytes[length++] = kLineFeed;
        ++state.line;
        ++i;
        continue;
      }
      if (!keep && (c == kCarriageReturn || c == 0 || c == kEndMark)) {
        if (c == kEndMark) {
          state.ended = 1;
          break;
        }
        ++i;
        continue;
      }
      uint16_t index = byteChangeOf_[c];
      if (index == 0) {
        bytes[length++] = c;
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
      need = Utf8Units::Length(c);
      size_t have = 1;
      while (have < need && Utf8Units::Continues(in + i, have, in[i + have])) ++have;
      if (have < need) {
        if (!keep && in[i + have] == kCarriageReturn) break;  // Units drops it
        bytes[length++] = c;  // the first bytes of no character stand alone
        ++i;
        continue;
      }
      code = Utf8CodePoint(in + i, need);
    }
    // The bits tell most characters apart without a look at the pages.
    bool changes = code < 0x10000 ? ((bits[code >> 3] >> (code & 7)) & 1) != 0 : true;
    const uint16_t* page = changes ? pages[code >> 8] : nullptr;
    uint16_t index = page != nullptr ? page[code & 0xFF] : 0;
    if (index == 0) {
      std::memcpy(bytes + length, in + i, 4);
      length += need;
    } else if (!PutChange(changes_[index - 1], state.line, state, bytes, length, out)) {
      stalled = true;
      break;
    }
    i += need;
  }
  out.length = length;
  return i;
}

const Engine::Change* Engine::ChangeOf(const unsigned char* bytes, size_t count) const {
  uint16_t index = 0;
  if (count == 1) {
    index = byteChangeOf_[bytes[0]];
  } else if (text_.encoding != kUtf8Text) {
    index = count == 2 ? changeOf_[LoadPair(bytes)] : 0;
  } else {
    uint32_t code = Utf8CodePoint(bytes, count);
    const uint16_t* page = codePages_ != nullptr ? codePages_[code >> 8] : nullptr;
    index = page != nullptr ? page[code & 0xFF] : 0;
  }
  return index != 0 ? &changes_[index - 1] : nullptr;
}

// The text-mode rules (unless the line ends are kept) and the exchanges,
// one unit at a time: the reference of what the block path does in bulk,
// and the whole way for the encodings that have none.
template <class Encoding>
size_t Engine::Units(EngineState& state, const unsigned char* in, size_t end, EngineOutput& out,
                     bool& stalled) const {
  const bool keep = text_.keepLineEnds;
  unsigned char* bytes = out.bytes;
  size_t length = out.length;
  size_t i = 0;
  while (i < end) {
    unsigned char c = in[i];
    if (state.pendingLength > 0) {
      if (c == kCarriageReturn && !keep) {  // dropped: the character waits on
        ++i;
        continue;
      }
      if (!Encoding::Continues(state.pending, state.pendingLength, c)) {
        // The first bytes stand alone, as they are; the byte after them is
        // taken next as it would be anywhere.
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
      const Change* change = ChangeOf(state.pending, state.pendingLength);
      if (change == nullptr) {
        std::memcpy(bytes + length, state.pending, state.pendingLength);
        length += state.pendingLength;
      } else if (!PutChange(*change, state.line, state, bytes, length, out)) {
        --state.pendingLength;
        stalled = true;
        break;
      }
      state.pendingLength = 0;
      ++i;
      continue;
    }
    if (!keep) {
      if (c == kEndMark) {
        state.ended = 1;
        break;
      }
      if (c == kCarriageReturn || c == 0) {
        ++i;
        continue;
      }
      if (c == kLineFeed) {
        bytes[length++] = kCarriageReturn;
        bytes[length++] = kLineFeed;
        ++state.line;
        ++i;
        continue;
      }
    } else if (c == kLineFeed) {
      bytes[length++] = kLineFeed;
      ++state.line;
      ++i;
      continue;
    }
    size_t need = Encoding::Length(c);
    ++i;
    if (need > 1) {
      state.pending[0] = c;
      state.pendingLength = 1;
      state.pendingNeed = static_cast<uint8_t>(need);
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

// Whole blocks at a time, for as long as a block holds nothing that the
// scalar path must take: a NUL, a Ctrl-Z, a CR that is not directly before
// a line feed, or a lead byte before a CR, a line feed, a NUL or a Ctrl-Z.
// A line feed after no CR gets its CR here, and a change here is made
// from the change table. Returns the count of bytes taken; stops before
// the unit for the scalar path, before fewer bytes than a block, or where
// the reports have no room (stalled).
template <bool kWide, bool kKeep>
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
    uint64_t shorter = kKeep ? 0 : (crs >> 63) & ~longer;
    size_t length = kScanBlockSize + longer - shorter;
    uint64_t stops = 0;
    if (!kKeep) {
      // With line ends kept, a lead byte before a CR, a line feed, a NUL or
      // a Ctrl-Z stands alone and both bytes go out as they are, as a pair
      // that no exchange takes does: nothing stops the block.
      uint64_t within = ~(shorter << 63);
      uint64_t leadAlone = (scan.trails & (crs | lineFeeds | scan.nuls | scan.endMarks)) >> 1;
      leadAlone |= (longer & kStructural[b[kScanBlockSize]]) << 63;
      uint64_t loneCrs = crs & ~(lineFeeds >> 1);
      stops = (scan.nuls | scan.endMarks | loneCrs | leadAlone) & within;
    }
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

size_t Engine::ConvertBlocks(EngineState& state, const unsigned char* in, size_t count,
                             EngineOutput& out, bool& stalled) const {
  return Blocks<false, false>(state, in, count, out, stalled);
}

size_t Engine::ConvertBlocksKept(EngineState& state, const unsigned char* in, size_t count,
                                 EngineOutput& out, bool& stalled) const {
  return Blocks<false, true>(state, in, count, out, stalled);
}

#if defined(__x86_64__)
JIKAEN_AVX2_TARGET size_t Engine::ConvertBlocksWide(EngineState& state, const unsigned char* in,
                                                    size_t count, EngineOutput& out,
                                                    bool& stalled) const {
  return Blocks<true, false>(state, in, count, out, stalled);
}

JIKAEN_AVX2_TARGET size_t Engine::ConvertBlocksKeptWide(EngineState& state,
                                                        const unsigned char* in, size_t count,
                                                        EngineOutput& out, bool& stalled) const {
  return Blocks<true, true>(state, in, count, out, stalled);
}
#else
size_t Engine::ConvertBlocksWide(EngineState& state, const unsigned char* in, size_t count,
                                 EngineOutput& out, bool& stalled) const {
  return Blocks<false, false>(state, in, count, out, stalled);
}

size_t Engine::ConvertBlocksKeptWide(EngineState& state, const unsigned char* in, size_t count,
                                     EngineOutput& out, bool& stalled) const {
  return Blocks<false, true>(state, in, count, out, stalled);
}
#endif
