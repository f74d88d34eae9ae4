#include "run/engine_cache.h"

#include <new>

#include "base/strutil.h"

namespace {

// A heap copy of text into `copy`; returns 0 when memory is exhausted.
int CopyText(const char* text, char*& copy) {
  if (text == nullptr) return 1;
  copy = StrDup(text);
  return copy != nullptr ? 1 : 0;
}

}  // namespace

EngineCache::Built::~Built() {
  for (char* text : texts) delete[] text;
}

EngineCache::~EngineCache() {
  for (int k = 0; k < count_; ++k) delete built_[k];
}

Engine* EngineCache::For(const RuleSettings& settings, Encoding text, LineEnds lineEnds,
                         const ReportForm& form) {
  for (int k = 0; k < count_; ++k) {
    const Form& f = forms_[k];
    if (f.text == text && f.lineEnds == lineEnds && f.shownIn == form.shownIn &&
        f.reports == form.reports) {
      Engine& engine = built_[k]->engine;
      return engine.RenameOutput(form.outName) ? &engine : nullptr;
    }
  }
  if (count_ == kForms) return nullptr;
  Built* built = new (std::nothrow) Built;
  if (built == nullptr) return nullptr;
  // The rules keep the texts of their settings: the cache's own copies.
  RuleSettings kept = settings;
  if (!CopyText(settings.userWords, built->texts[0]) ||
      !CopyText(settings.notExchange, built->texts[1]) ||
      !CopyText(settings.userExFrom, built->texts[2]) ||
      !CopyText(settings.userExTo, built->texts[3])) {
    delete built;
    return nullptr;
  }
  kept.userWords = built->texts[0];
  kept.notExchange = built->texts[1];
  kept.userExFrom = built->texts[2];
  kept.userExTo = built->texts[3];
  if (!Build(built->engine, built->rules, kept, text, lineEnds, form)) {
    delete built;
    return nullptr;
  }
  forms_[count_] = {text, lineEnds, form.shownIn, form.reports};
  built_[count_] = built;
  return &built_[count_++]->engine;
}

int EngineCache::Build(Engine& engine, ExchangeRules& rules, const RuleSettings& settings,
                       Encoding text, LineEnds lineEnds, const ReportForm& form) {
  // Rules whose indexes could not be made scan the texts instead.
  rules.Build(settings, text);
  return engine.Build(rules, lineEnds, form);
}
