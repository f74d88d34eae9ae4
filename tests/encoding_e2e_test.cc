// File encodings and line ends through the program: which encoding a file is
// read in (found from its bytes, or chosen by an option or the Encoding
// key), the tables and user lists in UTF-8 and EUC-JP text, the console's
// encoding, the DOS and Keep line-end modes, and the warning for text after
// a Ctrl-Z that ends a DOS text.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/tables_testdata.h"
#include "tests/support/support.h"

namespace {

// The text converted with the system's iconv; a text that cannot be
// converted aborts the test program.
std::string Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
    std::abort();
  }
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = &out[0];
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "not convertible from %s to %s: %s\n", from, to, text.c_str());
    std::abort();
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

enum Encoding { kSjis, kUtf8, kEuc };

// The bytes of a UTF-8 text in the encoding.
std::string Encoded(Encoding encoding, const std::string& utf8) {
  return encoding == kUtf8 ? utf8 : encoding == kEuc ? EucJp(utf8) : Sjis(utf8);
}

// Console text as it reaches the console of a test, which sets no locale:
// Shift-JIS with CR LF line ends, whatever the input's encoding.
std::string Console(const std::string& utf8) { return CrLf(Sjis(utf8)); }

// Standard error of a completed pass from in.txt into out.txt.
std::string Completed() { return CrLf(kBannerText) + Console("処理中....\nout.txtに出力しました。\n"); }

// The warning after a pass whose text, read as UTF-8, held bytes of no
// character from the line on (input named as given).
std::string BrokenWarning(const std::string& input, int line) {
  return Console(input + "の" + std::to_string(line) +
                 "行目に、UTF-8として読めないバイトがあります。そのまま出力しました。\n");
}

// True when no table holds the character (a UTF-8 text of one character).
bool InNoTable(const std::string& character) {
  for (const TableRows* table : {&kNewKanjiRows, &kOldKanjiRows, &kItaijiRows, &kSeijiRows}) {
    for (const std::string& c : CharactersOf(table->Text())) {
      if (c == character) return false;
    }
  }
  return true;
}

// A settings file's bytes: the lines (UTF-8, "\n" line ends) under the
// header, written with CR LF as Shift-JIS or as UTF-8.
std::string SjisIni(const std::string& lines) { return CrLf(Sjis("[Jikaen]\n" + lines + "\n")); }
std::string Utf8Ini(const std::string& lines) { return CrLf("[Jikaen]\n" + lines + "\n"); }

// Runs "jikaen <options> in.txt out.txt" in a fresh folder on the input;
// the settings file's bytes, when given, are jikaen.ini beside the program.
Conversion Convert(const std::string& input, std::vector<std::string> options,
                   const std::string& ini = "") {
  return ConvertInFolder(input, options, ini);
}

const std::string kBom = "\xef\xbb\xbf";
const std::string kNul(1, '\0');

// "場" as UTF-8 is E5 A0 B4, which Shift-JIS reads as 蝣 and ｴ, characters
// that no table holds: the bytes stay whichever way the file is read, and
// only the line ends tell how it was.
const std::string kPlace = "場";

