// The exchange rules of one run as a value: which exchanges are on, the
// built-in tables as they stand, the never-convert list and the user lists,
// for text in one encoding. Built once, after the settings, the command
// line and the JIS78 adjustment, with the lists already in the text's
// encoding; from then on it only answers what a character of the text
// becomes and which report groups that makes. No I/O and no state between
// calls: every faster way of converting is built from Exchange, and the
// unit-by-unit pass calls it directly.
//
// The built-in tables are code page 932: a character of EUC-JP or UTF-8
// text is looked up in them by its Shift-JIS form and its partner written
// back in the text's encoding. The lists are compared character for
// character in the text's own encoding.
//
// The extended forms (convert/extended_forms.h) come after the built-in
// tables, for the characters that no built-in table holds: in UTF-8 text
// every old form of the list, in Shift-JIS text those of code page 932's
// extension rows, in EUC-JP text none. With them on in UTF-8 text a
// character followed by a variation selector is one unit, which only the
// standardized sequence of an old form changes (old to new); every other
// such unit stays as it is, and a selector is never exchanged.
//
// With the words on, in new-to-old conversion, the old form of 弁 台 欠 両
// 芸 is decided by the built-in words (convert/word_table.h) that stand in
// the text around it, within its run of characters: the units before and
// after it up to a line end or anything that is no whole character.
#ifndef JIKAEN_CONVERT_RULES_H_
#define JIKAEN_CONVERT_RULES_H_

#include <cstddef>
#include <cstdint>

#include "charset/encoding.h"
#include "convert/exchange_index.h"

// The settings the rules are made of, as the run holds them. The lists are
// texts in the encoding of the text to convert (nullptr for none); none of
// the texts is copied: they must stay unchanged, and alive, as long as the
// rules built from them.
struct RuleSettings {
  int16_t exItaiji = 0;  // variant characters to standard characters
  int16_t toQji = 0;     // new forms to old forms
  int16_t toNew = 0;     // old forms to new forms, only while toQji is 0
  int16_t exUser = 0;    // the user exchange, when both lists are set too
  int16_t extended = 0;  // the extended forms beside the built-in tables
  int16_t words = 0;     // the old form by the word (new to old)
  // With words: the user's words, lines of a new word, a TAB, its old word
  // and a line feed, both words of the same number of characters (at most
  // kMaxUserWordChars) in the text's encoding; nullptr for none.
  const char* userWords = nullptr;
  const char* notExchange = nullptr;
  const char* userExFrom = nullptr;
  const char* userExTo = nullptr;
  // The tables: when left nullptr, the four global ones as they stand, or
  // for UTF-8 text the tables as built in (its code points have no order of
  // the 1978 edition of the JIS set).
  const char* itaijiTable = nullptr;
  const char* seijiTable = nullptr;
  const char* newKanjiTable = nullptr;
  const char* oldKanjiTable = nullptr;
};

// Tags that open a report group, one per exchange.
extern const char kTagItaiji[];  // "(I)"
extern const char kTagToQji[];   // "(Q)"
extern const char kTagToNew[];   // "(N)"
extern const char kTagUser[];    // "(U)"
extern const char kTagToQjiUncertain[];  // "(Q?)": a form the words left uncertain

// A unit: the buffer that holds the character being exchanged and a NUL
// after it, so that every exchange reads it and writes its replacement
// back. In Shift-JIS it holds one character, a lead byte alone or nothing
// (the empty unit of a NUL byte), and its byte after the character's is NUL
// at all times. In UTF-8 it may hold a character and the variation selector
// after it, and an old form may become such a pair.
constexpr int kMaxUnitBytes = 2 * kMaxCharBytes;
constexpr size_t kUnitSize = kMaxUnitBytes + 1;

// The most bytes that the report groups of one unit take: three groups
// (the variant, the new or old form and the user exchange) of a tag, two
// units, "->" and ":".
// A group of an uncertain form also names the other forms, after slashes.
constexpr size_t kMaxReportGroupsText =
    3 * (4 + 2 * kMaxUnitBytes + 2 + 1) + 8 * (kMaxCharBytes + 1);

// A unit of the text around the one being exchanged, for the words.
struct ContextUnit {
  char bytes[kMaxUnitBytes];
  uint8_t length;
};

// The most units before or after a character that a word can cover.
constexpr int kWordReach = 4;

// The most characters of a word of the user's (as many as the file of
// words takes, settings/userwords.h), and the most units that wait for
// those after them.
constexpr int kMaxUserWordChars = 8;
constexpr int kMaxWaiting = kMaxUserWordChars + 2;

// The most bytes of the report groups of a word of the user's.
constexpr size_t kMaxUserWordGroups = kMaxUserWordChars * (3 + 2 * kMaxCharBytes + 3);

