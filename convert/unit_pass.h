// The conversion pass one unit at a time, as plainly as its rules read:
// the file's bytes through the text-mode read rules (every CR dropped, the
// first Ctrl-Z ends the text), each unit through the exchanges, every line
// feed written as CR LF. The program converts with the engine; this pass is
// the reference that tests and the fuzzer hold the engine against.
#ifndef JIKAEN_CONVERT_UNIT_PASS_H_
#define JIKAEN_CONVERT_UNIT_PASS_H_

#include <cstdint>
#include <string>

#include "convert/rules.h"

struct UnitPassResult {
  std::string output;   // the output file's bytes
  std::string reports;  // the report text, a line feed ending each line
  uint64_t line = 1;    // the line being read at the end
};

// Converts the whole input file (its bytes as stored) by the rules; with
// message set, reports each change under a header naming outName.
UnitPassResult Convert(const ExchangeRules& rules, const char* outName, bool message,
                       const std::string& file);

#endif  // JIKAEN_CONVERT_UNIT_PASS_H_
