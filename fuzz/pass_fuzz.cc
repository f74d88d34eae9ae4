// Fuzz target for the conversion pass. The input is one byte of switches
// (bit 0 variant exchange, 1 new to old, 2 old to new, 3 user exchange,
// 4 reports, 5 JIS90, 6 the file repeated to 160 KiB, 7 four threads rather
// than one), a byte of the text's form (bits 0-1: Shift-JIS, EUC-JP, UTF-8,
// Shift-JIS; bit 2 the line ends kept), then the never-convert list, the
// user source list and the user target list, each up to a NUL, and the rest
// is the input file. Lists are held in the text's encoding as the settings
// file leaves them: none when empty, at most 255 bytes, the source list cut
// to the length of the target list.
//
// Beside "no crash", it checks for every input that the pass gives exactly
// the output, reports and line count of the unit-by-unit pass, in every
// encoding and line-end mode; and for Shift-JIS in DOS mode: with every
// exchange off the output is the input after the text-mode rules; every
// output byte comes from the input, a table or a list; the number of
// reports equals the number of replaced units; and the output equals that
// of a plain model of the pass written here from its rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/strutil.h"
#include "base/workers.h"
#include "charset/charset.h"
#include "charset/mbchar.h"
#include "charset/transcode.h"
#include "convert/jis78.h"
#include "convert/rules.h"
#include "convert/tables.h"
#include "convert/unit_pass.h"
#include "fuzz/fuzz_support.h"
#include "run/jikaen.h"

namespace {

constexpr char kOutName[] = "out.txt";

// Bytes of a repeated input file: several of the largest blocks the input
// stream reads.
constexpr size_t kRepeatedSize = 160 * 1024;

bool Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool NonKanji(unsigned char lead, unsigned char second) {
  unsigned code = lead * 256u + second;
  bool trail = (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC);
  return code >= 0x8140 && code <= 0x889E && trail;
}

// Character starts of a list; a lead byte before the end is a truncated
// character and no start.
size_t NextStart(const std::string& list, size_t p) {
  return Lead(static_cast<unsigned char>(list[p])) && p + 1 < list.size() ? p + 2 : p + 1;
}

// Byte offset of the first occurrence of unit that starts on a character
// boundary of list, or npos.
size_t FindOnBoundary(const std::string& list, const std::string& unit) {
  if (unit.empty() || unit.size() > list.size()) return std::string::npos;
  for (size_t p = 0; p + unit.size() <= list.size(); p = NextStart(list, p)) {
    if (list.compare(p, unit.size(), unit) == 0) return p;
  }
  return std::string::npos;
}

// The character with index k of a list, or "" past its last whole one.
std::string NthChar(const std::string& list, size_t k) {
  size_t p = 0;
  for (; p < list.size() && k > 0; --k) {
    if (Lead(static_cast<unsigned char>(list[p])) && p + 1 >= list.size()) return "";
    p = NextStart(list, p);
  }
  if (p >= list.size()) return "";
  if (Lead(static_cast<unsigned char>(list[p]))) {
    return p + 1 < list.size() ? list.substr(p, 2) : "";
  }
  return list.substr(p, 1);
}

// First occurrences of two-byte units in the three tables that are looked
// up, remembered per code set and table: the tables are the same for every
// input of one code set, and a repeated input looks up many units.
int32_t remembered[2][3][0x10000];
bool remembering = false;

size_t FindInTable(bool jis90, int table, const std::string& from, const std::string& unit) {
  if (!remembering) {
    for (auto& codeSet : remembered) {
      for (auto& offsets : codeSet) {
        for (int32_t& offset : offsets) offset = -2;
      }
    }
    remembering = true;
  }
  unsigned code = static_cast<unsigned char>(unit[0]) * 256u + static_cast<unsigned char>(unit[1]);
  int32_t& offset = remembered[jis90 ? 1 : 0][table][code];
  if (offset == -2) {
    size_t at = FindOnBoundary(from, unit);
    offset = at == std::string::npos ? -1 : static_cast<int32_t>(at);
  }
  return offset < 0 ? std::string::npos : static_cast<size_t>(offset);
}

struct Settings {
  bool exItaiji, toQji, toNew, exUser, message, jis90;
  std::string notExchange, userExFrom, userExTo;  // "" for none
  bool fromCutToNothing = false;  // userExFrom is present but empty
};

// The pass as its rules describe it, on the input after CR removal and the
// Ctrl-Z cut (a lead byte before a line feed stands alone, as before a NUL). Returns the bytes of the output file and counts the changes.
std::string Model(const Settings& s, const std::string& in, size_t& changes) {
  const std::string itaiji = ItaijiTable, seiji = SeijiTable;
  const std::string newForms = NewKanjiTable, oldForms = OldKanjiTable;
  std::string out;
  changes = 0;
  auto byTable = [&](std::string& unit, int table, const std::string& from,
                     const std::string& to) {
    size_t at = FindInTable(s.jis90, table, from, unit);
    if (at == std::string::npos) return;
    unit = to.substr(at, 2);
    ++changes;
  };
  auto user = [&](std::string& unit) {
    if (!s.exUser || s.userExFrom.empty() || s.userExTo.empty() || unit.empty()) return;
    size_t at = FindOnBoundary(s.userExFrom, unit);
    if (at == std::string::npos) return;
    size_t k = 0;
    for (size_t p = 0; p < at; p = NextStart(s.userExFrom, p)) ++k;
    unit = NthChar(s.userExTo, k);
    ++changes;
  };
  auto emit = [&](const std::string& unit) {
    for (char c : unit) {
      if (c == '\n') out += '\r';
      out += c;
    }
  };
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i++]);
    if (c == '\n') {
      out += "\r\n";
    } else if (Lead(c)) {
      if (i == in.size()) {
        out += static_cast<char>(c);
        break;
      }
      unsigned char d = static_cast<unsigned char>(in[i++]);
      // Before a NUL or a line feed a lead byte stands alone; the line feed
      // is then written like any other.
      if (d == 0 || d == '\n') {
        out += static_cast<char>(c);
        if (d == '\n') out += "\r\n";
        continue;
      }
      std::string unit = {static_cast<char>(c), static_cast<char>(d)};
      if (!NonKanji(c, d) && FindOnBoundary(s.notExchange, unit) == std::string::npos) {
        if (s.exItaiji) byTable(unit, 0, itaiji, seiji);
        if (s.toQji) {
          byTable(unit, 1, newForms, oldForms);
        } else if (s.toNew) {
          byTable(unit, 2, oldForms, newForms);
        }
      }
      user(unit);
      emit(unit);
    } else if (c != 0) {
      std::string unit(1, static_cast<char>(c));
      user(unit);
      emit(unit);
    }
  }
  return out;
}

