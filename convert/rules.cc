#include "convert/rules.h"

#include <cstring>

#include "charset/charset.h"
#include "charset/mbchar.h"
#include "charset/transcode.h"
#include "convert/tables.h"

const char kTagItaiji[] = "(I)";
const char kTagToQji[] = "(Q)";
const char kTagToNew[] = "(N)";
const char kTagUser[] = "(U)";

namespace {

// True when the text starts with a whole character: a byte that is not a
// lead byte, or a lead byte with the non-NUL byte after it. The empty text
// and a lead byte alone are no characters and are never looked up.
bool StartsWithWholeCharacter(const char* text) { return MbBytesForChars(text, 1) != 0; }

bool IsTwoByteCharacter(const char* unit) {
  return IsLeadByte(static_cast<unsigned char>(unit[0])) && unit[1] != '\0';
}

uint16_t CodeOf(const char* unit) {
  return static_cast<uint16_t>(static_cast<unsigned char>(unit[0]) << 8 |
                               static_cast<unsigned char>(unit[1]));
}

// The bytes of a unit's text.
int UnitLength(const char* unit) {
  int length = 0;
  while (length < kMaxCharBytes && unit[length] != '\0') ++length;
  return length;
}

// Appends a unit or a tag.
void AppendText(ReportGroups* reports, const char* text) {
  int length = UnitLength(text);
  std::memcpy(reports->text + reports->length, text, static_cast<size_t>(length));
  reports->length += static_cast<size_t>(length);
}

// Replaces the unit by the partner (the first `length` bytes at partner)
// and reports the change. The buffer is cleared first, so a shorter
// character leaves no trace of a longer one.
void PutPartner(char* unit, const char* partner, int length, const char* tag,
                ReportGroups* reports) {
  ExchangeRules::ReportFrom(reports, unit, tag);
  std::memset(unit, 0, kUnitSize);
  std::memcpy(unit, partner, static_cast<size_t>(length));
  ExchangeRules::ReportTo(reports, unit);
}

// Replaces a Shift-JIS unit by its partner and reports the change; a
// partner that is no whole character changes nothing.
int ExchangeFor(char* unit, const char* partner, const char* tag, ReportGroups* reports) {
  if (!StartsWithWholeCharacter(partner)) return 0;
  PutPartner(unit, partner, MbBytesForChars(partner, 1), tag, reports);
  return 1;
}

}  // namespace

int ExchangeRules::Build(const RuleSettings& settings, Encoding encoding) {
  settings_ = settings;
  encoding_ = encoding;
  bool asBuiltIn = encoding == Encoding::kUtf8;
  if (settings_.itaijiTable == nullptr) {
    settings_.itaijiTable = asBuiltIn ? kItaijiTableJis90 : ItaijiTable;
  }
  if (settings_.seijiTable == nullptr) {
    settings_.seijiTable = asBuiltIn ? kSeijiTableJis90 : SeijiTable;
  }
  if (settings_.newKanjiTable == nullptr) {
    settings_.newKanjiTable = asBuiltIn ? kNewKanjiTableJis90 : NewKanjiTable;
  }
  if (settings_.oldKanjiTable == nullptr) {
    settings_.oldKanjiTable = asBuiltIn ? kOldKanjiTableJis90 : OldKanjiTable;
  }
  sourceCount_ = 0;
  int indexed = 1;
  // The tables are looked up by Shift-JIS form in every encoding; the lists
  // through an index only in Shift-JIS text.
  auto add = [this, &indexed](Lookup lookup, const char* text, bool isSource, bool isTable) {
    if (isTable || encoding_ == Encoding::kShiftJis) {
      indexes_[lookup].Build(text);
      if (!indexes_[lookup].Indexed() && std::strlen(text) < 0xFFFF) indexed = 0;
    }
    if (isSource) {
      sourceIsTable_[sourceCount_] = isTable;
      sources_[sourceCount_++] = text;
    }
  };
  if (settings_.exItaiji) add(kItaijiLookup, settings_.itaijiTable, true, true);
  if (settings_.toQji) {
    add(kNewLookup, settings_.newKanjiTable, true, true);
  } else if (settings_.toNew) {
    add(kOldLookup, settings_.oldKanjiTable, true, true);
  }
  if (settings_.notExchange != nullptr) {
    add(kNotExchangeLookup, settings_.notExchange, false, false);
  }
  if (UserExchangeOn()) add(kUserLookup, settings_.userExFrom, true, false);
  return indexed;
}

const char* ExchangeRules::Find(Lookup lookup, const char* text, const char* unit) const {
  if (lookup != kScanned && indexes_[lookup].Indexed()) return indexes_[lookup].Find(unit);
  return MbFindString(text, unit);
}

size_t ExchangeRules::SourceBytes() const {
  size_t bytes = 0;
  for (int i = 0; i < sourceCount_; ++i) bytes += std::strlen(sources_[i]);
  return bytes;
}

int ExchangeRules::ForEachCandidate(int (*add)(void*, const char*, int), void* context) const {
  for (int i = 0; i < sourceCount_; ++i) {
    const char* text = sources_[i];
    if (!sourceIsTable_[i]) {
      for (const char* p = text; *p != '\0'; p += ListCharBytes(encoding_, p)) {
        if (IsWholeListChar(encoding_, p) && !add(context, p, ListCharBytes(encoding_, p))) {
          return 0;
        }
      }
      continue;
    }
    // The entries of a table are two-byte characters of code page 932.
    for (const char* p = text; p[0] != '\0' && p[1] != '\0'; p += 2) {
      char character[kMaxCharBytes];
      int length = TranscodeChar(Encoding::kShiftJis, p, 2, encoding_, character);
      if (length > 0 && !add(context, character, length)) return 0;
    }
  }
  return 1;
}

