#include "run/engine_cache.h"

Engine* EngineCache::For(const RuleSettings& settings, Encoding text, LineEnds lineEnds,
                         const ReportForm& form) {
  for (int k = 0; k < count_; ++k) {
    const Form& f = forms_[k];
    if (f.text == text && f.lineEnds == lineEnds && f.shownIn == form.shownIn &&
        f.reports == form.reports) {
      return engines_[k].RenameOutput(form.outName) ? &engines_[k] : nullptr;
    }
  }
  if (count_ == kForms || !Build(engines_[count_], settings, text, lineEnds, form)) return nullptr;
  forms_[count_] = {text, lineEnds, form.shownIn, form.reports};
  return &engines_[count_++];
}

int EngineCache::Build(Engine& engine, const RuleSettings& settings, Encoding text,
                       LineEnds lineEnds, const ReportForm& form) {
  // Rules whose indexes could not be made scan the texts instead.
  ExchangeRules rules;
  rules.Build(settings, text);
  return engine.Build(rules, lineEnds, form);
}
