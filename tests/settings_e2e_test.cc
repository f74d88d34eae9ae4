// The settings file seen through the program's behaviour: the program is
// started as <folder>/jikaen, so it reads <folder>/jikaen.ini, and converts
// <folder>/test.txt from that folder.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/support.h"

namespace {

const char kNoSettingsFile[] = "\x01";  // a marker no settings text holds

// One run of the program in a fresh folder.
class SettingsRun {
 public:
  // iniLines (UTF-8) stand under the header "[Jikaen]" of jikaen.ini, which
  // is written with CR LF line ends; kNoSettingsFile leaves the file out.
  SettingsRun(const std::string& iniLines, const std::string& inputUtf8,
              const std::vector<std::string>& args) {
    if (iniLines != kNoSettingsFile) {
      WriteFile(dir_.File("jikaen.ini"),
                CrLf(Sjis("; test settings\n[Jikaen]\n" + iniLines + "\n")));
    }
    WriteFile(dir_.File("test.txt"), CrLf(Sjis(inputUtf8)));
    RunOptions options;
    options.argv0 = dir_.File("jikaen");
    options.cwd = dir_.path();
    options.args = args;
    result = RunProgram(options);
  }

  std::string Output(const std::string& name) const {
    return ReadFile(dir_.File(name));
  }
  bool Exists(const std::string& name) const {
    return FileExists(dir_.File(name));
  }

  RunResult result;

 private:
  ScopedTempDir dir_;
};

// The per-change reports on standard output, as they reach it.
std::string Reports(const std::string& utf8) { return CrLf(Sjis(utf8)); }

TEST(SettingsE2e, DerivedOutputNameFollowsTheSettings) {
  struct Case {
    std::string ini;
    std::vector<std::string> args;
    std::string outName;
  } cases[] = {
      {kNoSettingsFile, {"test.txt"}, "test.q"},
      {"", {"test.txt"}, "test.q"},
      {"Exchange = ToNew", {"test.txt"}, "test.n"},
      {"Exchange = No", {"test.txt"}, "test.i"},
      {"Exchange = No\nExItaiji = No\nExUser = Yes", {"test.txt"}, "test.u"},
      {"Exchange = No\nExItaiji = No", {"test.txt"}, "test.x"},
      {"exchange = no\nexitaiji = no", {"test.txt"}, "test.x"},
      {"Exchange = No", {"/i-", "/u", "test.txt"}, "test.u"},
      {"Exchange = No", {"/i-", "/u-", "test.txt"}, "test.x"},
      {"Exchange = No", {"/q", "test.txt"}, "test.q"},
      {"Exchange = No", {"/n", "test.txt"}, "test.n"},
      {"Exchange = ToNew", {"/q", "test.txt"}, "test.q"},
  };
  const char* names[] = {"test.q", "test.n", "test.i", "test.u", "test.x"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini + " / " + c.args[0]);
    SettingsRun run(c.ini, "abc\n", c.args);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.Output(c.outName), "abc\r\n");
    for (const char* name : names) {
      if (name != c.outName) {
        EXPECT_FALSE(run.Exists(name)) << name;
      }
    }
  }
}

TEST(SettingsE2e, CodeJis90ListsTheTablesUnadjusted) {
  SettingsRun jis90ByFile("Code = JIS90", "", {"/t"});
  SettingsRun jis90ByOption(kNoSettingsFile, "", {"/t", "/jis90"});
  SettingsRun jis78ByDefault(kNoSettingsFile, "", {"/t"});
  SettingsRun jis78ByOption("Code = JIS90", "", {"/jis78", "/t"});
  for (const SettingsRun* run :
       {&jis90ByFile, &jis90ByOption, &jis78ByDefault, &jis78ByOption}) {
    EXPECT_EQ(run->result.status, 0);
    EXPECT_FALSE(run->Exists("test.q"));
  }
  const std::string retired = Sjis("※");
  // Under JIS90 nothing is retired: 尭 (new form 57) and 凛 (variant 64)
  // are listed as they are built in.
  EXPECT_EQ(jis90ByFile.result.out, jis90ByOption.result.out);
  EXPECT_EQ(jis90ByFile.result.out.find(retired), std::string::npos);
  EXPECT_NE(jis90ByFile.result.out.find(Sjis("尭")), std::string::npos);
  EXPECT_NE(jis90ByFile.result.out.find(Sjis("凛")), std::string::npos);
  // The option overrides the file: the tables are adjusted for JIS78.
  EXPECT_EQ(jis78ByOption.result.out, jis78ByDefault.result.out);
  EXPECT_NE(jis78ByDefault.result.out.find(retired), std::string::npos);
  EXPECT_EQ(jis78ByDefault.result.out.find(Sjis("凛")), std::string::npos);
}

