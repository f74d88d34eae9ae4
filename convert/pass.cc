// The conversion pass: reads the input one unit at a time, runs each through
// the exchanges the settings ask for, writes it to the output and reports
// every change on standard output.
#include <cstdint>

#include "convert/mbchar.h"
#include "convert/tables.h"
#include "run/jikaen.h"
#include "run/usage.h"
#include "textio/console.h"
#include "textio/textfile.h"

namespace {

constexpr unsigned char kLineFeed = 0x0A;

// "処理中...."
const char kProcessing[] = "\x8f\x88\x97\x9d\x92\x86....";
// "に出力しました。\n"
const char kWrittenTo[] = "\x82\xc9\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";
// "ファイルが読み込めません。--> "
const char kCannotRead[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
// "ファイルに書き込めません。--> "
const char kCannotWrite[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
const char kNewLine[] = "\n";

const char kTagItaiji[] = "(I)";
const char kTagToQji[] = "(Q)";
const char kTagToNew[] = "(N)";
const char kTagUser[] = "(U)";

// True when the text starts with a whole character: a byte that is not a
// lead byte, or a lead byte with the non-NUL byte after it. The empty text
// and a lead byte alone are no characters and are never looked up.
bool StartsWithWholeCharacter(const char* text) {
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first == 0) return false;
  return !IsLeadByte(first) || text[1] != '\0';
}

uint16_t CodeOf(const char* unit) {
  return static_cast<uint16_t>(static_cast<unsigned char>(unit[0]) << 8 |
                               static_cast<unsigned char>(unit[1]));
}

// Replaces the unit by one character taken from a table or list; the
// buffer's second byte is cleared first, so a one-byte character leaves no
// trace of a two-byte one. REQUIRES: partner starts with a whole character.
void PutPartner(char* unit, const char* partner) {
  unit[1] = '\0';
  unit[2] = '\0';
  MbCopyChars(unit, partner, 1);
}

// The variant exchange, then new to old or, only while that is off, old to
// new. The second exchange sees what the first left, so a variant whose
// standard character is an old form can become a new form.
void ExchangeBuiltIn(Jikaen& run, char* unit) {
  if (run.exItaiji) run.ExchangeByTable(unit, ItaijiTable, SeijiTable, kTagItaiji);
  if (run.toQji) {
    run.ExchangeByTable(unit, NewKanjiTable, OldKanjiTable, kTagToQji);
  } else if (run.toNew) {
    run.ExchangeByTable(unit, OldKanjiTable, NewKanjiTable, kTagToNew);
  }
}

void WriteLineFeed(Jikaen& run) {
  run.outFile.Put(kLineFeed);
  ++run.line;
}

// Closes the output and tells how the pass ended: the completion message,
// or what could not be read or written. Returns 1 when the whole input
// reached the output.
int EndPass(Jikaen& run) {
  int16_t written = run.outFile.Close() ? 1 : 0;
  int16_t readAll = run.inFile.State().bad ? 0 : 1;
  if (written && readAll) {
    StdErr.Write(kNewLine);
    StdErr.WriteName(run.outName);
    StdErr.Write(kWrittenTo);
    return 1;
  }
  if (!readAll) {
    StdErr.Write(kCannotRead);
    StdErr.WriteName(run.inName);
    StdErr.Write(kNewLine);
  }
  if (!written) {
    StdErr.Write(kCannotWrite);
    StdErr.WriteName(run.outName);
    StdErr.Write(kNewLine);
  }
  run.status = kExitFileFailed;
  return 0;
}

}  // namespace

int Jikaen::Convert() {
  StdErr.Write(BannerText);
  StdErr.Write(kProcessing);
  // The unit: one character, a lead byte alone, or empty for a NUL byte of
  // the input. The third byte stays NUL.
  char unit[3] = {'\0', '\0', '\0'};
  // Once the output has failed nothing more can reach it: stop reading.
  while (!outFile.Fails()) {
    unsigned char c;
    inFile.Get(c);
    if (inFile.Fails()) break;
    if (c == kLineFeed) {
      WriteLineFeed(*this);
      continue;
    }
    unit[0] = static_cast<char>(c);
    unit[1] = '\0';
    if (IsLeadByte(c)) {
      unsigned char second;
      inFile.Get(second);
      // A lead byte at the end of the input, or before a line feed or a NUL
      // byte, stands alone: written unchanged, never looked up. The line
      // feed is then written and counted like any other.
      if (inFile.Fails() || second == kLineFeed || second == 0) {
        outFile.Write(unit);
        if (!inFile.Fails() && second == kLineFeed) WriteLineFeed(*this);
        continue;
      }
      unit[1] = static_cast<char>(second);
      // The symbols, letters and kana before the first kanji, and the
      // characters the user protects, are left to the user exchange.
      if (!IsNonKanji(CodeOf(unit)) && !IsNotExchange(unit)) ExchangeBuiltIn(*this, unit);
    }
    ExchangeUser(unit);
    outFile.Write(unit);
  }
  return EndPass(*this);
}

int16_t Jikaen::IsNotExchange(const char* unit) const {
  if (notExchange == nullptr || !StartsWithWholeCharacter(unit)) return 0;
  return MbFindString(notExchange, unit) != nullptr ? 1 : 0;
}

void Jikaen::ExchangeByTable(char* unit, const char* fromTable, const char* toTable,
                             const char* tag) {
  if (!StartsWithWholeCharacter(unit)) return;
  const char* found = MbFindString(fromTable, unit);
  if (found == nullptr) return;
  const char* partner = toTable + (found - fromTable);
  if (!StartsWithWholeCharacter(partner)) return;
  ReportFrom(unit, tag);
  PutPartner(unit, partner);
  ReportTo(unit);
}

void Jikaen::ExchangeUser(char* unit) {
  if (!exUser || userExFrom == nullptr || userExTo == nullptr) return;
  if (!StartsWithWholeCharacter(unit)) return;
  const char* found = MbFindString(userExFrom, unit);
  if (found == nullptr) return;
  // The partner is the character of userExTo with the same index, counted
  // in characters: the two lists may mix one- and two-byte characters.
  uint16_t index = MbCharsInBytes(userExFrom, static_cast<uint16_t>(found - userExFrom));
  const char* partner = MbNthChar(userExTo, index);
  if (!StartsWithWholeCharacter(partner)) return;
  ReportFrom(unit, kTagUser);
  PutPartner(unit, partner);
  ReportTo(unit);
}

void Jikaen::ReportFrom(const char* unit, const char* tag) {
  if (!message) return;
  if (line != shownLine) {
    StdOut.Write(kNewLine);
    StdOut.WriteName(outName);
    StdOut.Write(" (");
    StdOut.WriteNumber(line);
    StdOut.Write(") :");
    shownLine = line;
  }
  StdOut.Write(tag);
  StdOut.Write(unit);
  StdOut.Write("->");
}

void Jikaen::ReportTo(const char* unit) {
  if (!message) return;
  StdOut.Write(unit);
  StdOut.Write(":");
}