// With no option or key, a file is read in the encoding under which it is
// most plausibly Japanese (a byte-order mark decides at once; ASCII alone
// is Shift-JIS); a few broken bytes in a text that is otherwise UTF-8 pass
// as they are, with a warning naming the line of the first. The options
// choose the encoding, the last one winning.
TEST(EncodingE2eTest, TheInputsEncodingIsFoundOrChosen) {
  ASSERT_EQ(Iconv("UTF-8", "CP932", kPlace), "蝣ｴ");
  ASSERT_TRUE(InNoTable("蝣") && InNoTable("ｴ"));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
    std::string reports;  // UTF-8, shown in the console's encoding
    int brokenLine;       // the line of the warning for broken UTF-8; 0: none
  } cases[] = {
      {"UTF-8 text", {}, "駅前の広場。", "驛前の廣場。",
       "\nout.txt (1) :(Q)駅->驛:(Q)広->廣:", 0},
      {"BOM and UTF-8 text", {}, kBom + "広場\n", kBom + "廣場\n",
       "\nout.txt (1) :(Q)広->廣:", 0},
      // Nothing converts, and the line ends are kept: read as UTF-8.
      {"BOM and ASCII", {}, kBom + "a\r\nb\n", kBom + "a\r\nb\n", "", 0},
      {"Shift-JIS text", {}, Sjis("広場\n"), Sjis("廣場\r\n"),
       "\nout.txt (1) :(Q)広->廣:", 0},
      {"EUC-JP text", {}, EucJp("鉄道の駅は区役所の近くにある。\n"),
       EucJp("鐵道の驛は區役所の近くにある。\n"),
       "\nout.txt (1) :(Q)鉄->鐵:(Q)駅->驛:(Q)区->區:", 0},
      {"ASCII", {}, "ab\ncd\r\n" + kNul + "e", "ab\r\ncd\r\ne", "", 0},
      // A Latin-1 byte after six characters, a last character cut short, a
      // stray byte: still UTF-8, the bytes kept.
      {"UTF-8 and a Latin-1 byte", {}, "広い国の学校\ncaf\xe9\n", "廣い國の學校\ncaf\xe9\n",
       "\nout.txt (1) :(Q)広->廣:(Q)国->國:(Q)学->學:", 2},
      {"UTF-8 cut short", {}, "広場\n学\xe6\xa0", "廣場\n學\xe6\xa0",
       "\nout.txt (1) :(Q)広->廣:\nout.txt (2) :(Q)学->學:", 2},
      // As many broken bytes as characters: no reading is plausibly
      // Japanese, and the text is Shift-JIS.
      {"UTF-8 and a stray byte", {}, kPlace + "\n\xff", kPlace + "\r\n\xff", "", 0},
      {"a stray continuation byte", {}, "a\x80" + kPlace + "\n", "a\x80" + kPlace + "\r\n",
       "", 0},
      {"/sjis on UTF-8", {"/sjis"}, kPlace + "\n", kPlace + "\r\n", "", 0},
      // A given encoding is obeyed without a word.
      {"/utf8 on bytes that are not UTF-8", {"/utf8"}, "広\xff\n", "廣\xff\n",
       "\nout.txt (1) :(Q)広->廣:", 0},
      {"/utf8, then /sjis", {"/utf8", "/sjis"}, kPlace + "\n", kPlace + "\r\n", "", 0},
      {"/Sjis, then -UTF8", {"/Sjis", "-UTF8"}, "広\xff\n", "廣\xff\n",
       "\nout.txt (1) :(Q)広->廣:", 0},
  };
  for (const Case& c : cases) {
    Conversion conversion = Convert(c.input, c.options);
    EXPECT_EQ(Hex(conversion.output), Hex(c.output)) << c.name;
    EXPECT_EQ(conversion.run.out, Console(c.reports)) << c.name;
    std::string err = Completed();
    if (c.brokenLine != 0) err += BrokenWarning("in.txt", c.brokenLine);
    EXPECT_EQ(conversion.run.err, err) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
}

// The same bytes get the same reading through a file, a pipe, or standard
// input that is a file already read in part: a pipe is held until the
// evidence decides, however long its ASCII head.
TEST(EncodingE2eTest, FilesPipesAndStandardInputAtAnOffsetReadAlike) {
  const std::string head(70000, 'a');  // more ASCII than any first read
  const std::string input = head + "\n広場\n";
  const std::string converted = head + "\n廣場\n";
  Conversion fromFile = Convert(input, {"/m-"});
  EXPECT_TRUE(fromFile.output == converted) << Hex(fromFile.output.substr(head.size()));
  RunOptions piped;
  piped.args = {"/m-", "-"};
  piped.stdinData = input;
  RunResult fromPipe = RunProgram(piped);
  EXPECT_TRUE(fromPipe.out == converted) << Hex(fromPipe.out.substr(head.size()));
  EXPECT_EQ(fromPipe.err, "");
  EXPECT_EQ(fromPipe.status, 0);

  // Megabytes through a pipe, read ahead while the blocks before are
  // converted side by side: the same as from a file.
  std::string lines;
  std::string convertedLines;
  while (lines.size() < (3 << 20)) {
    lines += "広い国の学校\n";
    convertedLines += "廣い國の學校\n";
  }
  ScopedTempDir pipeDir;
  RunOptions bigPipe;
  bigPipe.cwd = pipeDir.path();
  bigPipe.args = {"/m-", "-", "out.txt"};
  bigPipe.stdinData = lines;
  RunResult fromBigPipe = RunProgram(bigPipe);
  EXPECT_EQ(fromBigPipe.status, 0);
  std::string pipedOut = ReadFile(pipeDir.File("out.txt"));
  EXPECT_EQ(pipedOut.size(), convertedLines.size());
  EXPECT_TRUE(pipedOut == convertedLines);

  // Standard input from a file whose first line was read before: the text
  // starts where it stands, also when it is read in parts side by side.
  SKIP_THROUGH_LAUNCHER("a POSIX file offset on standard input");
  ScopedTempDir dir;
  WriteFile(dir.File("f.txt"), "first\n" + lines);
  RunOptions atOffset;
  atOffset.args = {"/keep", "-", "-"};
  atOffset.stdinPath = dir.File("f.txt");
  atOffset.stdinOffset = 6;
  RunResult fromOffset = RunProgram(atOffset);
  EXPECT_EQ(fromOffset.status, 0);
  EXPECT_EQ(fromOffset.out.size(), convertedLines.size());
  EXPECT_TRUE(fromOffset.out == convertedLines);
}