TEST(SettingsE2e, MessageNoGivesNoReports) {
  SettingsRun quiet("Message = No ; quiet", "亜\n", {"test.txt"});
  EXPECT_EQ(quiet.result.status, 0);
  EXPECT_EQ(quiet.result.out, "");
  EXPECT_EQ(quiet.Output("test.q"), CrLf(Sjis("亞\n")));

  SettingsRun reported("Message = No", "亜\n", {"/m", "test.txt"});
  EXPECT_EQ(reported.result.out, Reports("\ntest.q (1) :(Q)亜->亞:"));
  EXPECT_EQ(reported.Output("test.q"), CrLf(Sjis("亞\n")));
}

TEST(SettingsE2e, UserExchangeAndNeverConvertList) {
  // The built-in exchanges are off, so only the user exchange acts; 斉 is
  // cut from UserExFrom because UserExTo has one character only.
  SettingsRun user(
      "Exchange = No\nExItaiji = No\nExUser = Yes\n"
      "UserExFrom = 沢斉\nUserExTo = 澤",
      "沢斉\n穐\n", {"test.txt"});
  EXPECT_EQ(user.result.status, 0);
  EXPECT_EQ(user.Output("test.u"), CrLf(Sjis("澤斉\n穐\n")));
  EXPECT_EQ(user.result.out, Reports("\ntest.u (1) :(U)沢->澤:"));

  // One-byte characters, and a list that stays unused without ExUser.
  const char kLetters[] = "UserExFrom = abc\nUserExTo = xyz";
  SettingsRun letters(std::string("ExUser = Yes\n") + kLetters, "cab\n",
                      {"/m-", "test.txt"});
  EXPECT_EQ(letters.Output("test.q"), "zxy\r\n");
  SettingsRun unused(kLetters, "cab\n", {"test.txt"});
  EXPECT_EQ(unused.Output("test.q"), "cab\r\n");

  // NotExchange keeps 亜 from the tables; 悪 is still changed.
  SettingsRun kept("NotExchange = 亜", "亜悪\n", {"test.txt"});
  EXPECT_EQ(kept.Output("test.q"), CrLf(Sjis("亜惡\n")));
  EXPECT_EQ(kept.result.out, Reports("\ntest.q (1) :(Q)悪->惡:"));
}

TEST(SettingsE2e, CommandLineOverridesEveryKey) {
  const char kEveryKey[] =
      "Exchange = ToNew\nCode = JIS90\nExItaiji = No\nExUser = Yes\n"
      "Message = No\nUserExFrom = x\nUserExTo = y";

  // The file alone: old to new under JIS90 (堯 becomes 尭), no variants,
  // the user exchange, no reports.
  SettingsRun byFile(kEveryKey, "堯穐x亞\n", {"test.txt"});
  EXPECT_EQ(byFile.result.status, 0);
  EXPECT_EQ(byFile.Output("test.n"), CrLf(Sjis("尭穐y亜\n")));
  EXPECT_EQ(byFile.result.out, "");

  // Every key turned back on the command line: new to old under JIS78
  // (尭 is retired there and stays), variants, no user exchange, reports.
  SettingsRun overridden(kEveryKey, "尭穐x亜\n",
                         {"/q", "/jis78", "/i", "/u-", "/m", "test.txt"});
  EXPECT_EQ(overridden.result.status, 0);
  EXPECT_FALSE(overridden.Exists("test.n"));
  EXPECT_EQ(overridden.Output("test.q"), CrLf(Sjis("尭秋x亞\n")));
  EXPECT_EQ(overridden.result.out,
            Reports("\ntest.q (1) :(I)穐->秋:(Q)亜->亞:"));
}

