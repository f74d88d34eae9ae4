// Helpers shared by the fuzz targets: a scratch folder made once per
// process, standard handles sent away from the terminal and the keyboard,
// whole-file reads and writes, and a snapshot of the built-in tables so that
// every input starts from the tables as built in.
#ifndef JIKAEN_FUZZ_FUZZ_SUPPORT_H_
#define JIKAEN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the scratch folder (once) and returns its path, without a trailing
// "/". It and everything in it are removed when the process ends normally.
const std::string& ScratchDir();

// ScratchDir() + "/" + name.
std::string ScratchFile(const std::string& name);

// Sends standard input to /dev/null (so that a question is answered at once
// with no key) and standard output to a scratch file, from which
// TakeStdOut() returns what the program wrote. Standard error stays: run the
// targets with -close_fd_mask=2 to keep the program's progress texts off the
// screen.
void RedirectStandardHandles();

// Flushes StdOut and returns everything written to handle 1 since the last
// call, then empties the scratch file.
std::string TakeStdOut();

// Whole-file helpers; abort on a system error, since a fuzz run that cannot
// set up its files proves nothing.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
std::string ReadWholeFile(const std::string& path);

// Removes every entry of the scratch folder except the names listed
// (nullptr-terminated), so that files created by one input never reach the
// next.
void CleanScratch(const char* const* keep);

// The first call records the four tables; every call puts that record back.
// Call before each input whenever the input may adjust the tables.
void RestoreTables();

// Takes the text up to the next NUL (or the end of the data) and moves past
// it.
std::string TakeText(const uint8_t*& data, size_t& size);

// What a text-mode reader sees of a file: CRs dropped, up to the first
// Ctrl-Z.
std::string TextModeIn(const std::string& raw);

// The text-mode rules a file goes through on the way in and out of the
// conversion pass when nothing is exchanged: CR dropped, the first Ctrl-Z
// ends the text, NUL dropped, LF written as CR LF.
std::string TextModeRoundTrip(const std::string& raw);

// Ends the run with the failed condition on standard error when a property
// does not hold, so that libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : FuzzCheckFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);

#endif  // JIKAEN_FUZZ_FUZZ_SUPPORT_H_
