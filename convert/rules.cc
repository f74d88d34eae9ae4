#include "convert/rules.h"

#include <cstring>

#include "convert/mbchar.h"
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

// Appends a unit (at most two bytes before its NUL) or a tag.
void AppendText(ReportGroups* reports, const char* text) {
  for (int i = 0; i < 3 && text[i] != '\0'; ++i) reports->text[reports->length++] = text[i];
}

// Replaces the unit by its partner and reports the change; a partner that
// is no whole character changes nothing. The buffer's second byte is
// cleared first, so a one-byte character leaves no trace of a two-byte one.
int ExchangeFor(char* unit, const char* partner, const char* tag, ReportGroups* reports) {
  if (!StartsWithWholeCharacter(partner)) return 0;
  ExchangeRules::ReportFrom(reports, unit, tag);
  unit[1] = '\0';
  unit[2] = '\0';
  MbCopyChars(unit, partner, 1);
  ExchangeRules::ReportTo(reports, unit);
  return 1;
}

}  // namespace

int ExchangeRules::Build(const RuleSettings& settings) {
  settings_ = settings;
  if (settings_.itaijiTable == nullptr) settings_.itaijiTable = ItaijiTable;
  if (settings_.seijiTable == nullptr) settings_.seijiTable = SeijiTable;
  if (settings_.newKanjiTable == nullptr) settings_.newKanjiTable = NewKanjiTable;
  if (settings_.oldKanjiTable == nullptr) settings_.oldKanjiTable = OldKanjiTable;
  sourceCount_ = 0;
  int indexed = 1;
  auto add = [this, &indexed](Lookup lookup, const char* text, bool isSource) {
    indexes_[lookup].Build(text);
    if (!indexes_[lookup].Indexed() && std::strlen(text) < 0xFFFF) indexed = 0;
    if (isSource) {
      sourceLookups_[sourceCount_] = lookup;
      sources_[sourceCount_++] = text;
    }
  };
  if (settings_.exItaiji) add(kItaijiLookup, settings_.itaijiTable, true);
  if (settings_.toQji) {
    add(kNewLookup, settings_.newKanjiTable, true);
  } else if (settings_.toNew) {
    add(kOldLookup, settings_.oldKanjiTable, true);
  }
  if (settings_.notExchange != nullptr) add(kNotExchangeLookup, settings_.notExchange, false);
  if (UserExchangeOn()) add(kUserLookup, settings_.userExFrom, true);
  return indexed;
}

const char* ExchangeRules::Find(Lookup lookup, const char* text, const char* unit) const {
  if (lookup != kScanned && indexes_[lookup].Indexed()) return indexes_[lookup].Find(unit);
  return MbFindString(text, unit);
}

bool ExchangeRules::MayExchange(const char* unit) const {
  if (!StartsWithWholeCharacter(unit)) return false;
  for (int i = 0; i < sourceCount_; ++i) {
    if (Find(sourceLookups_[i], sources_[i], unit) != nullptr) return true;
  }
  return false;
}

int ExchangeRules::Exchange(char* unit, ReportGroups* reports) const {
  int made = 0;
  if (IsTwoByteCharacter(unit) && !IsNonKanji(CodeOf(unit)) && !IsNotExchange(unit)) {
    // The second exchange sees what the first left, so a variant whose
    // standard character is an old form can become a new form.
    const RuleSettings& t = settings_;
    if (t.exItaiji) {
      made += ExchangeThrough(kItaijiLookup, unit, t.itaijiTable, t.seijiTable, kTagItaiji, reports);
    }
    if (t.toQji) {
      made += ExchangeThrough(kNewLookup, unit, t.newKanjiTable, t.oldKanjiTable, kTagToQji, reports);
    } else if (t.toNew) {
      made += ExchangeThrough(kOldLookup, unit, t.oldKanjiTable, t.newKanjiTable, kTagToNew, reports);
    }
  }
  return made + ExchangeUser(unit, reports);
}

int16_t ExchangeRules::IsNotExchange(const char* unit) const {
  if (settings_.notExchange == nullptr || !StartsWithWholeCharacter(unit)) return 0;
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
  if (!UserExchangeOn() || !StartsWithWholeCharacter(unit)) return 0;
  const char* from = settings_.userExFrom;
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
