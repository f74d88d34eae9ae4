#include "convert/rules.h"

#include <cstring>

#include "charset/charset.h"
#include "charset/mbchar.h"
#include "charset/transcode.h"
#include "charset/utf8.h"
#include "convert/extended_forms.h"
#include "convert/tables.h"
#include "convert/word_table.h"

const char kTagItaiji[] = "(I)";
const char kTagToQji[] = "(Q)";
const char kTagToNew[] = "(N)";
const char kTagUser[] = "(U)";
const char kTagToQjiUncertain[] = "(Q?)";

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
  while (length < kMaxUnitBytes && unit[length] != '\0') ++length;
  return length;
}

// The bytes of the character that a UTF-8 unit starts with when a whole
// variation selector follows it and ends the unit; 0 otherwise.
int BaseOfSequence(const char* unit, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(unit);
  int base = static_cast<int>(Utf8SequenceLength(p, static_cast<size_t>(length)));
  if (base == 0 || base == length) return 0;
  int selector = VariationSelectorAt(p + base, static_cast<size_t>(length - base));
  return selector > 0 && base + selector == length ? base : 0;
}

bool IsSelectorUnit(const char* unit, int length) {
  return VariationSelectorAt(reinterpret_cast<const unsigned char*>(unit),
                             static_cast<size_t>(length)) == length;
}

