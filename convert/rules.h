// The exchange rules of one run as a value: which exchanges are on, the
// built-in tables as they stand, the never-convert list and the user lists.
// Built once, after the settings, the command line and the JIS78
// adjustment; from then on it only answers what a character becomes and
// which report groups that makes. No I/O and no state between calls: every
// faster way of converting is built from Exchange, and the unit-by-unit
// pass calls it directly.
#ifndef JIKAEN_CONVERT_RULES_H_
#define JIKAEN_CONVERT_RULES_H_

#include <cstddef>
#include <cstdint>

#include "convert/exchange_index.h"

// The settings the rules are made of, as the run object holds them. The
// texts are not copied: they must stay unchanged, and alive, as long as
// the rules built from them.
struct RuleSettings {
  int16_t exItaiji = 0;  // variant characters to standard characters
  int16_t toQji = 0;     // new forms to old forms
  int16_t toNew = 0;     // old forms to new forms, only while toQji is 0
  int16_t exUser = 0;    // the user exchange, when both lists are set too
  const char* notExchange = nullptr;
  const char* userExFrom = nullptr;
  const char* userExTo = nullptr;
  // The tables: the four global ones as they stand when left nullptr.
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

// The most bytes that the report groups of one character take: three
// groups (the variant, the new or old form and the user exchange) of a tag,
// two characters of up to two bytes, "->" and ":".
constexpr size_t kMaxReportGroupsText = 3 * (3 + 2 + 2 + 2 + 1);

// The report groups one character makes, in the order the exchanges were
// made: per change its tag, the old character, "->", the new character and
// ":". No header: the caller knows the line.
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

  // Takes the settings and indexes every text that an exchange in force
  // looks up, the tables as they stand now. Returns 1, or 0 when memory for
  // the indexes is exhausted (the rules then scan the texts, with the same
  // answers).
  int Build(const RuleSettings& settings);

  // Every exchange in force on the unit (a NUL-terminated buffer of three
  // bytes holding one character, a lead byte alone or nothing): for a
  // kanji that is not protected the variant exchange and then new to old
  // or old to new, then for any whole character the user exchange. The
  // unit is rewritten with what it becomes; each change adds its group to
  // reports, when given. Returns the number of exchanges made, also of one
  // that gave back the very character it was given.
  int Exchange(char* unit, ReportGroups* reports) const;

  // Whether an exchange in force finds the unit in its source text: a
  // unit for which this is false is changed by none, and Exchange gives it
  // back as it is. A quick test for a caller that asks about every code.
  bool MayExchange(const char* unit) const;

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
  // and the unit is there with a partner.
  int ExchangeUser(char* unit, ReportGroups* reports) const;

  // The two halves of one report group: the tag, the old unit and "->";
  // then the new unit and ":". Each does nothing when reports is nullptr.
  static void ReportFrom(ReportGroups* reports, const char* unit, const char* tag);
  static void ReportTo(ReportGroups* reports, const char* unit);

  const RuleSettings& Settings() const { return settings_; }

  // The source texts of the exchanges in force: the characters found in
  // none of them are taken by no exchange. Sets count; at most 3.
  const char* const* SourceTexts(int& count) const {
    count = sourceCount_;
    return sources_;
  }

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

  RuleSettings settings_;
  ExchangeIndex indexes_[kLookups];
  const char* sources_[3] = {};
  Lookup sourceLookups_[3] = {};
  int sourceCount_ = 0;
};

#endif  // JIKAEN_CONVERT_RULES_H_
