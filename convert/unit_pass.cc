#include "convert/unit_pass.h"

#include <type_traits>
#include <vector>

#include "charset/charset.h"
#include "charset/utf8.h"

namespace {

// The input as the text mode reads it: the bytes that are not there are
// passed over, and the text ends at the first byte that ends it.
class TextInput {
 public:
  TextInput(const std::string& file, const TextMode& mode) : file_(file), mode_(mode) {}

  // The next byte into c, not taken; false at the end of the text.
  bool Peek(unsigned char& c) {
    while (pos_ < file_.size() && mode_.Role(Byte()) == kAbsentByte) ++pos_;
    if (pos_ == file_.size() || mode_.Role(Byte()) == kEndByte) return false;
    c = Byte();
    return true;
  }

  void Take() { ++pos_; }

  // Where the input stands, to come back to.
  size_t Where() const { return pos_; }
  void Back(size_t where) { pos_ = where; }

 private:
  unsigned char Byte() const { return static_cast<unsigned char>(file_[pos_]); }

  const std::string& file_;
  const TextMode& mode_;
  size_t pos_ = 0;
};

// Appends a text as the file takes it: each line feed as the mode writes it.
void Put(std::string& output, const TextMode& mode, const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      output.append(mode.LineFeedText(), mode.LineFeedLength());
    } else {
      output += c;
    }
  }
}

// The whole character that comes next, taken, into unit (added to what it
// holds); false, with nothing taken, when the bytes there form none.
template <class Shape>
bool TakeCharacter(TextInput& input, const TextMode& mode, std::string& unit) {
  size_t where = input.Where();
  unsigned char c;
  if (!input.Peek(c) || mode.Role(c) != kTextByte || c == 0) return false;
  input.Take();
  std::string character(1, static_cast<char>(c));
  int need = Shape::Length(c);
  unsigned char next;
  while (static_cast<int>(character.size()) < need && input.Peek(next) &&
         !mode.BreaksCharacter(next) &&
         Shape::Continues(reinterpret_cast<const unsigned char*>(character.data()),
                          static_cast<int>(character.size()), next)) {
    character += static_cast<char>(next);
    input.Take();
  }
  if (static_cast<int>(character.size()) < need || (need == 1 && Shape::Stray(c))) {
    input.Back(where);
    return false;
  }
  unit += character;
  return true;
}

// A variation selector right after the character of the unit joins it,
// taken.
template <class Shape>
void JoinSelector(TextInput& input, const TextMode& mode, std::string& unit) {
  size_t where = input.Where();
  std::string selector;
  if (TakeCharacter<Shape>(input, mode, selector) &&
      VariationSelectorAt(reinterpret_cast<const unsigned char*>(selector.data()),
                          selector.size()) == static_cast<int>(selector.size())) {
    unit += selector;
  } else {
    input.Back(where);
  }
}

// The unit that comes next, taken: a whole character and, where selectors
// join, the selector after it; false, with nothing taken, when the bytes
// there form no character.
template <class Shape>
bool TakeUnit(TextInput& input, const TextMode& mode, bool joins, std::string& unit) {
  if (!TakeCharacter<Shape>(input, mode, unit)) return false;
  if (joins) JoinSelector<Shape>(input, mode, unit);
  return true;
}

ContextUnit ContextOf(const std::string& unit) {
  ContextUnit context = {};
  unit.copy(context.bytes, sizeof context.bytes);
  context.length = static_cast<uint8_t>(unit.size());
  return context;
}

