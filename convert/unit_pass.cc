#include "convert/unit_pass.h"

#include "convert/mbchar.h"

namespace {

// The input as the text-mode read rules deliver it.
class TextModeInput {
 public:
  explicit TextModeInput(const std::string& file) : file_(file) {}

  // Takes the next byte into c; false at the end of the text.
  bool Get(unsigned char& c) {
    while (pos_ < file_.size() && file_[pos_] == '\r') ++pos_;
    if (pos_ == file_.size() || file_[pos_] == '\x1a') return false;
    c = static_cast<unsigned char>(file_[pos_++]);
    return true;
  }

 private:
  const std::string& file_;
  size_t pos_ = 0;
};

// Appends a text as the file takes it: a line feed as CR LF.
void Put(std::string& output, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n') output += '\r';
    output += *text;
  }
}

}  // namespace

UnitPassResult Convert(const ExchangeRules& rules, const char* outName, bool message,
                       const std::string& file) {
  UnitPassResult result;
  TextModeInput input(file);
  uint64_t shownLine = 0;
  unsigned char c;
  while (input.Get(c)) {
    if (c == '\n') {
      Put(result.output, "\n");
      ++result.line;
      continue;
    }
    char unit[3] = {static_cast<char>(c), '\0', '\0'};
    if (IsLeadByte(c)) {
      unsigned char second;
      if (!input.Get(second)) {
        Put(result.output, unit);
        break;
      }
      // A lead byte before a line feed or a NUL stands alone; the line feed
      // is then written and counted like any other.
      if (second == '\n' || second == 0) {
        Put(result.output, unit);
        if (second == '\n') {
          Put(result.output, "\n");
          ++result.line;
        }
        continue;
      }
      unit[1] = static_cast<char>(second);
    }
    ReportGroups groups;
    if (rules.Exchange(unit, message ? &groups : nullptr) != 0 && message) {
      if (result.line != shownLine) {
        result.reports += "\n";
        result.reports += outName;
        result.reports += " (" + std::to_string(result.line) + ") :";
        shownLine = result.line;
      }
      result.reports.append(groups.text, groups.length);
    }
    Put(result.output, unit);  // a NUL of the input gives the empty unit
  }
  return result;
}