// UTF-16 (by its byte-order mark or its NULs) and ISO-2022-JP (by its
// escapes) are refused, with how to convert them and no output; a given
// encoding is obeyed.
TEST(EncodingE2eTest, Utf16AndIso2022JpAreRefusedUnlessAnEncodingIsGiven) {
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"UTF-16", "\xff\xfe" + Iconv("UTF-16LE", "UTF-8", "広場\n")},
      {"UTF-16", Iconv("UTF-16BE", "UTF-8", "abc 広場\ndef\n")},
      {"ISO-2022-JP", Iconv("ISO-2022-JP", "UTF-8", "広場の駅\n")},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), c.input);
    RunOptions options;
    options.cwd = dir.path();
    options.args = {"in.txt", "out.txt"};
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, Console(std::string(c.name) +
                               "のテキストは変換できません。UTF-8に変換してから指定"
                               "してください（例: iconv -f " +
                               c.name + " -t UTF-8）。--> in.txt\n"))
        << c.name;
    EXPECT_FALSE(FileExists(dir.File("out.txt"))) << c.name;
    Conversion given = Convert(c.input, {"/sjis", "/m-"});
    EXPECT_EQ(given.run.status, 0) << c.name;
  }
}

TEST(EncodingE2eTest, EncodingKeyInTheSettingsFile) {
  struct Case {
    const char* ini;
    std::vector<std::string> options;
    std::string input;
    std::string output;
  } cases[] = {
      {"Encoding = UTF-8", {}, "広\xff\n", "廣\xff\n"},
      {"Encoding = UTF8", {}, "広\xff\n", "廣\xff\n"},
      {"Encoding = SJIS", {}, kPlace + "\n", kPlace + "\r\n"},
      {"Encoding = EUC", {}, EucJp("広\n"), EucJp("廣\n")},
      // Any other value is Auto.
      {"Encoding = Latin1", {}, "広場\n", "廣場\n"},
      {"Encoding = Latin1", {}, Sjis("広場\n"), Sjis("廣場\r\n")},
      // An option on the command line goes before the key.
      {"Encoding = SJIS", {"/utf8"}, "広\xff\n", "廣\xff\n"},
      {"Encoding = UTF-8", {"/sjis"}, kPlace + "\n", kPlace + "\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/m-");
    Conversion conversion = Convert(c.input, options, SjisIni(c.ini));
    EXPECT_EQ(Hex(conversion.output), Hex(c.output)) << c.ini;
    EXPECT_EQ(conversion.run.out, "") << c.ini;
    EXPECT_EQ(conversion.run.err, Completed()) << c.ini;
    EXPECT_EQ(conversion.run.status, 0) << c.ini;
  }
}

// Every table pair, in UTF-8 text and in EUC-JP text, written back in the
// input's encoding.
TEST(EncodingE2eTest, EveryTablePairInUtf8AndEucJp) {
  const std::vector<WholeTableConversion> cases = WholeTableConversions();
  for (Encoding encoding : {kUtf8, kEuc}) {
    for (const auto& c : cases) {
      std::vector<std::string> options = c.options;
      options.push_back("/jis90");
      options.push_back("/m-");
      if (encoding == kEuc) options.push_back("/euc");
      const char* mode = encoding == kEuc ? "EUC-JP: " : "UTF-8: ";
      Conversion conversion = Convert(Encoded(encoding, c.input), options);
      EXPECT_EQ(conversion.output, Encoded(encoding, c.output)) << mode << c.name;
      EXPECT_EQ(conversion.run.out, "") << mode << c.name;
      EXPECT_EQ(conversion.run.err, Completed()) << mode << c.name;
      EXPECT_EQ(conversion.run.status, 0) << mode << c.name;
    }
  }
}