// The settings file's places, each file making the derived output name
// tell which one was read.
TEST(SettingsE2e, FirstPlaceThatExistsIsRead) {
  enum Place { kChosen, kXdg, kHome, kProgram, kNoPlace };
  const char* const kExtension[] = {"n", "i", "u", "x", "q"};
  const char* const kLines[] = {
      "Exchange = ToNew", "Exchange = No", "Exchange = No\nExItaiji = No\nExUser = Yes",
      "Exchange = No\nExItaiji = No"};
  struct Case {
    std::vector<std::string> env;  // "@" stands for the test's folder
    std::vector<Place> files;       // the places that hold a file
    Place read;
  } cases[] = {
      {{"JIKAEN_INI=@/chosen.ini", "XDG_CONFIG_HOME=@/xdg", "HOME=@/home"},
       {kChosen, kXdg, kHome, kProgram}, kChosen},
      // $JIKAEN_INI names the one file: when it is missing, no file is read.
      {{"JIKAEN_INI=@/chosen.ini", "XDG_CONFIG_HOME=@/xdg", "HOME=@/home"},
       {kXdg, kHome, kProgram}, kNoPlace},
      {{"JIKAEN_INI=", "XDG_CONFIG_HOME=@/xdg", "HOME=@/home"}, {kChosen, kXdg, kHome, kProgram}, kXdg},
      {{"XDG_CONFIG_HOME=@/xdg", "HOME=@/home"}, {kHome, kProgram}, kProgram},
      {{"HOME=@/home"}, {kXdg, kHome, kProgram}, kHome},
      {{"XDG_CONFIG_HOME=", "HOME=@/home"}, {kXdg, kHome, kProgram}, kHome},
      // A relative folder is ignored, as if unset: the run's working folder
      // holds xdg/ and home/.
      {{"XDG_CONFIG_HOME=xdg", "HOME=@/home"}, {kXdg, kHome, kProgram}, kHome},
      {{"XDG_CONFIG_HOME=xdg", "HOME=home"}, {kXdg, kHome, kProgram}, kProgram},
      {{"HOME=@/home"}, {kProgram}, kProgram},
      {{}, {kChosen, kXdg, kHome, kProgram}, kProgram},
      {{}, {}, kNoPlace},
  };
  const char* const kPaths[] = {"chosen.ini", "xdg/jikaen/jikaen.ini",
                                "home/.config/jikaen/jikaen.ini", "bin/jikaen.ini"};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    std::string label;
    for (Place place : c.files) {
      std::string path = dir.File(kPaths[place]);
      std::string folder = path.substr(0, path.rfind('/'));
      std::string made;
      for (size_t at = 0; (at = folder.find('/', at + 1)) != std::string::npos || made != folder;) {
        made = at == std::string::npos ? folder : folder.substr(0, at);
        mkdir(made.c_str(), 0777);
        if (at == std::string::npos) break;
      }
      WriteFile(path, CrLf("[Jikaen]\n" + std::string(kLines[place]) + "\n"));
    }
    WriteFile(dir.File("test.txt"), "abc\r\n");
    RunOptions options;
    options.argv0 = dir.File("bin/jikaen");
    options.cwd = dir.path();
    options.args = {"test.txt"};
    for (std::string e : c.env) {
      size_t at = e.find('@');
      if (at != std::string::npos) e.replace(at, 1, dir.path());
      options.env.push_back(e);
      label += e + " ";
    }
    // A Windows program's own place is %APPDATA%\jikaen\jikaen.ini (Wine
    // sets APPDATA itself; the platform's unit tests cover it): the POSIX
    // variables name none of its places.
    Place read = c.read;
    if (ProgramTakesWindowsNames() && (read == kXdg || read == kHome)) read = kProgram;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_TRUE(FileExists(dir.File(std::string("test.") + kExtension[read]))) << label;
  }
}

// Standard error of a completed conversion of test.txt into test.q.
std::string Completed() {
  return CrLf(std::string(kBannerText) + Sjis("処理中....\ntest.qに出力しました。\n"));
}

// A key line under [Jikaen] whose key the program does not know is named,
// with the file and the line; values are read as ever, without a word; the
// keys of another section are not looked at.
TEST(SettingsE2e, KeysThatSetNothingAreNamedAndTheRunGoesOn) {
  ScopedTempDir dir;
  // Named as given, by $JIKAEN_INI.
  WriteFile(dir.File("settings.ini"),
            CrLf(Sjis("; test settings\n[Jikaen]\nMesage = No\nExchange = ToOld\n; Mesage = No\n"
                      "\tCode = JIS90\nmessage = no\nnoequals\n[Other]\nFoo = 1\n")));
  WriteFile(dir.File("test.txt"), Sjis("亜"));
  RunOptions options;
  options.argv0 = dir.File("jikaen");
  options.cwd = dir.path();
  options.args = {"test.txt"};
  options.env = {"JIKAEN_INI=settings.ini"};
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  const std::string notAKey = Sjis("設定ファイルのキーではありません。--> ");
  EXPECT_EQ(r.err, notAKey + "settings.ini:3: Mesage\r\n" + notAKey + "settings.ini:6: \tCode \r\n" +
                       Completed());
  // message = no took effect: no reports.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir.File("test.q")), Sjis("亞"));
}