// The report groups one character makes, in the order the exchanges were
// made: per change its tag, the old character, "->", the new character and
// ":", the characters in the text's encoding. No header: the caller knows
// the line.
struct ReportGroups {
  char text[kMaxReportGroupsText];
  size_t length = 0;
};

class ExchangeRules {
 public:
  // Rules with every exchange off: Build must run before any use.
  ExchangeRules() = default;
  ExchangeRules(const ExchangeRules&) = delete;
  ExchangeRules& operator=(const ExchangeRules&) = delete;

  // Takes the settings for text in the encoding and indexes every text
  // that an exchange in force looks up, the tables as they stand now.
  // Returns 1, or 0 when memory for the indexes is exhausted (the rules then
  // scan the texts, with the same answers).
  int Build(const RuleSettings& settings, Encoding encoding = Encoding::kShiftJis);

  // Every exchange in force on the unit (kUnitSize bytes holding one
  // character of the text's encoding and a NUL; in Shift-JIS possibly a
  // lead byte alone or nothing): for a kanji that is not protected the
  // variant exchange and then new to old or old to new, then for any whole
  // character the user exchange. The unit is rewritten with what it
  // becomes; each change adds its group to reports, when given. Returns the
  // number of exchanges made, also of one that gave back the very character
  // it was given. A kanji whose new form the text's encoding cannot hold is
  // left as it is, unreported; so is a three-byte character of EUC-JP.
  int Exchange(char* unit, ReportGroups* reports) const;

  // Exchange with the units of the text around the unit: the `beforeCount`
  // units before it (the nearest last) and the `afterCount` after it (the
  // nearest first), within its run of characters, as many as there are up
  // to kWordReach each. Only a unit that DecidedByWords tells of needs them.
  int ExchangeInContext(char* unit, const ContextUnit* before, int beforeCount,
                        const ContextUnit* after, int afterCount, ReportGroups* reports) const;

  // Whether what the unit (length bytes) becomes depends on the units
  // around it.
  bool DecidedByWords(const char* unit, int length) const;

  // Whether any unit is decided by the words.
  bool DecidesByWords() const { return decidedCount_ > 0 || userWordCount_ > 0; }

  // Whether a word of the user's starts with the unit.
  bool StartsUserWord(const char* unit, int length) const;
  // The longest word of the user's that the units (count of them, from the
  // one it would start at) hold at their start: its index, or -1. A word
  // longer than count is not looked for.
  int MatchUserWord(const ContextUnit* units, int count) const;
  // The characters of that word (count), and what it is written as: its
  // bytes stored at out (room for kMaxUserWordChars * kMaxCharBytes),
  // their length returned; one "(U)" group per character it changes added
  // to groups (room for kMaxUserWordGroups), when given.
  int UserWordLength(int word) const { return userWords_[word].count; }
  size_t WriteUserWord(int word, char* out, char* groups, size_t& groupsLength) const;
  // The most characters of a word of the user's (0 for none).
  int LongestUserWord() const { return longestUserWord_; }
  // The most bytes a character of one of the user's words becomes, per
  // byte of it.
  size_t UserWordGrowth() const { return userWordGrowth_; }

  // Calls add(context, character, length) once or more for every character
  // of the text's encoding that an exchange in force may change: the
  // characters of the source texts of the exchanges, the tables' in the
  // text's encoding, and the first characters of the user's words. Every
  // other character is given back by Exchange as it is. Returns 1, or 0 as soon as add returns 0.
  int ForEachCandidate(int (*add)(void* context, const char* character, int length),
                       void* context) const;

  // Whether a character and the variation selector after it form one unit
  // (the extended forms in UTF-8 text).
  bool JoinsSelectors() const { return settings_.extended != 0 && encoding_ == Encoding::kUtf8; }

  // Calls add(context, unit, length) once for every unit of a character and
  // a variation selector that an exchange in force may change; every other
  // such unit Exchange gives back as it is. Returns 1, or 0 as soon as add
  // returns 0.
  int ForEachSequence(int (*add)(void* context, const char* unit, int length),
                      void* context) const;

  // 1 when notExchange is set and holds the unit as a character, else 0.
  int16_t IsNotExchange(const char* unit) const;

  // Replaces a whole-character unit by the partner in toTable of its first
  // occurrence in fromTable (found on character boundaries, at the same
  // byte offset), adding the group with the tag to reports when given.
  // Returns 1 for a change, 0 when fromTable does not hold the unit.
  int ExchangeByTable(char* unit, const char* fromTable, const char* toTable, const char* tag,
                      ReportGroups* reports) const;

