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

// A unit: the buffer that holds the character being exchanged and a NUL
// after it, so that every exchange reads it and writes its replacement
// back. In Shift-JIS it holds one character, a lead byte alone or nothing
// (the empty unit of a NUL byte), and its byte after the character's is NUL
// at all times.
constexpr size_t kUnitSize = kMaxCharBytes + 1;

// The most bytes that the report groups of one character take: three
// groups (the variant, the new or old form and the user exchange) of a tag,
// two characters, "->" and ":".
constexpr size_t kMaxReportGroupsText = 3 * (3 + 2 * kMaxCharBytes + 2 + 1);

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

  // Calls add(context, character, length) once or more for every character
  // of the text's encoding that an exchange in force may change: the
  // characters of the source texts of the exchanges, the tables' in the
  // text's encoding. Every other character is given back by Exchange as it
  // is. Returns 1, or 0 as soon as add returns 0.
  int ForEachCandidate(int (*add)(void* context, const char* character, int length),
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
  // The built-in exchanges on a Shift-JIS unit.
  int ExchangeBuiltIn(char* unit, ReportGroups* reports) const;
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
};

#endif  // JIKAEN_CONVERT_RULES_H_