template <class Shape>
UnitPassResult ConvertIn(const ExchangeRules& rules, const TextMode& mode, const char* outName,
                         bool message, const std::string& file) {
  UnitPassResult result;
  TextInput input(file, mode);
  uint64_t shownLine = 0;
  auto broken = [&result] {
    constexpr bool kNotesBroken = std::is_same<Shape, Utf8Shape>::value;
    if (kNotesBroken && result.firstBrokenLine == 0) result.firstBrokenLine = result.line;
  };
  // The units of the run of characters before the one being exchanged,
  // for the words; a line end or anything that is no character ends it.
  std::vector<ContextUnit> before;
  unsigned char c;
  while (input.Peek(c)) {
    input.Take();
    ByteRole role = mode.Role(c);
    if (role != kTextByte || c == 0) before.clear();
    if (role == kLineFeedByte) {
      Put(result.output, mode, "\n");
      ++result.line;
      continue;
    }
    if (role == kEmptyByte) continue;
    // The character that the byte starts takes the bytes after it that can
    // continue it; the first bytes of one that is cut short stand alone, and
    // the byte after them is taken as it would be anywhere.
    std::string unit(1, static_cast<char>(c));
    int need = Shape::Length(c);
    unsigned char next;
    while (static_cast<int>(unit.size()) < need && input.Peek(next) && !mode.BreaksCharacter(next) &&
           Shape::Continues(reinterpret_cast<const unsigned char*>(unit.data()),
                            static_cast<int>(unit.size()), next)) {
      unit += static_cast<char>(next);
      input.Take();
    }
    if (static_cast<int>(unit.size()) < need || (need == 1 && Shape::Stray(c))) before.clear();
    if (static_cast<int>(unit.size()) < need) {
      broken();
      result.output += unit;
      continue;
    }
    if (need == 1 && Shape::Stray(c)) broken();
    if (c == 0) {  // a NUL kept as a byte of the text, which no exchange takes
      result.output += unit;
      continue;
    }
    bool whole = !(need == 1 && Shape::Stray(c));
    if (rules.JoinsSelectors() && whole) JoinSelector<Shape>(input, mode, unit);
    char buffer[kUnitSize] = {};
    unit.copy(buffer, unit.size());
    auto report = [&](const char* text, size_t length) {
      if (result.line != shownLine) {
        result.reports += "\n";
        result.reports += outName;
        result.reports += " (" + std::to_string(result.line) + ") :";
        shownLine = result.line;
      }
      result.reports.append(text, length);
    };
    // A word of the user's that starts here, the longest, is written whole.
    if (whole && rules.StartsUserWord(buffer, static_cast<int>(unit.size()))) {
      size_t where = input.Where();
      std::vector<ContextUnit> units = {ContextOf(unit)};
      std::vector<size_t> ends;
      std::string next;
      while (static_cast<int>(units.size()) < rules.LongestUserWord() &&
             TakeUnit<Shape>(input, mode, rules.JoinsSelectors(), next)) {
        units.push_back(ContextOf(next));
        ends.push_back(input.Where());
        next.clear();
      }
      int word = rules.MatchUserWord(units.data(), static_cast<int>(units.size()));
      if (word >= 0) {
        int count = rules.UserWordLength(word);
        input.Back(count > 1 ? ends[static_cast<size_t>(count - 2)] : where);
        char written[kMaxUserWordChars * kMaxCharBytes];
        char groups[kMaxUserWordGroups];
        size_t groupsLength = 0;
        size_t length = rules.WriteUserWord(word, written, groups, groupsLength);
        if (message && groupsLength > 0) report(groups, groupsLength);
        Put(result.output, mode, std::string(written, length));
        before.insert(before.end(), units.begin(), units.begin() + count);
        continue;
      }
      input.Back(where);
    }
    // The units after it, when words decide it: looked at, not taken.
    std::vector<ContextUnit> after;
    if (rules.DecidedByWords(buffer, static_cast<int>(unit.size()))) {
      size_t where = input.Where();
      std::string next;
      while (static_cast<int>(after.size()) < kWordReach &&
             TakeUnit<Shape>(input, mode, rules.JoinsSelectors(), next)) {
        after.push_back(ContextOf(next));
        next.clear();
      }
      input.Back(where);
    }
    size_t firstBefore = before.size() > kWordReach ? before.size() - kWordReach : 0;
    ReportGroups groups;
    int made = rules.ExchangeInContext(buffer, before.data() + firstBefore,
                                       static_cast<int>(before.size() - firstBefore),
                                       after.data(), static_cast<int>(after.size()),
                                       message ? &groups : nullptr);
    if (need == 1 && Shape::Stray(c)) {
      before.clear();
    } else {
      before.push_back(ContextOf(unit));
    }
    if (made != 0 && message) report(groups.text, groups.length);
    Put(result.output, mode, buffer);  // a NUL unit gives nothing
  }
  return result;
}

}  // namespace

UnitPassResult Convert(const ExchangeRules& rules, LineEnds lineEnds, const char* outName,
                       bool message, const std::string& file) {
  const TextMode& mode = TextMode::Of(lineEnds);
  switch (rules.TextEncoding()) {
    case Encoding::kShiftJis:
      return ConvertIn<ShiftJisShape>(rules, mode, outName, message, file);
    case Encoding::kEucJp:
      return ConvertIn<EucJpShape>(rules, mode, outName, message, file);
    case Encoding::kUtf8:
      break;
  }
  return ConvertIn<Utf8Shape>(rules, mode, outName, message, file);
}
