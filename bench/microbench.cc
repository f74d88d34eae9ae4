// Microbenchmarks of the conversion pass and of the table lookup, on a
// corpus made in memory and kept in a temporary file for the pass. Run
// jikaen_microbench; Google Benchmark's flags apply (--benchmark_filter=...).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/strutil.h"
#include "base/workers.h"
#include "bench/corpus.h"
#include "convert/exchange_index.h"
#include "convert/rules.h"
#include "convert/jis78.h"
#include "charset/mbchar.h"
#include "convert/tables.h"
#include "run/jikaen.h"

namespace {

constexpr uint64_t kCorpusBytes = 8u << 20;

std::string corpusText;
std::string corpusPath;
std::string unixPath;  // the same text with LF line ends
std::vector<std::string> corpusKanji;  // the two-byte kanji units of the text

// Writes text to a new temporary file and returns its name.
std::string WriteTemporary(const std::string& text) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/jikaen-microbench-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror("corpus file");
    std::exit(1);
  }
  close(fd);
  return name.data();
}

void MakeCorpusFile() {
  corpusText = MakeCorpus(kCorpusBytes, 1);
  corpusPath = WriteTemporary(corpusText);
  std::string lfOnly;
  for (char c : corpusText) {
    if (c != '\r') lfOnly += c;
  }
  unixPath = WriteTemporary(lfOnly);
  for (size_t i = 0; i + 1 < corpusText.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(corpusText[i]);
    if (!IsLeadByte(lead)) continue;
    uint16_t code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(corpusText[i + 1]));
    if (!IsNonKanji(code)) corpusKanji.push_back(corpusText.substr(i, 2));
    ++i;
  }
}

// The whole pass over the corpus file, output to /dev/null, no reports.
// First argument: 0 for the defaults (variants, new to old), 1 for "/n", 2
// for the defaults with the corpus's line ends as LF only (the pass then
// takes the bytes through the text-mode rules). Second argument: the
// threads that share the work, 0 for as many as there are processors.
void BM_Convert(benchmark::State& state) {
  SetWorkerCount(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    Jikaen jikaen;
    jikaen.options.message = 0;
    if (state.range(0) == 1) {
      jikaen.options.toNew = 1;
      jikaen.options.toQji = 0;
    }
    jikaen.options.outName = StrDup("/dev/null");
    jikaen.inFile.Open(state.range(0) == 2 ? unixPath.c_str() : corpusPath.c_str());
    jikaen.output.File().Open("/dev/null");
    benchmark::DoNotOptimize(jikaen.Convert());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(corpusText.size()));
}
BENCHMARK(BM_Convert)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"mode", "threads"})
    ->Unit(benchmark::kMillisecond);

// The first-occurrence scan of one kanji in the variant table and then in
// the new-form table, as the defaults look every kanji up.
void BM_ScanLookup(benchmark::State& state) {
  size_t next = 0;
  for (auto _ : state) {
    const char* unit = corpusKanji[next].c_str();
    benchmark::DoNotOptimize(MbFindString(ItaijiTable, unit));
    benchmark::DoNotOptimize(MbFindString(NewKanjiTable, unit));
    if (++next == corpusKanji.size()) next = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ScanLookup);

// The same two lookups through the indexes the pass builds.
void BM_IndexLookup(benchmark::State& state) {
  static ExchangeIndex itaiji;
  static ExchangeIndex newKanji;
  itaiji.Build(ItaijiTable);
  newKanji.Build(NewKanjiTable);
  size_t next = 0;
  for (auto _ : state) {
    const char* unit = corpusKanji[next].c_str();
    benchmark::DoNotOptimize(itaiji.Find(unit));
    benchmark::DoNotOptimize(newKanji.Find(unit));
    if (++next == corpusKanji.size()) next = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IndexLookup);

// Both built-in exchanges of the defaults on one kanji, without reports,
// as the rules answer the unit-by-unit pass.
void BM_ExchangeByTable(benchmark::State& state) {
  RuleSettings settings;
  settings.exItaiji = 1;
  settings.toQji = 1;
  ExchangeRules rules;
  rules.Build(settings);
  size_t next = 0;
  char unit[3] = {0, 0, 0};
  for (auto _ : state) {
    unit[0] = corpusKanji[next][0];
    unit[1] = corpusKanji[next][1];
    benchmark::DoNotOptimize(rules.Exchange(unit, nullptr));
    benchmark::DoNotOptimize(unit);
    if (++next == corpusKanji.size()) next = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ExchangeByTable);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The corpus takes the tables as built in; the lookups then run on the
  // tables as the default JIS78 run has them.
  MakeCorpusFile();
  AdjustForJis78();
  // The pass writes its banner and completion message on standard error at
  // every iteration: send them away while the benchmarks run.
  std::fflush(stderr);
  int savedError = dup(2);
  int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 2);
  benchmark::RunSpecifiedBenchmarks();
  dup2(savedError, 2);
  close(devNull);
  close(savedError);
  benchmark::Shutdown();
  std::remove(corpusPath.c_str());
  std::remove(unixPath.c_str());
  return 0;
}
