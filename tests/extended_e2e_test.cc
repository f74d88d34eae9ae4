// The extended old forms through the program: on by default for UTF-8 text,
// asked for with /e+ or the Extended key in Shift-JIS text, never a change
// in EUC-JP text, and nothing changed where they are off.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

const std::string kFe00 = "\xef\xb8\x80";  // variation selector 1

std::string Ini(const std::string& lines) { return CrLf("[Jikaen]\n" + lines + "\n"); }

struct Case {
  const char* name;
  std::vector<std::string> options;
  std::string ini;  // the settings file's lines, "" for none
  std::string input;
  std::string output;
  std::string reports;  // as the console takes them
  // The console writes UTF-8 (its lines end in LF), else Shift-JIS (CR LF).
  bool utf8Console = false;
};

// The console the reports of UTF-8 text are read on, so that every
// character of them shows.
const std::vector<std::string> kUtf8Console = {"JIKAEN_CONSOLE=UTF-8"};

void Check(const Case& c) {
  Conversion conversion = ConvertInFolder(c.input, c.options, c.ini.empty() ? "" : Ini(c.ini),
                                          c.utf8Console ? kUtf8Console : std::vector<std::string>{});
  EXPECT_EQ(conversion.output, c.output) << c.name;
  EXPECT_EQ(conversion.run.out, c.reports) << c.name;
  EXPECT_EQ(conversion.run.status, 0) << c.name;
}

TEST(ExtendedE2eTest, Utf8TextTakesEveryOldFormOfTheListByDefault) {
  const std::string oldText = "狀態を記錄した。每日步く。黑と綠。\n";
  const std::string newText = "状態を記録した。毎日歩く。黒と緑。\n";
  const Case cases[] = {
      {"old to new", {"/n"}, "", oldText, newText,
       "\nout.txt (1) :(N)狀->状:(N)錄->録:(N)每->毎:(N)步->歩:(N)黑->黒:(N)綠->緑:", true},
      {"new to old", {"/q"}, "", newText, oldText,
       "\nout.txt (1) :(Q)状->狀:(Q)録->錄:(Q)毎->每:(Q)歩->步:(Q)黒->黑:(Q)緑->綠:", true},
      {"/e- turns them off", {"/n", "/e-"}, "", oldText, oldText, ""},
      {"so does the key", {"/n"}, "Extended = No", oldText, oldText, ""},
      {"/e+ goes before the key", {"/n", "/e+", "/m-"}, "Extended = No", oldText, newText, ""},
  };
  for (const Case& c : cases) Check(c);
}

// An old form that is only a compatibility ideograph: its three spellings
// become the new form; new to old writes the variation sequence; other
// sequences stay, a built-in pair's among them.
TEST(ExtendedE2eTest, CompatibilityFormsAndVariationSequences) {
  const std::string sha = "\xef\xa9\x8c";      // 社 U+FA4C
  const std::string mono = "\xef\xa9\x9b";     // 者 U+FA5B
  const std::string vs17 = "\xf3\xa0\x84\x80";  // U+E0100
  const Case cases[] = {
      {"old to new", {"/n", "/m-"}, "", sha + "と社" + kFe00 + "と者\n", "社と社と者\n", ""},
      {"new to old", {"/q", "/m-"}, "", "会社の者\n", "會社" + kFe00 + "の者" + kFe00 + "\n", ""},
      {"a compatibility ideograph stays", {"/q", "/m-"}, "", mono + "\n", mono + "\n", ""},
      {"other sequences stay", {"/n", "/m-"}, "", "國" + vs17 + "國\n", "國" + vs17 + "国\n", ""},
      {"reports show the sequence", {"/n"}, "", "社" + kFe00 + "\n", "社\n",
       "\nout.txt (1) :(N)社" + kFe00 + "->社:", true},
  };
  for (const Case& c : cases) Check(c);
}

