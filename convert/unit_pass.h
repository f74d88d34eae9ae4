// The conversion pass one unit at a time, as plainly as its rules read:
// the file's bytes through the text mode (base/textmode.h), each character
// of the text's encoding through the exchanges, each line feed written as
// the text mode writes it. The program converts with the engine; this pass
// is the reference that tests and the fuzzer hold the engine against, in
// every encoding and both line-end modes.
#ifndef JIKAEN_CONVERT_UNIT_PASS_H_
#define JIKAEN_CONVERT_UNIT_PASS_H_

#include <cstdint>
#include <string>

#include "base/textmode.h"
#include "convert/rules.h"

struct UnitPassResult {
  std::string output;   // the output file's bytes
  std::string reports;  // the report text, a line feed starting each line
  uint64_t line = 1;    // the line being read at the end
  // In UTF-8 text, the line of the first bytes that formed no character; 0
  // for none (and in the other encodings).
  uint64_t firstBrokenLine = 0;
};

// Converts the whole input file (its bytes as stored) by the rules, in the
// rules' encoding and with the line ends given; with message set, reports
// each change under a header naming outName, the report groups in the
// text's encoding.
UnitPassResult Convert(const ExchangeRules& rules, LineEnds lineEnds, const char* outName,
                       bool message, const std::string& file);

#endif  // JIKAEN_CONVERT_UNIT_PASS_H_
