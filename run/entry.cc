#include "run/entry.h"

#include "base/platform.h"
#include "run/jikaen.h"
#include "run/showtables.h"
#include "textio/console.h"

namespace {

// "標準出力に書き込めません。\n"
const char kCannotWriteStdOut[] =
    "\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B\n";

// Lists the tables, or opens the files and converts. Returns the exit status
// of the run so far.
int RunJikaen(int argc, char** argv) {
  Jikaen jikaen;
  if (!jikaen.ParseArgs(argc, argv)) return kExitInvalidOption;
  if (jikaen.showTable) {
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
