// The command line of a run: option words and file names, taken over the
// values of the settings file.
#ifndef JIKAEN_RUN_CMDLINE_H_
#define JIKAEN_RUN_CMDLINE_H_

#include "run/options.h"

// Records progDir from argv[0], reads the settings file into the options
// (see ReadSettings), applies the arguments in order and, when jis90 is
// then 0, adjusts the built-in tables for JIS78. Options are upper-cased in
// place; "-" alone is a file name, and every file name is kept, in order,
// in fileNames. The first file name is the input, the last one (of two or
// more) the output. /?, -h, --help and --version set
// showHelp or showVersion, and the arguments after them are not looked at.
// Returns 1 when every argument was valid; 0 after it has reported an
// invalid option on standard error (later arguments are not looked at, the
// tables are left alone).
int ParseArgs(int argc, char** argv, Options& options);

// Writes, on standard error, one warning line for each file name that a
// run without --in-place does not use (all but the first and the last),
// then a line pointing to --in-place. Writes nothing with two names or
// fewer.
void WarnUnusedNames(const Options& options);

#endif  // JIKAEN_RUN_CMDLINE_H_