bool ExchangeRules::IsWhole(const char* unit) const {
  if (encoding_ == Encoding::kShiftJis) return StartsWithWholeCharacter(unit);
  return IsWholeListChar(encoding_, unit) && ListCharBytes(encoding_, unit) == UnitLength(unit);
}

int ExchangeRules::Exchange(char* unit, ReportGroups* reports) const {
  if (encoding_ != Encoding::kShiftJis) return ExchangeConverted(unit, reports);
  int made = 0;
  if (IsTwoByteCharacter(unit) && !IsNonKanji(CodeOf(unit)) && !IsNotExchange(unit)) {
    made = ExchangeBuiltIn(unit, reports);
  }
  return made + ExchangeUser(unit, reports);
}

int ExchangeRules::ExchangeBuiltIn(char* unit, ReportGroups* reports) const {
  // The second exchange sees what the first left, so a variant whose
  // standard character is an old form can become a new form.
  const RuleSettings& t = settings_;
  int made = 0;
  if (t.exItaiji) {
    made += ExchangeThrough(kItaijiLookup, unit, t.itaijiTable, t.seijiTable, kTagItaiji, reports);
  }
  if (t.toQji) {
    made += ExchangeThrough(kNewLookup, unit, t.newKanjiTable, t.oldKanjiTable, kTagToQji, reports);
  } else if (t.toNew) {
    made += ExchangeThrough(kOldLookup, unit, t.oldKanjiTable, t.newKanjiTable, kTagToNew, reports);
  }
  return made;
}

int ExchangeRules::ExchangeConverted(char* unit, ReportGroups* reports) const {
  if (!IsWhole(unit)) return 0;
  // The three-byte characters of EUC-JP (JIS X 0212) never change: they
  // have no Shift-JIS code to look them up by, and a list names them only
  // by mistake of its encoding.
  if (encoding_ == Encoding::kEucJp && UnitLength(unit) == 3) return 0;
  int made = 0;
  char sjis[kUnitSize] = {};
  if (TranscodeChar(encoding_, unit, UnitLength(unit), Encoding::kShiftJis, sjis) == 2 &&
      !IsNonKanji(CodeOf(sjis)) && !IsNotExchange(unit)) {
    ReportGroups sjisGroups;
    made = ExchangeBuiltIn(sjis, reports != nullptr ? &sjisGroups : nullptr);
    if (made > 0) {
      char converted[kMaxCharBytes];
      int length = TranscodeChar(Encoding::kShiftJis, sjis, UnitLength(sjis), encoding_, converted);
      if (length == 0) return 0;
      std::memset(unit, 0, kUnitSize);
      std::memcpy(unit, converted, static_cast<size_t>(length));
      if (reports != nullptr) {
        reports->length += TranscodeText(Encoding::kShiftJis, encoding_, sjisGroups.text,
                                         sjisGroups.length, reports->text + reports->length,
                                         sizeof reports->text - reports->length);
      }
    }
  }
  return made + ExchangeUser(unit, reports);
}

int16_t ExchangeRules::IsNotExchange(const char* unit) const {
  if (settings_.notExchange == nullptr || !IsWhole(unit)) return 0;
  if (encoding_ != Encoding::kShiftJis) {
    return ListFindChar(encoding_, settings_.notExchange, unit, UnitLength(unit)) >= 0 ? 1 : 0;
  }
  return Find(kNotExchangeLookup, settings_.notExchange, unit) != nullptr ? 1 : 0;
}

int ExchangeRules::ExchangeThrough(Lookup lookup, char* unit, const char* fromTable,
                                   const char* toTable, const char* tag,
                                   ReportGroups* reports) const {
  if (!StartsWithWholeCharacter(unit)) return 0;
  const char* found = Find(lookup, fromTable, unit);
  if (found == nullptr) return 0;
  return ExchangeFor(unit, toTable + (found - fromTable), tag, reports);
}

int ExchangeRules::ExchangeByTable(char* unit, const char* fromTable, const char* toTable,
                                   const char* tag, ReportGroups* reports) const {
  return ExchangeThrough(kScanned, unit, fromTable, toTable, tag, reports);
}

int ExchangeRules::ExchangeUser(char* unit, ReportGroups* reports) const {
  if (!UserExchangeOn() || !IsWhole(unit)) return 0;
  const char* from = settings_.userExFrom;
  if (encoding_ != Encoding::kShiftJis) {
    int index = ListFindChar(encoding_, from, unit, UnitLength(unit));
    if (index < 0) return 0;
    char* partner = ListNthChar(encoding_, const_cast<char*>(settings_.userExTo),
                                static_cast<uint16_t>(index));
    if (!IsWholeListChar(encoding_, partner)) return 0;
    PutPartner(unit, partner, ListCharBytes(encoding_, partner), kTagUser, reports);
    return 1;
  }
  const char* found = Find(kUserLookup, from, unit);
  if (found == nullptr) return 0;
  // The partner is the character of userExTo with the same index, counted
  // in characters: the two lists may mix one- and two-byte characters.
  uint16_t index = MbCharsInBytes(from, static_cast<uint16_t>(found - from));
  return ExchangeFor(unit, MbNthChar(settings_.userExTo, index), kTagUser, reports);
}

void ExchangeRules::ReportFrom(ReportGroups* reports, const char* unit, const char* tag) {
  if (reports == nullptr) return;
  AppendText(reports, tag);
  AppendText(reports, unit);
  reports->text[reports->length++] = '-';
  reports->text[reports->length++] = '>';
}

void ExchangeRules::ReportTo(ReportGroups* reports, const char* unit) {
  if (reports == nullptr) return;
  AppendText(reports, unit);
  reports->text[reports->length++] = ':';
}