// Shift-JIS text keeps what it always had unless /e+ asks for the old forms
// of code page 932's extension rows; EUC-JP text never changes by them.
TEST(ExtendedE2eTest, ShiftJisOnlyWhenAskedAndEucJpNever) {
  const std::string rowsFa = "\xfa\xba";  // 德 in rows FA-FC
  const std::string rowsEd = "\xed\x9e";  // 德 in rows ED-EE
  const Case cases[] = {
      {"Shift-JIS as it was", {"/sjis", "/q", "/m-"}, "", Sjis("徳\n"), Sjis("徳\r\n"), ""},
      {"Shift-JIS old forms as they were", {"/sjis", "/n", "/m-"}, "", rowsFa + rowsEd + "\n",
       rowsFa + rowsEd + "\r\n", ""},
      {"/e+ new to old", {"/sjis", "/q", "/e+"}, "", Sjis("徳\n"), rowsFa + "\r\n",
       CrLf("\nout.txt (1) :(Q)" + Sjis("徳") + "->" + rowsFa + ":")},
      {"/e+ old to new", {"/sjis", "/n", "/e+", "/m-"}, "", rowsFa + rowsEd + "\n", Sjis("徳徳\r\n"),
       ""},
      {"the key", {"/sjis", "/q", "/m-"}, "Extended = Yes", Sjis("徳\n"), rowsFa + "\r\n", ""},
      {"EUC-JP", {"/euc", "/q", "/e+", "/m-"}, "", EucJp("徳\n"), EucJp("徳\n"), ""},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace

namespace {

// The old form by the word with /w or Words = Yes, new to old only.
TEST(WordsE2eTest, WordsDecideTheOldFormAndMarkWhatIsUncertain) {
  const Case cases[] = {
      {"UTF-8", {"/w"}, "", "弁護士と花弁、台風。\n試合弁当\n", "辯護士と花瓣、颱風。\n試合辨當\n",
       "\nout.txt (1) :(Q)弁->辯:(Q)弁->瓣:(Q)台->颱:\nout.txt (2) :"
       "(Q?)弁->辨/辯/瓣/辮/辦:(Q)当->當:", true},
      {"without the words", {}, "", "弁護士と台風\n", "辨護士と臺風\n",
       "\nout.txt (1) :(Q)弁->辨:(Q)台->臺:", true},
      {"the key", {"/m-"}, "Words = Yes", "弁護士\n", "辯護士\n", ""},
      {"/w- goes before the key", {"/m-", "/w-"}, "Words = Yes", "弁護士\n", "辨護士\n", ""},
      {"old to new is as ever", {"/n", "/w", "/m-"}, "", "辯護士\n", "弁護士\n", ""},
      {"Shift-JIS lacks 辦", {"/w", "/sjis"}, "", Sjis("合弁\n"), Sjis("合弁\r\n"),
       CrLf("\nout.txt (1) :" + Sjis("(Q?)弁->弁/辨/辯/瓣/辮:"))},
  };
  for (const Case& c : cases) Check(c);
}

// A word is found where a block the input is read in ends inside it, and in
// a large file converted in parts side by side, on every line.
TEST(WordsE2eTest, WordsAcrossBlocksAndParts) {
  for (size_t before : {509, 510, 511, 512, 4605, 4606}) {
    std::string pad(before, 'a');
    Case c = {"block", {"/w", "/m-", "/utf8"}, "", pad + "弁護士\n", pad + "辯護士\n", ""};
    Check(c);
  }
  std::string input, output;
  for (int i = 0; input.size() < 3000000; ++i) {
    input += i % 3 == 0 ? "台風と弁護士\n" : i % 3 == 1 ? "x花弁\n" : "欠伸を間欠に\n";
    output += i % 3 == 0 ? "颱風と辯護士\n" : i % 3 == 1 ? "x花瓣\n" : "欠伸を間歇に\n";
  }
  Conversion conversion = ConvertInFolder(input, {"/w", "/m-"});
  EXPECT_TRUE(conversion.output == output) << conversion.output.size();
}

}  // namespace

namespace {

// Runs "<folder>/jikaen <options> <folder>/in.txt <folder>/out.txt" from a
// folder of its own below, with the settings file and the file of words
// (given bytes) beside the program.
Conversion WithWordsFile(const std::string& input, const std::vector<std::string>& options,
                         const std::string& ini, const std::string& words) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), input);
  WriteFile(dir.File("jikaen.ini"), Ini(ini));
  WriteFile(dir.File("words.txt"), words);
  ScopedTempDir elsewhere;
  RunOptions run;
  run.env = kUtf8Console;
  run.cwd = elsewhere.path();
  run.argv0 = dir.File("jikaen");
  run.args = options;
  run.args.push_back(dir.File("in.txt"));
  run.args.push_back(dir.File("out.txt"));
  Conversion conversion;
  conversion.run = RunProgram(run);
  conversion.output = ReadFile(dir.File("out.txt"));
  return conversion;
}