TEST(SettingsE2e, ChosenSettingsFileThatIsMissingIsNamed) {
  ScopedTempDir dir;
  WriteFile(dir.File("test.txt"), "abc\r\n");
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nExchange = ToNew\r\n");
  for (const std::string& chosen : {dir.File("none.ini"), dir.path()}) {
    RunOptions options;
    options.argv0 = dir.File("jikaen");
    options.cwd = dir.path();
    options.args = {"/m-", "test.txt"};
    options.env = {"JIKAEN_INI=" + chosen};
    RunResult r = RunProgram(options);
    std::string reason = chosen == dir.path() ? " (Is a directory)" : " (No such file or directory)";
    EXPECT_EQ(SameReasons(r.err),
              SameReasons(Sjis("設定ファイルがありません。--> ") + "JIKAEN_INI=" + chosen + reason +
                          "\r\n" + Completed()))
        << chosen;
    EXPECT_EQ(r.status, 0) << chosen;
    // No other file is read in its place.
    EXPECT_TRUE(FileExists(dir.File("test.q"))) << chosen;
    std::remove(dir.File("test.q").c_str());
  }
}

// A settings file saved as UTF-8: with a byte-order mark or without, its
// lists are taken as UTF-8 and made into Shift-JIS; a character that has no
// code there is left out with its partner, and named.
TEST(SettingsE2e, Utf8SettingsFileListsAreMadeIntoShiftJis) {
  const std::string kBom = "\xef\xbb\xbf";
  const std::string kWarning = Sjis("設定ファイルの文字 ");
  const std::string kNotInSjis = Sjis(" はShift-JISにないので使いません。--> ");
  struct Case {
    std::string ini;        // UTF-8, the lines after the header
    bool bom;
    std::string input;      // UTF-8, converted with /m- and written as Shift-JIS
    std::string output;
    std::string warnings;   // as Shift-JIS bytes
  } cases[] = {
      // The half-width ｢ of a UTF-8 file is the Shift-JIS byte A2.
      {"ExUser = Yes\nUserExFrom = ｢\nUserExTo = 『", false, "｢a", "『a", ""},
      {"ExUser = Yes\nUserExFrom = ｢\nUserExTo = 『", true, "｢a", "『a", ""},
      // Cut by UTF-8 characters: あい stay, う has no partner.
      {"ExUser = Yes\nUserExFrom = あいう\nUserExTo = アイ", false, "あいう", "アイう", ""},
      {"ExUser = Yes\nUserExFrom = あ𠮷い\nUserExTo = アイウ", true, "あいう", "アウう",
       kWarning + "U+20BB7" + kNotInSjis + "UserExFrom\r\n"},
      {"ExUser = Yes\nUserExFrom = かきく\nUserExTo = カ😀ク", true, "かきく", "カきク",
       kWarning + "U+1F600" + kNotInSjis + "UserExTo\r\n"},
      {"NotExchange = 𠮷国", true, "国", "国",
       kWarning + "U+20BB7" + kNotInSjis + "NotExchange\r\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("jikaen.ini"), (c.bom ? kBom : "") + CrLf("[Jikaen]\n" + c.ini + "\n"));
    WriteFile(dir.File("test.txt"), Sjis(c.input));
    RunOptions options;
    options.argv0 = dir.File("jikaen");
    options.cwd = dir.path();
    options.args = {"/m-", "test.txt", "out.txt"};
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 0) << c.ini;
    EXPECT_EQ(ReadFile(dir.File("out.txt")), Sjis(c.output)) << c.ini;
    EXPECT_EQ(r.err, c.warnings + CrLf(std::string(kBannerText) + Sjis("処理中....") +
                                       Sjis("\nout.txtに出力しました。\n")))
        << c.ini;
  }
}

}  // namespace
