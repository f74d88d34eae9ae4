#include "run/entry.h"

#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "run/cmdline.h"
#include "run/engine_cache.h"
#include "run/jikaen.h"
#include "run/showtables.h"
#include "run/usage.h"
#include "textio/console.h"

namespace {

// "--in-place には - (標準入力) を使えません。\n"
const char kNoStandardInPlace[] =
    "--in-place \x82\xc9\x82\xcd - (\x95W\x8f\x80\x93\xfc\x97\xcd) \x82\xf0\x8eg\x82\xa6\x82\xdc\x82"
    "\xb9\x82\xf1\x81" "B\n";

// What makes a file that file, whatever names lead to it.
struct FileIdentity {
  uint64_t device;
  uint64_t file;
};

bool Holds(const FileIdentity* seen, int count, const FileIdentity& identity) {
  for (int i = 0; i < count; ++i) {
    if (seen[i].device == identity.device && seen[i].file == identity.file) return true;
  }
  return false;
}

// Gives the options of a fresh run of one file what the command line and
// the settings file set in the run that read them, with copies of the
// lists of its own; in place the line ends are kept unless DOS line ends
// were asked for.
void CopySettings(const Options& from, Options& to) {
  to.message = from.message;
  to.messageGiven = from.messageGiven;
  to.toQji = from.toQji;
  to.toNew = from.toNew;
  to.exItaiji = from.exItaiji;
  to.exUser = from.exUser;
  to.jis90 = from.jis90;
  to.encoding = from.encoding;
  to.lineEnds = from.lineEnds ? *from.lineEnds : LineEnds::kKeep;
  to.listsEncoding = from.listsEncoding;
  to.notExchange = from.notExchange != nullptr ? StrDup(from.notExchange) : nullptr;
  to.userExFrom = from.userExFrom != nullptr ? StrDup(from.userExFrom) : nullptr;
  to.userExTo = from.userExTo != nullptr ? StrDup(from.userExTo) : nullptr;
  to.extended = from.extended;
  to.words = from.words;
  to.wordsFile = from.wordsFile != nullptr ? StrDup(from.wordsFile) : nullptr;
  // A relative WordsFile is found beside the settings file, which may be
  // the program's.
  to.progDir = from.progDir != nullptr ? StrDup(from.progDir) : nullptr;
  // The user's words are read by each run in its text's encoding.
  to.inPlace = 1;
}

// Converts one file in place with a run of its own, which takes its engine
// from `engines` (when there are any). Returns the run's status; sets
// bannerShown once a pass has written the banner.
int ConvertOneInPlace(const Options& settings, const char* name, EngineCache* engines,
                      int16_t& bannerShown) {
  Jikaen run;
  run.engines = engines;
  CopySettings(settings, run.options);
  run.options.inName = StrDup(name);
  run.options.outName = StrDup(name);
  if (run.options.inName == nullptr || run.options.outName == nullptr) return kExitFileFailed;
  run.startShown = bannerShown;
  if (run.OpenInPlace()) {
    run.Convert();
    bannerShown = 1;
  }
  return run.status;
}

// --in-place: each file named is converted by a run of its own, one after
// another, with the settings and tables made once, and the rules and engine
// once for each form of text; a file named twice (by
// any names) is converted once. A failure ends that file's run only.
// Returns 2 when any file failed, 1 for the name "-" (nothing is done
// then), else 0.
int ConvertInPlace(const Options& settings) {
  if (settings.fileNameCount == 0) {
    Usage();
    return kExitOk;
  }
  for (int i = 0; i < settings.fileNameCount; ++i) {
    const char* name = settings.fileNames[i];
    if (name != nullptr && std::strcmp(name, kStandardStreamName) == 0) {
      StdErr.Write(kNoStandardInPlace);
      return kExitInvalidOption;
    }
  }
  // The rules and engines are built once for each form of text the files
  // come in; without memory for them, each run builds its own.
  EngineCache* engines = new (std::nothrow) EngineCache;
  // Each file converted is known by what it was and by what replaced it.
  FileIdentity* seen = new (std::nothrow) FileIdentity[2 * static_cast<size_t>(settings.fileNameCount)];
  int seenCount = 0;
  int status = kExitOk;
  int16_t bannerShown = 0;
  for (int i = 0; i < settings.fileNameCount; ++i) {
    const char* name = settings.fileNames[i];
    if (name == nullptr) {  // its copy could not be made
      status = kExitFileFailed;
      continue;
    }
    FileIdentity before;
    bool known = PlatformFileIdentity(name, &before.device, &before.file) != 0;
    if (known && seen != nullptr && Holds(seen, seenCount, before)) continue;
    if (ConvertOneInPlace(settings, name, engines, bannerShown) != kExitOk) {
      status = kExitFileFailed;
    }
    if (seen == nullptr) continue;
    if (known) seen[seenCount++] = before;
    FileIdentity after;
    if (PlatformFileIdentity(name, &after.device, &after.file) && !Holds(seen, seenCount, after)) {
      seen[seenCount++] = after;
    }
  }
  delete[] seen;
  delete engines;
  return status;
}

// Lists the tables, or opens the files and converts. Returns the exit status
// of the run so far.
int RunJikaen(int argc, char** argv) {
  Jikaen jikaen;
  if (!ParseArgs(argc, argv, jikaen.options)) return kExitInvalidOption;
  if (jikaen.options.showHelp) {
    Help();
  } else if (jikaen.options.showVersion) {
    Version();
  } else if (jikaen.options.showTable) {
    ShowTables();
    // The extension of the encoding given (Shift-JIS when none is).
    if (jikaen.options.extended.value_or(false)) {
      ShowExtendedTable(jikaen.options.encoding.value_or(Encoding::kShiftJis));
    }
  } else if (jikaen.options.inPlace) {
    return ConvertInPlace(jikaen.options);
  } else if (jikaen.OpenFiles()) {
    jikaen.Convert();
  }
  return jikaen.status;
}

}  // namespace

int JikaenMain(int argc, char** argv) {
  PlatformStart();
  PlatformArguments(&argc, &argv);
  int status = RunJikaen(argc, argv);
  // Whatever standard output still holds goes out now, so that a redirection
  // to a full disk or a closed handle is known before the status is given.
  StdOut.Flush();
  if (StdOut.Fails()) {
    ReportCannotWriteStdOut(StdOut.State().error);
    if (status == kExitOk) status = kExitFileFailed;
  }
  return status;
}