// The user's words, from the file WordsFile names beside the settings file:
// the longest at the earliest place is written whole before every other
// exchange, new to old and old to new; equal sides keep a word; bad lines
// are told and left out.
TEST(WordsE2eTest, TheUsersWordsFile) {
  const std::string words =
      "倉沢\t倉澤\n# a comment\n\n弁当箱\t辨當函\n弁当\t辯當\nno tab\n弁\t\n長い\t短\n"
      "一二三四五六七八九\t一二三四五六七八九\n";
  Conversion q = WithWordsFile("倉沢さんの弁当箱と弁当と弁護士\n", {"/q", "/w"},
                               "WordsFile = words.txt", words);
  EXPECT_EQ(q.output, "倉澤さんの辨當函と辯當と辯護士\n");
  // Reports: after the header that names the output, a group per character
  // a word changes.
  const std::string groups = "(U)沢->澤:(U)弁->辨:(U)当->當:(U)箱->函:(U)弁->辯:(U)当->當:(Q)弁->辯:";
  EXPECT_EQ(q.run.out.substr(0, 1), "\n");
  EXPECT_EQ(q.run.out.substr(q.run.out.size() - std::min(q.run.out.size(), groups.size())), groups);
  // Each bad line is told by the file's name (as the system writes its
  // folder) and its number.
  for (const char* line : {"words.txt の 6 行目は", "words.txt の 7 行目は", "words.txt の 8 行目は",
                           "words.txt の 9 行目は"}) {
    EXPECT_NE(q.run.err.find(line), std::string::npos) << line << "\n" << q.run.err;
  }
  EXPECT_EQ(q.run.err.find(" の 5 行目"), std::string::npos);

  // Old to new: the old word becomes the new word; a word with equal sides
  // stays as it is, though its characters alone would change.
  Conversion n = WithWordsFile("倉澤と澤、藤澤\n", {"/n", "/w", "/m-"}, "WordsFile = words.txt",
                               "藤澤\t藤澤\n倉沢\t倉澤\n");
  EXPECT_EQ(n.output, "倉沢と沢、藤澤\n");

  // A Shift-JIS file of words for Shift-JIS text.
  Conversion s = WithWordsFile(Sjis("倉沢\n"), {"/q", "/w", "/m-"}, "WordsFile = words.txt",
                               Sjis("倉沢\t倉澤\r\n"));
  EXPECT_EQ(s.output, Sjis("倉澤\r\n"));
  // Without /w the file is not read.
  Conversion off = WithWordsFile("弁当\n", {"/q", "/m-"}, "WordsFile = words.txt",
                                 "弁当\t辯當\nbad\n");
  EXPECT_EQ(off.output, "辨當\n");
  EXPECT_EQ(off.run.err.find(" 行目"), std::string::npos);
}

}  // namespace