size_t CountTags(const std::string& reports) {
  size_t n = 0;
  for (size_t i = 0; i + 3 <= reports.size(); ++i) {
    if (reports[i] == '(' && reports[i + 2] == ')' &&
        reports[i + 1] != '\0' && std::strchr("IQNU", reports[i + 1]) != nullptr) {
      ++n;
    }
  }
  return n;
}

void CheckBytesHaveSources(const std::string& out, const std::string& in, const Settings& s) {
  bool allowed[256] = {};
  auto allow = [&](const std::string& bytes) {
    for (char c : bytes) allowed[static_cast<unsigned char>(c)] = true;
  };
  allow(in);
  allow(ItaijiTable);
  allow(SeijiTable);
  allow(NewKanjiTable);
  allow(OldKanjiTable);
  allow(s.userExTo);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    FUZZ_CHECK(allowed[static_cast<unsigned char>(out[i])]);
  }
}

// The text as the console writes it: every line feed as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

char* OwnedOrNone(const std::string& text) { return text.empty() ? nullptr : StrDup(text.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RedirectStandardHandles();
  RestoreTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Settings s;
  s.exItaiji = data[0] & 1;
  s.toQji = data[0] & 2;
  s.toNew = data[0] & 4;
  s.exUser = data[0] & 8;
  s.message = data[0] & 16;
  s.jis90 = data[0] & 32;
  const bool repeat = data[0] & 64;
  // One thread, or parts side by side on four.
  SetWorkerCount(data[0] & 128 ? 4 : 1);
  const Encoding kEncodings[] = {Encoding::kShiftJis, Encoding::kEucJp, Encoding::kUtf8,
                                 Encoding::kShiftJis};
  const Encoding encoding = kEncodings[data[1] & 3];
  const bool keep = (data[1] & 4) != 0;
  // The plain model below knows Shift-JIS in DOS mode.
  const bool modelled = encoding == Encoding::kShiftJis && !keep;
  // The words, and the extended forms on in every encoding (else only in
  // UTF-8 text, as by default).
  const int16_t words = (data[1] & 8) != 0 ? 1 : 0;
  const bool extended = (data[1] & 16) != 0;
  data += 2;
  size -= 2;
  s.notExchange = TakeText(data, size).substr(0, 255);
  s.userExFrom = TakeText(data, size).substr(0, 255);
  s.userExTo = TakeText(data, size).substr(0, 255);
  // With the words, the user's words: lines of the text's encoding as the
  // run hands them over (the rules leave out those that are no pair).
  const std::string userWords = words ? TakeText(data, size) : std::string();
  if (!s.userExFrom.empty() && !s.userExTo.empty()) {
    size_t keepChars = ListCharCount(encoding, s.userExTo.c_str());
    if (ListCharCount(encoding, s.userExFrom.c_str()) > keepChars) {
      size_t p = static_cast<size_t>(
          ListNthChar(encoding, &s.userExFrom[0], static_cast<uint16_t>(keepChars)) -
          s.userExFrom.data());
      s.userExFrom.resize(p);
      s.fromCutToNothing = p == 0;
    }
  }
  std::string input(reinterpret_cast<const char*>(data), size);
  if (repeat && !input.empty()) {
    const std::string piece = input;
    while (input.size() < kRepeatedSize) input += piece;
  }

  RestoreTables();
  if (!s.jis90) AdjustForJis78();
  const std::string in_path = ScratchFile("in.txt");
  const std::string out_path = ScratchFile(kOutName);
  WriteWholeFile(in_path, reinterpret_cast<const uint8_t*>(input.data()), input.size());
  TakeStdOut();

  int converted;
  uint64_t line;
  {
    Jikaen jikaen;
    jikaen.options.exItaiji = s.exItaiji;
    jikaen.options.toQji = s.toQji;
    jikaen.options.toNew = s.toNew;
    jikaen.options.exUser = s.exUser;
    jikaen.options.message = s.message;
    jikaen.options.jis90 = s.jis90;
    jikaen.text = encoding;
    jikaen.options.lineEnds = keep ? LineEnds::kKeep : LineEnds::kDos;
    jikaen.options.listsEncoding = encoding;
    jikaen.options.notExchange = OwnedOrNone(s.notExchange);
    jikaen.options.userExFrom = s.fromCutToNothing ? StrDup("") : OwnedOrNone(s.userExFrom);
    jikaen.options.userExTo = OwnedOrNone(s.userExTo);
    jikaen.options.inName = StrDup(in_path.c_str());
    jikaen.options.outName = StrDup(kOutName);
    jikaen.options.words = words;
    if (extended) jikaen.options.extended = true;
    jikaen.options.userWords = OwnedOrNone(userWords);
    jikaen.inFile.Open(in_path.c_str());
    jikaen.output.File().Open(out_path.c_str());
    FUZZ_CHECK(!jikaen.inFile.Fails() && !jikaen.output.File().Fails());
    converted = jikaen.Convert();
    line = jikaen.line;
    FUZZ_CHECK(jikaen.status == kExitOk);
  }
  FUZZ_CHECK(converted == 1);
  const std::string out = ReadWholeFile(out_path);
  const std::string reports = TakeStdOut();

  // The program's way gives exactly what the unit-by-unit pass gives.
  RuleSettings rules;
  rules.exItaiji = s.exItaiji;
  rules.toQji = s.toQji;
  rules.toNew = s.toNew;
  rules.exUser = s.exUser;
  rules.words = words;
  rules.userWords = userWords.empty() ? nullptr : userWords.c_str();
  rules.extended = extended || encoding == Encoding::kUtf8;
  rules.notExchange = s.notExchange.empty() ? nullptr : s.notExchange.c_str();
  rules.userExFrom = s.fromCutToNothing ? "" : s.userExFrom.empty() ? nullptr : s.userExFrom.c_str();
  rules.userExTo = s.userExTo.empty() ? nullptr : s.userExTo.c_str();
  ExchangeRules exchangeRules;
  exchangeRules.Build(rules, encoding);
  UnitPassResult byUnits = Convert(exchangeRules, keep ? LineEnds::kKeep : LineEnds::kDos,
                                   kOutName, s.message != 0, input);
  FUZZ_CHECK(out == byUnits.output);
  // The reports reach a Shift-JIS console.
  std::string shown(byUnits.reports.size() * kMaxCharBytes + 1, '\0');
  shown.resize(TranscodeText(encoding, Encoding::kShiftJis, byUnits.reports.data(),
                             byUnits.reports.size(), &shown[0], shown.size()));
  FUZZ_CHECK(reports == WithCrLf(shown));
  FUZZ_CHECK(line == byUnits.line);
  if (!s.message) FUZZ_CHECK(reports.empty());
  // The plain model knows neither the words nor the extended forms.
  if (!modelled || words || extended) return 0;
  if (!s.exItaiji && !s.toQji && !s.toNew && !s.exUser) {
    FUZZ_CHECK(out == TextModeRoundTrip(input));
  }
  CheckBytesHaveSources(out, input, s);
  size_t changes = 0;
  FUZZ_CHECK(out == Model(s, TextModeIn(input), changes));
  FUZZ_CHECK(CountTags(reports) == (s.message ? changes : 0));
  return 0;
}
