#include "run/jikaen.h"

#include "base/platform.h"
#include "convert/engine.h"
#include "run/output.h"
#include "run/engine_cache.h"
#include "run/pass.h"
#include "run/usage.h"
#include "textio/console.h"

namespace {

// "処理中...."
const char kProcessing[] = "\x8f\x88\x97\x9d\x92\x86....";
// "に出力しました。\n"
const char kWrittenTo[] = "\x82\xc9\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";
// "に変更はありません。\n": a file converted in place stayed as it was.
const char kUnchanged[] = "\x82\xc9\x95\xcf\x8dX\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B\n";
// "ファイルが読み込めません。--> "
const char kCannotRead[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
const char kNewLine[] = "\n";
// "<input>の<line>行目にあるCtrl-Zで読み込みを終えました。その後の部分も
// 変換するには /keep を指定してください。\n"
const char kMarkOf[] = "\x82\xcc";
const char kMarkStopped[] =
    "\x8ds\x96\xda\x82\xc9\x82\xa0\x82\xe9" "Ctrl-Z\x82\xc5\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xf0"
    "\x8fI\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81" "B\x82\xbb\x82\xcc\x8c\xe3\x82\xcc\x95\x94\x95\xaa\x82\xe0"
    "\x95\xcf\x8a\xb7\x82\xb7\x82\xe9\x82\xc9\x82\xcd /keep \x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x82\xad"
    "\x82\xbe\x82\xb3\x82\xa2\x81" "B\n";

// "<input>の<line>行目のCRの後にLFがありません。DOSモードの読み込みはCRを除く
// ので、その行は次の行とつながりました。CRを残すには /keep を指定してください。\n"
const char kLostLineEnd[] =
    "\x8ds\x96\xda\x82\xcc" "CR\x82\xcc\x8c\xe3\x82\xc9LF\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1\x81" "BDOS\x83\x82\x81[\x83h\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xcd" "CR\x82\xf0"
    "\x8f\x9c\x82\xad\x82\xcc\x82\xc5\x81" "A\x82\xbb\x82\xcc\x8ds\x82\xcd\x8e\x9f\x82\xcc\x8ds\x82\xc6"
    "\x82\xc2\x82\xc8\x82\xaa\x82\xe8\x82\xdc\x82\xb5\x82\xbd\x81" "BCR\x82\xf0\x8e" "c\x82\xb7\x82\xc9"
    "\x82\xcd /keep \x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n";

// "<input>の<line>行目に、UTF-8として読めないバイトがあります。そのまま
// 出力しました。\n"
const char kBrokenKept[] =
    "\x8ds\x96\xda\x82\xc9\x81" "AUTF-8\x82\xc6\x82\xb5\x82\xc4\x93\xc7\x82\xdf\x82\xc8\x82\xa2\x83o"
    "\x83" "C\x83g\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\x82\xbb\x82\xcc\x82\xdc\x82\xdc"
    "\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";

// Closes the output and tells how the pass ended: the completion message,
// or what could not be read or written. Returns 1 when the whole input
// reached the output.
int EndPass(Jikaen& run, int converted, uint64_t shownLine) {
  const Options& o = run.options;
  int16_t written = run.output.Close() && converted ? 1 : 0;
  int16_t readAll = run.inFile.State().bad ? 0 : 1;
  // No completion message follows a filter's reports to end their line.
  if (run.toStdOut && o.message && shownLine != 0) StdErr.Write(kNewLine);
  int committed = 0;
  if (written && readAll) {
    committed = run.output.Commit();
  } else {
    run.output.Discard();
  }
  if (committed) {
    if (run.toStdOut) return 1;  // a filter says nothing when it succeeds
    // The line of the progress text or of the last report is ended first.
    if (!run.startShown || (o.message && shownLine != 0)) StdErr.Write(kNewLine);
    StdErr.WriteName(o.outName);
    StdErr.Write(run.output.Unchanged() ? kUnchanged : kWrittenTo);
    return 1;
  }
  if (written && readAll) {  // Commit has said why
    run.status = kExitFileFailed;
    return 0;
  }
  if (!readAll) {
    StdErr.Write(kCannotRead);
    StdErr.WriteName(o.inName);
    StdErr.WriteReason(run.inFile.State().error);
    StdErr.Write(kNewLine);
  }
  if (!written && run.toStdOut) {
    ReportCannotWriteStdOut(run.output.File().State().error);
  } else if (!written) {
    StdErr.Write(kCannotWrite);
    StdErr.WriteName(o.outName);
    StdErr.WriteReason(run.output.File().State().error);
    StdErr.Write(kNewLine);
  }
  run.status = kExitFileFailed;
  return 0;
}

// "<input>の<line>" and the rest of a warning about the text.
void WarnAtLine(const char* inName, uint64_t line, const char* rest) {
  StdErr.WriteName(inName);
  StdErr.Write(kMarkOf);
  StdErr.WriteNumber(line);
  StdErr.Write(rest);
}

}  // namespace

const char kStandardStreamName[] = "-";

void ReportCannotWriteStdOut(int error) {
  // "標準出力に書き込めません。"
  StdErr.Write(
      "\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
      "B");
  StdErr.WriteReason(error);
  StdErr.Write("\n");
}

Jikaen::Jikaen() : reportsTo(&StdOut) {}

Jikaen::~Jikaen() {
  output.Close();
  output.Discard();
  inFile.Close();
}

int Jikaen::Convert() {
  // With the output on standard output, standard error shows only what
  // went wrong.
  if (!toStdOut && !startShown) {
    StdErr.Write(BannerText);
    StdErr.Write(kProcessing);
  }
  // The lists are in the text's encoding by now (PrepareLists): the rules
  // and the engine are built for them once, or were by an earlier file.
  ReportForm form;
  form.reports = options.message != 0;
  form.outName = options.outName != nullptr ? options.outName : "";
  form.shownIn = reportsTo->WritesIn();
  // Written to the console as they are, so their lines end as the stream's.
  form.lineEnds = reportsTo->EndsLinesInCrLf() ? LineEnds::kDos : LineEnds::kKeep;
  // The engine consults its rules while it converts: they live as long.
  ExchangeRules ownRules;
  Engine own;
  const Engine* engine = &own;
  if (engines != nullptr) {
    engine = engines->For(options.Rules(text), text, LineEndsFor(options, text), form);
  } else if (!EngineCache::Build(own, ownRules, options.Rules(text), text, LineEndsFor(options, text),
                                 form)) {
    engine = nullptr;
  }
  int converted = engine != nullptr ? 1 : 0;
  PassResult result;
  if (converted) {
    PassSource source;
    source.file = &inFile;
    source.held = held.bytes;
    source.heldLength = held.length;
    source.dosText = LineEndsFor(options, text) == LineEnds::kDos;
    PassSinks sinks;
    sinks.out = &output.File();
    sinks.reports = reportsTo;
    converted = ConvertPass(*engine, source, sinks, result);
  }
  line = result.line;
  int done = EndPass(*this, converted, result.shownLine);
  // A Ctrl-Z before the end of a text read with the text-mode rules ends
  // it there: the rest, unless it is more Ctrl-Z bytes, is not converted.
  if (result.markEnded && status == kExitOk) WarnAtLine(options.inName, result.line, kMarkStopped);
  // In DOS mode a CR is dropped: a text whose CRs end its lines loses them.
  if (result.lostLineEnd != 0 && status == kExitOk) {
    WarnAtLine(options.inName, result.lostLineEnd, kLostLineEnd);
  }
  // A text told to be UTF-8 that holds a few bytes of no character: they
  // went out as they are.
  if (!options.encoding && text == Encoding::kUtf8 && result.brokenLine != 0 &&
      status == kExitOk) {
    WarnAtLine(options.inName, result.brokenLine, kBrokenKept);
  }
  return done;
}