  // The user exchange: replaces a whole-character unit found in userExFrom
  // by the character with the same index in userExTo, with the tag "(U)".
  // Returns 1 for a change; 0 unless exUser is set, both lists are present
  // and the unit is there with a whole character as its partner.
  int ExchangeUser(char* unit, ReportGroups* reports) const;

  // The two halves of one report group: the tag, the old unit and "->";
  // then the new unit and ":". Each does nothing when reports is nullptr.
  static void ReportFrom(ReportGroups* reports, const char* unit, const char* tag);
  static void ReportTo(ReportGroups* reports, const char* unit);

  const RuleSettings& Settings() const { return settings_; }
  Encoding TextEncoding() const { return encoding_; }

  // The bytes of all the source texts of the exchanges in force: no more
  // characters than these can change.
  size_t SourceBytes() const;

 private:
  // The text an exchange looks a unit up in, through its index when there
  // is one; kScanned for a text of no exchange in force, which is scanned.
  enum Lookup {
    kItaijiLookup,
    kNewLookup,
    kOldLookup,
    kNotExchangeLookup,
    kUserLookup,
    kLookups,
    kScanned = kLookups
  };
  const char* Find(Lookup lookup, const char* text, const char* unit) const;
  int ExchangeThrough(Lookup lookup, char* unit, const char* fromTable, const char* toTable,
                      const char* tag, ReportGroups* reports) const;
  bool UserExchangeOn() const {
    return settings_.exUser && settings_.userExFrom != nullptr && settings_.userExTo != nullptr;
  }
  // Exchange of a unit that no words decide.
  int ExchangeAlone(char* unit, ReportGroups* reports) const;
  // The built-in exchanges on a Shift-JIS unit.
  int ExchangeBuiltIn(char* unit, ReportGroups* reports) const;
  // The extended forms on a unit of the text's encoding: 1 for a change.
  int ExchangeExtended(char* unit, ReportGroups* reports) const;
  void BuildExtended();
  void BuildWords();
  void BuildUserWords();
  // The decided character the unit is, or -1.
  int DecidedIndex(const char* unit, int length) const;
  // Whether a character of the text's encoding is in one of the built-in
  // tables as they stand.
  bool HeldByTables(const char* character, int length) const;
  // Exchange for a unit of EUC-JP or UTF-8 text.
  int ExchangeConverted(char* unit, ReportGroups* reports) const;
  // Whether the unit is a whole character of the text's encoding.
  bool IsWhole(const char* unit) const;

  RuleSettings settings_;
  Encoding encoding_ = Encoding::kShiftJis;
  ExchangeIndex indexes_[kLookups];
  // The source texts of the exchanges in force, and whether each is a
  // table (code page 932) or a list (the text's encoding).
  const char* sources_[3] = {};
  bool sourceIsTable_[3] = {};
  int sourceCount_ = 0;
  // The extended forms in force in the text's encoding: each unit `from`
  // becomes `to`.
  struct ExtendedPair {
    char from[kMaxUnitBytes];
    char to[kMaxUnitBytes];
    uint8_t fromLength;
    uint8_t toLength;
  };
  static constexpr int kMaxExtendedPairs = 256;
  ExtendedPair extended_[kMaxExtendedPairs];
  int extendedCount_ = 0;
  // The words in the text's encoding, and the characters they decide.
  static constexpr int kMaxWordChars = kWordReach + 1;
  struct Word {
    ContextUnit newChars[kMaxWordChars];
    ContextUnit oldChars[kMaxWordChars];
    ContextUnit form;  // what the decided character becomes
    uint8_t count;
    uint8_t index;
    uint8_t decided;  // index in decided_
    bool mark;        // the usual form, uncertain
    bool keep;        // the encoding lacks the form: the character stays, uncertain
  };
  struct Decided {
    ContextUnit character;
    ContextUnit usual;  // the built-in table's form
    bool several;       // the built-in table gives several forms
    ContextUnit forms[8];  // every old form: the table's, then the words'
    int formCount;
  };
  static constexpr int kMaxWords = 160;
  static constexpr int kMaxDecided = 5;
  Word words_[kMaxWords];
  int wordCount_ = 0;
  Decided decided_[kMaxDecided];
  int decidedCount_ = 0;
  struct UserWord {
    ContextUnit from[kMaxUserWordChars];
    ContextUnit to[kMaxUserWordChars];
    uint8_t count;
  };
  static constexpr int kMaxUserWords = 256;
  UserWord userWords_[kMaxUserWords];
  int userWordCount_ = 0;
  int longestUserWord_ = 0;
  size_t userWordGrowth_ = 1;
};

#endif  // JIKAEN_CONVERT_RULES_H_