// Unicode text has no 1978 code order: UTF-8 text is converted with the
// tables' JIS90 pairs whatever /jis78 says, while EUC-JP text gets the JIS78
// adjustment as Shift-JIS does.
TEST(EncodingE2eTest, Utf8TextTakesTheJis90PairsAndEucJpTheJis78Ones) {
  for (const Jis78Change& change : kJis78Changes) {
    const std::vector<std::string> before = CharactersOf(change.before);
    const std::vector<std::string> after = CharactersOf(change.after);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/m-"}, std::vector<std::string>{"/jis78", "/m-"}}) {
      Conversion utf8 = Convert(before[0], options);
      EXPECT_EQ(utf8.output, before[1]) << change.before << " " << options.size();
      EXPECT_EQ(utf8.run.err, Completed()) << change.before;
    }
    // Under JIS78 a retired pair converts nothing, and a changed one turns
    // its new looked-up character into its new partner.
    std::vector<std::string> options = {"/euc", "/m-"};
    bool retired = after[0] == "※";
    Conversion euc = Convert(EucJp(retired ? before[0] : after[0]), options);
    EXPECT_EQ(euc.output, EucJp(retired ? before[0] : after[1])) << "EUC-JP " << change.before;
    EXPECT_EQ(euc.run.err, Completed()) << change.before;
  }
}

