#include "run/entry.h"

#include "base/platform.h"
#include "run/cmdline.h"
#include "run/jikaen.h"
#include "run/showtables.h"
#include "run/usage.h"
#include "textio/console.h"

namespace {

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
    StdErr.Write(kCannotWriteStdOut);
    if (status == kExitOk) status = kExitFileFailed;
  }
  return status;
}
