// The banner line and the usage text.
#ifndef JIKAEN_RUN_USAGE_H_
#define JIKAEN_RUN_USAGE_H_

// "Jikaen Ver. 0.5 programed by HOKU\n": the first line of the usage text,
// of the table listing and of the conversion pass's progress text.
extern const char BannerText[];

// Writes the 21 lines of the usage text to standard output.
void Usage();

// Writes the usage text and then what /?, -h and --help add to it (the
// options, --in-place and /y among them, the name "-", the keys, the
// settings files and JIKAEN_CONSOLE)
// to standard output.
void Help();

// Writes the banner line alone to standard output (--version).
void Version();

#endif  // JIKAEN_RUN_USAGE_H_
