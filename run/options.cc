#include "run/options.h"

Options::~Options() {
  delete[] notExchange;
  delete[] userExFrom;
  delete[] userExTo;
  delete[] wordsFile;
  delete[] userWords;
  delete[] progDir;
  delete[] inName;
  delete[] outName;
  for (int i = 0; i < fileNameCount; ++i) delete[] fileNames[i];
  delete[] fileNames;
}

RuleSettings Options::Rules(Encoding text) const {
  RuleSettings rules;
  rules.exItaiji = exItaiji;
  rules.toQji = toQji;
  rules.toNew = toNew;
  rules.exUser = exUser;
  rules.notExchange = notExchange;
  rules.userExFrom = userExFrom;
  rules.userExTo = userExTo;
  rules.extended = extended.value_or(text == Encoding::kUtf8) ? 1 : 0;
  rules.words = words;
  rules.userWords = userWords;
  return rules;
}

LineEnds LineEndsFor(const Options& options, Encoding text) {
  if (options.lineEnds) return *options.lineEnds;
  return text == Encoding::kShiftJis ? LineEnds::kDos : LineEnds::kKeep;
}