bool Same(const ContextUnit& a, const ContextUnit& b) {
  return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

bool SameAsUnit(const ContextUnit& a, const char* unit, int length) {
  return a.length == length && std::memcmp(a.bytes, unit, a.length) == 0;
}

// The character (UTF-8) in the encoding; false when it has none.
bool CharIn(Encoding encoding, const char* utf8, int length, ContextUnit& out) {
  int got = TranscodeChar(Encoding::kUtf8, utf8, length, encoding, out.bytes);
  out.length = static_cast<uint8_t>(got);
  return got > 0;
}

// The characters the words decide.
const char* const kDecidedCharacters[] = {"弁", "台", "欠", "両", "芸"};

// The two bytes of a Shift-JIS code.
void PutCode(uint16_t code, char* out) {
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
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
  extendedCount_ = 0;
  if (settings_.extended && (settings_.toQji || settings_.toNew)) BuildExtended();
  BuildWords();
  BuildUserWords();
  return indexed;
}

void ExchangeRules::BuildUserWords() {
  userWordCount_ = 0;
  longestUserWord_ = 0;
  userWordGrowth_ = 1;
  if (!settings_.words || settings_.userWords == nullptr || (!settings_.toQji && !settings_.toNew)) {
    return;
  }
  bool toOld = settings_.toQji != 0;
  for (const char* line = settings_.userWords; *line != '\0' && userWordCount_ < kMaxUserWords;) {
    const char* tab = std::strchr(line, '\t');
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    UserWord& w = userWords_[userWordCount_];
    int counts[2] = {0, 0};
    bool usable = tab != nullptr && tab < end;
    for (int side = 0; side < 2 && usable; ++side) {
      const char* p = side == 0 ? line : tab + 1;
      const char* stop = side == 0 ? tab : end;
      ContextUnit* units = (side == 0) == toOld ? w.from : w.to;
      while (p < stop && usable) {
        int length = ListCharBytes(encoding_, p);
        usable = counts[side] < kMaxUserWordChars && length > 0 && p + length <= stop;
        if (!usable) break;
        ContextUnit& unit = units[counts[side]++];
        std::memcpy(unit.bytes, p, static_cast<size_t>(length));
        unit.length = static_cast<uint8_t>(length);
        p += length;
      }
    }
    line = *end == '\n' ? end + 1 : end;
    if (!usable || counts[0] == 0 || counts[0] != counts[1]) continue;
    w.count = static_cast<uint8_t>(counts[0]);
    for (int i = 0; i < w.count; ++i) {
      size_t growth = (w.to[i].length + w.from[i].length - 1) / w.from[i].length;
      if (growth > userWordGrowth_) userWordGrowth_ = growth;
    }
    if (w.count > longestUserWord_) longestUserWord_ = w.count;
    ++userWordCount_;
  }
}

bool ExchangeRules::StartsUserWord(const char* unit, int length) const {
  for (int k = 0; k < userWordCount_; ++k) {
    if (SameAsUnit(userWords_[k].from[0], unit, length)) return true;
  }
  return false;
}

int ExchangeRules::MatchUserWord(const ContextUnit* units, int count) const {
  int best = -1;
  for (int k = 0; k < userWordCount_; ++k) {
    const UserWord& w = userWords_[k];
    if (w.count > count || (best >= 0 && w.count <= userWords_[best].count)) continue;
    bool match = true;
    for (int i = 0; i < w.count && match; ++i) match = Same(w.from[i], units[i]);
    if (match) best = k;
  }
  return best;
}

size_t ExchangeRules::WriteUserWord(int word, char* out, char* groups,
                                    size_t& groupsLength) const {
  const UserWord& w = userWords_[word];
  size_t length = 0;
  for (int i = 0; i < w.count; ++i) {
    std::memcpy(out + length, w.to[i].bytes, w.to[i].length);
    length += w.to[i].length;
    if (groups == nullptr || Same(w.from[i], w.to[i])) continue;
    std::memcpy(groups + groupsLength, kTagUser, 3);
    groupsLength += 3;
    std::memcpy(groups + groupsLength, w.from[i].bytes, w.from[i].length);
    groupsLength += w.from[i].length;
    groups[groupsLength++] = '-';
    groups[groupsLength++] = '>';
    std::memcpy(groups + groupsLength, w.to[i].bytes, w.to[i].length);
    groupsLength += w.to[i].length;
    groups[groupsLength++] = ':';
  }
  return length;
}

void ExchangeRules::BuildWords() {
  wordCount_ = 0;
  decidedCount_ = 0;
  if (!settings_.words || !settings_.toQji) return;
  for (const char* character : kDecidedCharacters) {
    Decided& d = decided_[decidedCount_];
    char sjis[kUnitSize] = {};
    if (!CharIn(encoding_, character, 3, d.character) ||
        TranscodeChar(Encoding::kUtf8, character, 3, Encoding::kShiftJis, sjis) != 2) {
      continue;
    }
    // The built-in forms: the partners of every place of the new-form table
    // that holds the character, the first of them the usual one.
    d.formCount = 0;
    const char* table = settings_.newKanjiTable;
    for (const char* found = MbFindString(table, sjis); found != nullptr;
         found = MbFindString(found + 2, sjis)) {
      ContextUnit& form = d.forms[d.formCount];
      int length = TranscodeChar(Encoding::kShiftJis, settings_.oldKanjiTable + (found - table), 2,
                                 encoding_, form.bytes);
      if (length == 0) continue;
      form.length = static_cast<uint8_t>(length);
      if (++d.formCount == 8) break;
    }
    if (d.formCount == 0) continue;
    d.usual = d.forms[0];
    d.several = d.formCount > 1;
    ++decidedCount_;
  }
  for (int k = 0; k < kWordTableCount && wordCount_ < kMaxWords; ++k) {
    const WordEntry& entry = kWordTable[k];
    Word& w = words_[wordCount_];
    const char* n = entry.newWord;
    const char* o = entry.oldWord;
    bool usable = true;
    int count = 0;
    w.keep = false;
    while (*n != '\0' && count < kMaxWordChars && usable) {
      int newLength = static_cast<int>(Utf8SequenceLength(reinterpret_cast<const unsigned char*>(n), 4));
      int oldLength = static_cast<int>(Utf8SequenceLength(reinterpret_cast<const unsigned char*>(o), 4));
      usable = CharIn(encoding_, n, newLength, w.newChars[count]);
      if (!CharIn(encoding_, o, oldLength, w.oldChars[count])) {
        if (count != entry.index) usable = false;
        w.oldChars[count] = w.newChars[count];
        w.keep = true;
      } else if (count == entry.index) {
        w.keep = false;
      }
      n += newLength;
      o += oldLength;
      ++count;
    }
    if (!usable || *n != '\0') continue;
    w.count = static_cast<uint8_t>(count);
    w.index = entry.index;
    w.mark = entry.mark != 0;
    w.form = w.oldChars[entry.index];
    int decided = -1;
    for (int i = 0; i < decidedCount_; ++i) {
      if (Same(decided_[i].character, w.newChars[entry.index])) decided = i;
    }
    if (decided < 0) continue;
    w.decided = static_cast<uint8_t>(decided);
    // The forms the words give, after the table's.
    Decided& d = decided_[decided];
    bool known = w.keep || Same(w.form, d.character);
    for (int i = 0; i < d.formCount && !known; ++i) known = Same(d.forms[i], w.form);
    if (!known && d.formCount < 8) d.forms[d.formCount++] = w.form;
    ++wordCount_;
  }
}

int ExchangeRules::DecidedIndex(const char* unit, int length) const {
  for (int i = 0; i < decidedCount_; ++i) {
    if (SameAsUnit(decided_[i].character, unit, length)) return i;
  }
  return -1;
}

bool ExchangeRules::DecidedByWords(const char* unit, int length) const {
  return decidedCount_ > 0 && DecidedIndex(unit, length) >= 0;
}

int ExchangeRules::ExchangeInContext(char* unit, const ContextUnit* before, int beforeCount,
                                     const ContextUnit* after, int afterCount,
                                     ReportGroups* reports) const {
  int length = UnitLength(unit);
  int decided = decidedCount_ > 0 ? DecidedIndex(unit, length) : -1;
  if (decided < 0 || IsNotExchange(unit)) return ExchangeAlone(unit, reports);
  const Decided& d = decided_[decided];
  // Every word that stands whole around the character votes; a form all
  // of them give decides it.
  bool covered = false;
  bool agree = true;
  bool mark = false;
  ContextUnit vote = d.usual;
  for (int k = 0; k < wordCount_; ++k) {
    const Word& w = words_[k];
    if (w.decided != decided) continue;
    bool covers = true;
    for (int i = 0; i < w.count && covers; ++i) {
      if (i == w.index) continue;
      int offset = i - w.index;
      const ContextUnit* t = nullptr;
      if (offset < 0 && beforeCount + offset >= 0) t = &before[beforeCount + offset];
      if (offset > 0 && offset <= afterCount) t = &after[offset - 1];
      covers = t != nullptr && (Same(*t, w.newChars[i]) || Same(*t, w.oldChars[i]));
    }
    if (!covers) continue;
    const ContextUnit& form = w.keep ? d.character : w.mark ? d.usual : w.form;
    if (covered && !Same(vote, form)) agree = false;
    vote = form;
    covered = true;
    mark = mark || w.mark || w.keep;
  }
  if (!covered) {
    mark = d.several;
    vote = d.usual;
  } else if (!agree) {
    mark = true;
    vote = d.usual;
  }
  int made = 0;
  if (mark || !SameAsUnit(vote, unit, length)) {
    ReportFrom(reports, unit, mark ? kTagToQjiUncertain : kTagToQji);
    std::memset(unit, 0, kUnitSize);
    std::memcpy(unit, vote.bytes, vote.length);
    if (reports != nullptr) {
      AppendText(reports, unit);
      for (int i = 0; i < d.formCount && mark; ++i) {
        if (Same(d.forms[i], vote)) continue;
        reports->text[reports->length++] = '/';
        std::memcpy(reports->text + reports->length, d.forms[i].bytes, d.forms[i].length);
        reports->length += d.forms[i].length;
      }
      reports->text[reports->length++] = ':';
    }
    made = 1;
  }
  return made + ExchangeUser(unit, reports);
}

bool ExchangeRules::HeldByTables(const char* character, int length) const {
  char sjis[kUnitSize] = {};
  if (encoding_ == Encoding::kShiftJis) {
    std::memcpy(sjis, character, static_cast<size_t>(length));
  } else if (TranscodeChar(encoding_, character, length, Encoding::kShiftJis, sjis) == 0) {
    return false;
  }
  const char* tables[] = {settings_.newKanjiTable, settings_.oldKanjiTable, settings_.itaijiTable,
                          settings_.seijiTable};
  for (const char* table : tables) {
    if (MbFindString(table, sjis) != nullptr) return true;
  }
  return false;
}

void ExchangeRules::BuildExtended() {
  bool toOld = settings_.toQji != 0;
  auto add = [this](const char* from, size_t fromLength, const char* to, size_t toLength) {
    if (extendedCount_ == kMaxExtendedPairs) return;
    ExtendedPair& pair = extended_[extendedCount_++];
    std::memcpy(pair.from, from, fromLength);
    pair.fromLength = static_cast<uint8_t>(fromLength);
    std::memcpy(pair.to, to, toLength);
    pair.toLength = static_cast<uint8_t>(toLength);
  };
  for (int k = 0; k < kExtendedFormCount; ++k) {
    const ExtendedForm& form = kExtendedForms[k];
    char newForm[kMaxUnitBytes];
    char oldForm[kMaxUnitBytes];
    if (encoding_ == Encoding::kUtf8) {
      size_t newLength = Utf8Encode(form.newForm, newForm);
      if (toOld) {
        // A character that a built-in table holds is left to the tables.
        if (HeldByTables(newForm, static_cast<int>(newLength))) continue;
        // An old form that is only a compatibility ideograph is written as
        // its variation sequence, which normalisation keeps.
        size_t oldLength = form.base != 0 ? Utf8Encode(form.base, oldForm)
                                          : Utf8Encode(form.oldForm, oldForm);
        if (form.base != 0) oldLength += Utf8Encode(form.selector, oldForm + oldLength);
        add(newForm, newLength, oldForm, oldLength);
        continue;
      }
      add(oldForm, Utf8Encode(form.oldForm, oldForm), newForm, newLength);
      if (form.base != 0) {
        size_t sequenceLength = Utf8Encode(form.base, oldForm);
        sequenceLength += Utf8Encode(form.selector, oldForm + sequenceLength);
        add(oldForm, sequenceLength, newForm, newLength);
      }
    } else if (encoding_ == Encoding::kShiftJis && form.sjisOld != 0) {
      PutCode(form.sjisNew, newForm);
      if (toOld) {
        if (HeldByTables(newForm, 2)) continue;
        PutCode(form.sjisOld, oldForm);  // the code of rows FA-FC is written
        add(newForm, 2, oldForm, 2);
        continue;
      }
      PutCode(form.sjisOld, oldForm);
      add(oldForm, 2, newForm, 2);
      PutCode(form.sjisOldEd, oldForm);
      add(oldForm, 2, newForm, 2);
    }
  }
}

int ExchangeRules::ExchangeExtended(char* unit, ReportGroups* reports) const {
  int length = UnitLength(unit);
  for (int k = 0; k < extendedCount_; ++k) {
    const ExtendedPair& pair = extended_[k];
    if (pair.fromLength == length && std::memcmp(pair.from, unit, pair.fromLength) == 0) {
      PutPartner(unit, pair.to, pair.toLength, settings_.toQji ? kTagToQji : kTagToNew, reports);
      return 1;
    }
  }
  return 0;
}

int ExchangeRules::ForEachSequence(int (*add)(void*, const char*, int), void* context) const {
  for (int k = 0; k < extendedCount_; ++k) {
    const ExtendedPair& pair = extended_[k];
    if (encoding_ == Encoding::kUtf8 && BaseOfSequence(pair.from, pair.fromLength) > 0 &&
        !add(context, pair.from, pair.fromLength)) {
      return 0;
    }
  }
  return 1;
}

const char* ExchangeRules::Find(Lookup lookup, const char* text, const char* unit) const {
  if (lookup != kScanned && indexes_[lookup].Indexed()) return indexes_[lookup].Find(unit);
  return MbFindString(text, unit);
}

size_t ExchangeRules::SourceBytes() const {
  size_t bytes = 0;
  for (int i = 0; i < sourceCount_; ++i) bytes += std::strlen(sources_[i]);
  for (int k = 0; k < extendedCount_; ++k) bytes += extended_[k].fromLength;
  for (int k = 0; k < userWordCount_; ++k) bytes += userWords_[k].from[0].length;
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
  for (int k = 0; k < extendedCount_; ++k) {
    const ExtendedPair& pair = extended_[k];
    bool sequence = encoding_ == Encoding::kUtf8 && BaseOfSequence(pair.from, pair.fromLength) > 0;
    if (!sequence && !add(context, pair.from, pair.fromLength)) return 0;
  }
  // The first characters of the user's words, and those the words decide.
  for (int k = 0; k < userWordCount_; ++k) {
    const ContextUnit& first = userWords_[k].from[0];
    if (!add(context, first.bytes, first.length)) return 0;
  }
  return 1;
}

bool ExchangeRules::IsWhole(const char* unit) const {
  if (encoding_ == Encoding::kShiftJis) return StartsWithWholeCharacter(unit);
  return IsWholeListChar(encoding_, unit) && ListCharBytes(encoding_, unit) == UnitLength(unit);
}

int ExchangeRules::Exchange(char* unit, ReportGroups* reports) const {
  return ExchangeInContext(unit, nullptr, 0, nullptr, 0, reports);
}

int ExchangeRules::ExchangeAlone(char* unit, ReportGroups* reports) const {
  if (encoding_ != Encoding::kShiftJis) return ExchangeConverted(unit, reports);
  int made = 0;
  if (IsTwoByteCharacter(unit) && !IsNonKanji(CodeOf(unit)) && !IsNotExchange(unit)) {
    made = ExchangeBuiltIn(unit, reports);
    if (made == 0 && extendedCount_ > 0) made = ExchangeExtended(unit, reports);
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
  if (JoinsSelectors()) {
    // A character and its selector: only the sequence of an old form
    // changes, unless the character is protected.
    int length = UnitLength(unit);
    int base = BaseOfSequence(unit, length);
    if (base > 0) {
      if (settings_.notExchange != nullptr &&
          ListFindChar(encoding_, settings_.notExchange, unit, base) >= 0) {
        return 0;
      }
      return ExchangeExtended(unit, reports);
    }
  }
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
  if (made == 0 && extendedCount_ > 0 && !IsNotExchange(unit)) {
    made = ExchangeExtended(unit, reports);
  }
  // A selector stands for no character of its own.
  if (JoinsSelectors() && IsSelectorUnit(unit, UnitLength(unit))) return made;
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
