// The engines of the runs of one command: a run of many files (in place)
// builds the rules and the engine once for each form of text it meets
// (encoding, line ends, reports and the console that shows them) and has
// every later file of that form take the same engine, under its own name.
#ifndef JIKAEN_RUN_ENGINE_CACHE_H_
#define JIKAEN_RUN_ENGINE_CACHE_H_

#include "base/textmode.h"
#include "charset/encoding.h"
#include "convert/engine.h"
#include "convert/rules.h"

class EngineCache {
 public:
  EngineCache() = default;
  ~EngineCache();
  EngineCache(const EngineCache&) = delete;
  EngineCache& operator=(const EngineCache&) = delete;

  // The engine for text in `text` with the line ends given and the report
  // form, its headers naming form.outName: the one built for that form
  // before, or one built now from the rule settings (in the text's
  // encoding; the same for every call of that encoding). The rules and
  // copies of the settings' texts are kept with the engine, which consults
  // them while it converts (the words, the user exchange), so the settings
  // need only be valid during the call. nullptr when memory is exhausted.
  // REQUIRES: form.outName outlives the use of the engine; no more than
  // kForms forms in one command.
  Engine* For(const RuleSettings& settings, Encoding text, LineEnds lineEnds,
              const ReportForm& form);

  // Builds the rules from the settings for the text into `rules` and the
  // engine over them into `engine`; returns 1, or 0 when memory is
  // exhausted. REQUIRES: rules and the settings' texts outlive the engine.
  static int Build(Engine& engine, ExchangeRules& rules, const RuleSettings& settings,
                   Encoding text, LineEnds lineEnds, const ReportForm& form);

  // Three encodings, two line-end modes, two consoles of the reports.
  static constexpr int kForms = 12;

 private:
  struct Form {
    Encoding text;
    LineEnds lineEnds;
    Encoding shownIn;
    bool reports;
  };
  // An engine, the rules it converts by and the texts of their settings
  // (heap copies, nullptr for none).
  struct Built {
    ~Built();
    ExchangeRules rules;
    Engine engine;
    char* texts[4] = {};
  };
  Form forms_[kForms] = {};
  Built* built_[kForms] = {};
  int count_ = 0;
};

#endif  // JIKAEN_RUN_ENGINE_CACHE_H_