// A user list may hold characters outside code page 932 when the input is
// UTF-8; a Shift-JIS settings file's lists are taken as the characters they
// map to. On the tests' Shift-JIS console a character without a code page
// 932 code shows as "?".
TEST(EncodingE2eTest, UserListsInUtf8Text) {
  struct Case {
    const char* name;
    std::string ini;
    std::string input;
    std::string output;
    std::string reports;
  } cases[] = {
      {"UTF-8 list outside CP932", Utf8Ini("ExUser = Yes\nUserExFrom = 𠮷\nUserExTo = 吉"),
       "𠮷野家\n", "吉野家\n", "\nout.txt (1) :(U)?->吉:"},
      {"UTF-8 list with a BOM", kBom + Utf8Ini("ExUser = Yes\nUserExFrom = 𠮷ｱ\nUserExTo = 吉ア"),
       "ｱ\n𠮷", "ア\n吉", "\nout.txt (1) :(U)ｱ->ア:\nout.txt (2) :(U)?->吉:"},
      {"Shift-JIS list", SjisIni("ExUser = Yes\nUserExFrom = ｱ亞\nUserExTo = ア!"), "ｱイ亜\n",
       "アイ!\n", "\nout.txt (1) :(U)ｱ->ア:(Q)亜->亞:(U)亞->!:"},
  };
  for (const Case& c : cases) {
    Conversion conversion = Convert(c.input, {}, c.ini);
    EXPECT_EQ(conversion.output, c.output) << c.name;
    EXPECT_EQ(conversion.run.out, Console(c.reports)) << c.name;
    // No warning: every character of the lists is usable here.
    EXPECT_EQ(conversion.run.err, Completed()) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
}

// In UTF-8 text each well-formed sequence is a character; every other byte
// goes out unchanged, and the character after it still converts.
TEST(EncodingE2eTest, Utf8BytesThatAreNoCharactersPassUnchanged) {
  const char* cases[] = {
      "\xe5",              // a lead byte alone, before the lead of 広 (E5 BA 83)
      "\xe5\xba",          // a sequence cut short
      "\xf0\x9f",          // a four-byte one cut short
      "\x80\xbf",          // continuation bytes alone
      "\xc0\xaf",          // an overlong form of "/"
      "\xe0\x80\xaf",      // another
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xfe\xff",
  };
  for (const char* bytes : cases) {
    const std::string input = std::string(bytes) + "広" + bytes;
    const std::string output = std::string(bytes) + "廣" + bytes;
    Conversion conversion = Convert(input, {"/utf8"});
    EXPECT_EQ(Hex(conversion.output), Hex(output)) << Hex(bytes);
    EXPECT_EQ(conversion.run.out, Console("\nout.txt (1) :(Q)広->廣:")) << Hex(bytes);
    EXPECT_EQ(conversion.run.err, Completed()) << Hex(bytes);
  }
}

// EUC-JP text: two-byte characters as their Shift-JIS partners, half-width
// katakana (8E xx) as their Shift-JIS byte, and three-byte characters (8F xx
// xx) never changed; the reports in the console's encoding.
TEST(EncodingE2eTest, EucJpText) {
  ASSERT_EQ(EucJp("ｱ"), "\x8e\xb1");
  ASSERT_EQ(EucJp("亜"), "\xb0\xa1");
  struct Case {
    const char* name;
    std::string ini;
    std::string input;
    std::string output;
    std::string reports;
  } cases[] = {
      {"table pairs over two lines", "", EucJp("駅\n広"), EucJp("驛\n廣"),
       "\nout.txt (1) :(Q)駅->驛:\nout.txt (2) :(Q)広->廣:"},
      {"half-width katakana from", SjisIni("ExUser = Yes\nUserExFrom = ｱ\nUserExTo = ア"),
       EucJp("ｱイ"), EucJp("アイ"), "\nout.txt (1) :(U)ｱ->ア:"},
      {"half-width katakana to", SjisIni("ExUser = Yes\nUserExFrom = ア\nUserExTo = ｱ"),
       EucJp("アイ"), EucJp("ｱイ"), "\nout.txt (1) :(U)ア->ｱ:"},
      // 8F B0 A1 is a character of its own, not 8F and 亜.
      {"three-byte characters stay", "", "\x8f" + EucJp("亜") + EucJp("亜"),
       "\x8f" + EucJp("亜") + EucJp("亞"), "\nout.txt (1) :(Q)亜->亞:"},
  };
  for (const Case& c : cases) {
    Conversion conversion = Convert(c.input, {"/euc"}, c.ini);
    EXPECT_EQ(Hex(conversion.output), Hex(c.output)) << c.name;
    EXPECT_EQ(conversion.run.out, Console(c.reports)) << c.name;
    EXPECT_EQ(conversion.run.err, Completed()) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
}

// DOS line ends (LF written as CR LF, CR and NUL dropped, a Ctrl-Z ends the
// text) are the default for Shift-JIS; Keep (every byte not exchanged goes
// out as it came) for UTF-8 and EUC-JP. In Keep mode a report's line is the
// count of LF bytes before it plus one.
TEST(LineEndsE2eTest, DosAndKeepModes) {
  const std::string keepIn = "駅\r\n前\r国\n" + kNul + "広\x1a学\n";
  const std::string keepOut = "驛\r\n前\r國\n" + kNul + "廣\x1a學\n";
  const std::string keepReports =
      "\nout.txt (1) :(Q)駅->驛:\nout.txt (2) :(Q)国->國:\nout.txt (3) :(Q)広->廣:(Q)学->學:";
  // Ctrl-Z padding only, which ends the text silently.
  const std::string dosIn = "駅\r\n前\r国\n" + kNul + "広\n\x1a\x1a";
  const std::string dosOut = "驛\r\n前國\r\n廣\r\n";
  const std::string dosReports =
      "\nout.txt (1) :(Q)駅->驛:\nout.txt (2) :(Q)国->國:\nout.txt (3) :(Q)広->廣:";
  struct Case {
    const char* name;
    Encoding encoding;
    std::vector<std::string> options;
    const char* ini;  // a line of the settings file, or ""
    bool keep;
  } cases[] = {
      {"Shift-JIS", kSjis, {}, "", false},
      {"Shift-JIS /keep", kSjis, {"/keep"}, "", true},
      {"Shift-JIS LineEnds = Keep", kSjis, {}, "LineEnds = Keep", true},
      {"Shift-JIS LineEnds = Keep, /dos", kSjis, {"/dos"}, "LineEnds = Keep", false},
      {"UTF-8", kUtf8, {}, "", true},
      {"UTF-8 /dos", kUtf8, {"/dos"}, "", false},
      {"UTF-8 /keep, then /dos", kUtf8, {"/keep", "/dos"}, "", false},
      {"UTF-8 LineEnds = DOS", kUtf8, {}, "LineEnds = DOS", false},
      {"UTF-8 LineEnds = DOS, /keep", kUtf8, {"/keep"}, "LineEnds = DOS", true},
      {"EUC-JP", kEuc, {"/euc"}, "", true},
      {"EUC-JP /dos", kEuc, {"/euc", "/dos"}, "", false},
  };
  for (const Case& c : cases) {
    const std::string ini = *c.ini != '\0' ? SjisIni(c.ini) : "";
    Conversion conversion =
        Convert(Encoded(c.encoding, c.keep ? keepIn : dosIn), c.options, ini);
    EXPECT_EQ(Hex(conversion.output), Hex(Encoded(c.encoding, c.keep ? keepOut : dosOut)))
        << c.name;
    EXPECT_EQ(conversion.run.out, Console(c.keep ? keepReports : dosReports))
        << c.name;
    // In DOS mode the CR alone after 前 loses its line end, and the run says
    // so.
    const std::string lostLineEnd =
        c.keep ? "" : Console("in.txtの2行目のCRの後にLFがありません。DOSモードの読み込みは"
                              "CRを除くので、その行は次の行とつながりました。CRを残すには "
                              "/keep を指定してください。\n");
    EXPECT_EQ(conversion.run.err, Completed() + lostLineEnd) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
}

// In DOS mode, text after the Ctrl-Z that ends the input is lost: a warning
// after the completion message names the input and the line where reading
// stopped and points to /keep. Ctrl-Z padding at the end says nothing.
TEST(CtrlZE2eTest, TextAfterTheMarkIsWarnedAbout) {
  std::string elevenLines;
  for (int i = 0; i < 11; ++i) elevenLines += "a\n";
  struct Case {
    const char* name;
    Encoding encoding;
    std::vector<std::string> options;
    std::string input;
    std::string output;
    int warnedLine;  // 0: no warning
  } cases[] = {
      {"text on line 12", kSjis, {}, elevenLines + "b\x1a" "c\n", CrLf(elevenLines) + "b", 12},
      {"a line end after the mark", kSjis, {}, "a\x1a\r\n", "a", 1},
      {"text after padding", kSjis, {}, "a\n\x1a\x1a" "b", "a\r\n", 2},
      {"NUL after the mark", kSjis, {}, "a\x1a" + kNul, "a", 1},
      {"a Ctrl-Z at the end", kSjis, {}, "a\x1a", "a", 0},
      {"padding at the end", kSjis, {}, "a\r\n\x1a\x1a\x1a", "a\r\n", 0},
      {"only a Ctrl-Z", kSjis, {}, "\x1a", "", 0},
      {"UTF-8 /dos", kUtf8, {"/dos"}, "広\n前\x1a広", "廣\r\n前", 2},
      {"UTF-8 /dos, padding", kUtf8, {"/dos"}, "広\n前\x1a", "廣\r\n前", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/m-");
    Conversion conversion = Convert(Encoded(c.encoding, c.input), options);
    EXPECT_EQ(Hex(conversion.output), Hex(Encoded(c.encoding, c.output))) << c.name;
    EXPECT_EQ(conversion.run.out, "") << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
    const std::string& err = conversion.run.err;
    const std::string completed = Completed();
    if (c.warnedLine == 0) {
      EXPECT_EQ(err, completed) << c.name;
      continue;
    }
    if (err.size() <= completed.size() || err.compare(0, completed.size(), completed) != 0) {
      ADD_FAILURE() << c.name << ": no warning after the completion message: " << err;
      continue;
    }
    const std::string warning = err.substr(completed.size());
    EXPECT_NE(warning.find("in.txt"), std::string::npos) << c.name << ": " << warning;
    EXPECT_NE(warning.find("/keep"), std::string::npos) << c.name << ": " << warning;
    EXPECT_NE(warning.find(std::to_string(c.warnedLine)), std::string::npos)
        << c.name << ": " << warning;
  }
}

// With none of the new options or keys, a Shift-JIS file that is not UTF-8
// converts as it always has.
TEST(EncodingE2eTest, ShiftJisFileConvertsAsBefore) {
  const std::string input =
      Sjis("駅前の広場。\nｱｲ\r\n") + "\x80\xff" + kNul + Sjis("国\r\x1a");
  const std::string output = Sjis("驛前の廣場。\r\nｱｲ\r\n") + "\x80\xff" + Sjis("國");
  Conversion conversion = Convert(input, {});
  EXPECT_EQ(Hex(conversion.output), Hex(output));
  EXPECT_EQ(conversion.run.out,
            Console("\nout.txt (1) :(Q)駅->驛:(Q)広->廣:\nout.txt (3) :(Q)国->國:"));
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

}  // namespace
