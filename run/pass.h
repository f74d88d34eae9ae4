// The conversion pass: the driver around the engine. It reads a byte source
// (an input file, after the bytes held while its encoding was told) in
// blocks as they are stored, has the engine convert them (a large block in
// parts side by side, on the worker threads), and writes to two sinks: the
// output file and the console that shows the reports.
#ifndef JIKAEN_RUN_PASS_H_
#define JIKAEN_RUN_PASS_H_

#include <cstddef>
#include <cstdint>

#include "convert/engine.h"
#include "textio/console.h"
#include "textio/textfile.h"

struct PassSource {
  TextInFile* file = nullptr;
  const unsigned char* held = nullptr;  // taken before the file's bytes
  size_t heldLength = 0;
  // The text is read in DOS text mode, which drops every CR: a CR that no
  // line feed follows is looked for (PassResult::lostLineEnd).
  bool dosText = false;
};

struct PassSinks {
  TextOutFile* out = nullptr;
  ConsoleOut* reports = nullptr;  // where the engine's reports go, if it makes any
};

// How the pass ended.
struct PassResult {
  uint64_t line = 1;       // the input line being read at the end
  uint64_t shownLine = 0;  // the line of the last report header; 0 for none
  // In UTF-8 text, the line of the first bytes that formed no character; 0
  // for none.
  uint64_t brokenLine = 0;
  // A Ctrl-Z ended the text (on `line`) with bytes other than Ctrl-Z after
  // it (of a pipe or a terminal, among the bytes already read).
  bool markEnded = false;
  // In a DOS text, the line of the first CR that no line feed follows (a
  // line end that the text mode drops); 0 for none.
  uint64_t lostLineEnd = 0;
};

// Converts the whole source through the engine into the sinks, or up to
// the first failed read or write (the source file's state and the output's
// tell which). The output is not closed. Returns 1; 0 when memory for the
// pass's areas is exhausted (nothing converted).
int ConvertPass(const Engine& engine, const PassSource& source, const PassSinks& sinks,
                PassResult& result);

#endif  // JIKAEN_RUN_PASS_H_
