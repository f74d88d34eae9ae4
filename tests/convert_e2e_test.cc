// The conversion pass through the program: every table pair, the order of
// the exchanges, the never-convert list and the user exchange, bytes that
// are no characters, the change reports and the messages that end a pass.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "convert/tables_testdata.h"
#include "tests/support/support.h"

namespace {

// Runs "jikaen <options> in.txt out.txt" in a fresh folder on the input.
// Settings, when given (as UTF-8 with "\n" line ends), are written as
// Shift-JIS with CR LF to jikaen.ini beside the program.
Conversion Convert(const std::string& input, std::vector<std::string> options,
                   const std::string& settings = "") {
  return ConvertInFolder(input, options, settings.empty() ? "" : CrLf(Sjis(settings)));
}

// What standard error shows up to the pass's last message.
std::string Start() { return CrLf(kBannerText) + Sjis("処理中...."); }

// Standard error of a completed pass into out.txt.
std::string Completed() { return Start() + CrLf(Sjis("\nout.txtに出力しました。\n")); }

// Change reports as they reach standard output.
std::string Reports(const std::string& utf8) { return CrLf(Sjis(utf8)); }

TEST(ConvertE2eTest, EveryTablePairInEachDirection) {
  for (const WholeTableConversion& c : WholeTableConversions()) {
    std::vector<std::string> options = c.options;
    options.push_back("/jis90");
    options.push_back("/m-");
    Conversion conversion = Convert(Sjis(c.input), options);
    EXPECT_EQ(conversion.output, Sjis(c.output)) << c.name;
    EXPECT_EQ(conversion.run.out, "") << c.name;
    EXPECT_EQ(conversion.run.err, Completed()) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
  // The derived cases differ from the plain partner tables where they must.
  const std::string newForms = kNewKanjiRows.Text();
  const std::string oldForms = kOldKanjiRows.Text();
  const std::string standards = kSeijiRows.Text();
  EXPECT_NE(Exchanged(newForms, newForms, oldForms), oldForms);
  EXPECT_NE(Exchanged(standards, oldForms, newForms), standards);
}

TEST(ConvertE2eTest, VariantThenOldOrNewForm) {
  struct {
    std::vector<std::string> options;
    const char* input;
    const char* output;
    const char* reports;
  } cases[] = {
      {{"/n"}, "圀", "国", "\nout.txt (1) :(I)圀->國:(N)國->国:"},
      {{"/n"}, "駈", "駆", "\nout.txt (1) :(I)駈->驅:(N)驅->駆:"},
      {{"/q"}, "駈", "驅", "\nout.txt (1) :(I)駈->驅:"},
      {{"/q"}, "圀", "國", "\nout.txt (1) :(I)圀->國:"},
      {{"/n", "/i-"}, "圀國", "圀国", "\nout.txt (1) :(N)國->国:"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/jis90");
    Conversion conversion = Convert(Sjis(c.input), options);
    EXPECT_EQ(conversion.output, Sjis(c.output)) << c.input;
    EXPECT_EQ(conversion.run.out, Reports(c.reports)) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
}

TEST(ConvertE2eTest, RepeatedNewFormsTakeTheFirstPartner) {
  Conversion toOld = Convert(Sjis("辺弁"), {"/q", "/jis90"});
  EXPECT_EQ(toOld.output, Sjis("邊辨"));
  EXPECT_EQ(toOld.run.out, Reports("\nout.txt (1) :(Q)辺->邊:(Q)弁->辨:"));
  Conversion toNew = Convert(Sjis("邊邉辨辯瓣"), {"/n", "/jis90", "/m-"});
  EXPECT_EQ(toNew.output, Sjis("辺辺弁弁弁"));
}

TEST(ConvertE2eTest, Jis78TablesInConversion) {
  // Swapped under JIS78: each Jis83SwapTo character is now the variant and
  // turns into its Jis83SwapFrom partner, which itself stays.
  const char* swappedTo = "鰺鶯蠣攪竈灌諫頸礦賤壺礪檮濤邇蠅檜儘籠靭";
  const char* swappedFrom = "鯵鴬蛎撹竃潅諌頚砿賎壷砺梼涛迩蝿桧侭篭靱";
  struct {
    std::vector<std::string> options;
    std::string input;
    std::string output;
  } cases[] = {
      // Retired pairs convert nothing, in either direction.
      {{"/q"}, "尭槙遥瑶凛煕熈", "尭槙遥瑶凛煕熈"},
      {{"/n"}, "堯槇遙瑤凜熙尭槙遥瑶", "堯槇遙瑤凜熙尭槙遥瑶"},
      {{"/q"}, "藪薮", "薮薮"},
      {{"/n"}, "薮藪", "藪藪"},
      {{"/q"}, "蕊蕋蘂", "蘂蘂蘂"},
      {{"/q"}, swappedTo, swappedFrom},
      {{"/q"}, swappedFrom, swappedFrom},
      // 蘂 itself is no longer a variant, and 蕊 is one.
      {{"/q", "/jis90"}, "蕊蕋蘂", "蕊蕊蕊"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/m-");
    Conversion conversion = Convert(Sjis(c.input), options);
    EXPECT_EQ(conversion.output, Sjis(c.output)) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
  // The codes that matter, as bytes: 藪 E5 4D and 薮 96 F7; 蕊 8E C7 and 蘂
  // E5 41.
  EXPECT_EQ(Convert("\xe5\x4d", {"/q", "/m-"}).output, "\x96\xf7");
  EXPECT_EQ(Convert("\x96\xf7", {"/n", "/m-"}).output, "\xe5\x4d");
  EXPECT_EQ(Convert("\x8e\xc7", {"/q", "/m-"}).output, "\xe5\x41");
}

TEST(ConvertE2eTest, NeverConvertListStopsOnlyTheBuiltInTables) {
  const char* settings =
      "[Jikaen]\n"
      "ExUser = Yes\n"
      "NotExchange = 亜圧\n"
      "UserExFrom = 亜Aｱ\n"
      "UserExTo = あBア\n";
  Conversion conversion = Convert(Sjis("亜悪圧\nAｱ"), {"/q", "/jis90"}, settings);
  EXPECT_EQ(conversion.output, Sjis("あ惡圧\r\nBア"));
  EXPECT_EQ(conversion.run.out,
            Reports("\nout.txt (1) :(U)亜->あ:(Q)悪->惡:\nout.txt (2) :(U)A->B:(U)ｱ->ア:"));
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

TEST(ConvertE2eTest, UserExchangeSeesTheBuiltInResult) {
  // One- and two-byte characters in both lists; the user exchange works on
  // what the tables left, and takes the first occurrence of a repeat.
  const char* settings =
      "[Jikaen]\n"
      "ExUser = Yes\n"
      "UserExFrom = アA亞Aア※\n"
      "UserExTo = aア!xy＊\n";
  Conversion conversion = Convert(Sjis("アA亜※B"), {"/q", "/jis90"}, settings);
  EXPECT_EQ(conversion.output, Sjis("aア!＊B"));
  EXPECT_EQ(conversion.run.out,
            Reports("\nout.txt (1) :(U)ア->a:(U)A->ア:(Q)亜->亞:(U)亞->!:(U)※->＊:"));
  EXPECT_EQ(conversion.run.err, Completed());
}

TEST(ConvertE2eTest, BytesThatAreNoCharacters) {
  struct {
    std::string input;
    std::string output;
    std::string reports;
  } cases[] = {
      // NUL bytes are dropped; a lead byte before one stands alone.
      {Sjis("亜") + std::string(1, '\0') + Sjis("悪"), Sjis("亞惡"),
       Reports("\nout.txt (1) :(Q)亜->亞:(Q)悪->惡:")},
      {"\x88" + std::string(1, '\0') + Sjis("亜"), "\x88" + Sjis("亞"),
       Reports("\nout.txt (1) :(Q)亜->亞:")},
      // A lead byte at the end, and one before a line feed, which still counts.
      {Sjis("亜") + "\x88", Sjis("亞") + "\x88", Reports("\nout.txt (1) :(Q)亜->亞:")},
      {"\x88\n" + Sjis("亜"), "\x88\r\n" + Sjis("亞"), Reports("\nout.txt (2) :(Q)亜->亞:")},
      {"\x88\r\n" + Sjis("亜"), "\x88\r\n" + Sjis("亞"), Reports("\nout.txt (2) :(Q)亜->亞:")},
      // Invalid pairs and single bytes above 0x7F pass through.
      {"\x88\x20\x81\x7f\x9f\xfd" + Sjis("亜"), "\x88\x20\x81\x7f\x9f\xfd" + Sjis("亞"),
       Reports("\nout.txt (1) :(Q)亜->亞:")},
      {"\x80\xa0\xb1\xdf\xfd\xfe\xff", "\x80\xa0\xb1\xdf\xfd\xfe\xff", ""},
  };
  for (const auto& c : cases) {
    Conversion conversion = Convert(c.input, {"/q", "/jis90", "/sjis"});
    EXPECT_EQ(conversion.output, c.output) << c.input;
    EXPECT_EQ(conversion.run.out, c.reports) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
}

TEST(ConvertE2eTest, ReportsOverSeveralLines) {
  const std::string input = Sjis("亜悪\n\n圧\r\n駅 国");
  const std::string output = Sjis("亞惡\r\n\r\n壓\r\n驛 國");
  Conversion shown = Convert(input, {"/q", "/jis90"});
  EXPECT_EQ(shown.output, output);
  EXPECT_EQ(shown.run.out, Reports("\nout.txt (1) :(Q)亜->亞:(Q)悪->惡:\nout.txt (3) :(Q)圧->壓:"
                                   "\nout.txt (4) :(Q)駅->驛:(Q)国->國:"));
  EXPECT_EQ(shown.run.err, Completed());
  EXPECT_EQ(shown.run.status, 0);

  Conversion quiet = Convert(input, {"/q", "/jis90", "/m-"});
  EXPECT_EQ(quiet.output, output);
  EXPECT_EQ(quiet.run.out, "");
  EXPECT_EQ(quiet.run.err, Completed());
}

TEST(ConvertE2eTest, EmptyInput) {
  Conversion conversion = Convert("", {});
  EXPECT_EQ(conversion.output, "");
  EXPECT_EQ(conversion.run.out, "");
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

TEST(ConvertE2eTest, LineNumbersPast65535) {
  Conversion conversion = Convert(std::string(65536, '\n') + Sjis("亜"), {"/q", "/jis90"});
  // Compared as a whole without printing it: a diff of 130 KB takes ages.
  const std::string& output = conversion.output;
  EXPECT_TRUE(output == CrLf(std::string(65536, '\n')) + Sjis("亞"))
      << output.size() << " bytes ending in "
      << output.substr(output.size() < 8 ? 0 : output.size() - 8);
  EXPECT_EQ(conversion.run.out, Reports("\nout.txt (65537) :(Q)亜->亞:"));
}

TEST(ConvertE2eTest, FullDiskIsReported) {
  SKIP_THROUGH_LAUNCHER("/dev/full is a device of the building system, unknown to the launched program");
  // A short input, and one large enough to be converted in parts while the
  // parts before are written.
  for (const std::string& input : {Sjis("亜\n"), Sjis(std::string(300000, 'a') + "亜\r\n")}) {
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), input);
    RunOptions run;
    run.cwd = dir.path();
    run.args = {"/m-", "in.txt", "/dev/full"};
    run.stdinData = "y";  // /dev/full exists: replace it
    RunResult result = RunProgram(run);
    size_t start = result.err.find(Start());
    ASSERT_NE(start, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(start),
              Start() + CrLf(Sjis("ファイルに書き込めません。--> /dev/full (No space left on device)\n")));
    EXPECT_EQ(result.status, 2);
  }
}

// A file of some megabytes, which the program converts in parts side by side
// on a machine with more than one processor: every line's changes and
// reports come out in order.
TEST(ConvertE2eTest, LargeFileWithReports) {
  const std::string lines[] = {Sjis("亜山学あい abc 7\r\n"), Sjis("ｱｲ、川\r\n"), Sjis("学学亜\r\n")};
  const std::string converted[] = {Sjis("亞山學あい abc 7\r\n"), Sjis("ｱｲ、川\r\n"),
                                   Sjis("學學亞\r\n")};
  const std::string reports[] = {Sjis("(Q)亜->亞:(Q)学->學:"), "",
                                 Sjis("(Q)学->學:(Q)学->學:(Q)亜->亞:")};
  std::string input;
  std::string output;
  std::string shown;
  for (int line = 1; input.size() < 3 * 1024 * 1024; ++line) {
    int k = line % 7 == 0 ? 1 : line % 5 == 0 ? 2 : 0;
    input += lines[k];
    output += converted[k];
    if (!reports[k].empty()) shown += "\nout.txt (" + std::to_string(line) + ") :" + reports[k];
  }
  Conversion conversion = Convert(input, {"/q", "/jis90"});
  EXPECT_TRUE(conversion.output == output) << conversion.output.size() << " bytes";
  EXPECT_TRUE(conversion.run.out == CrLf(shown))
      << conversion.run.out.size() << " bytes of reports";
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

// Runs a shell command line and returns its exit status, or -1.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConvertE2eTest, ReadErrorIsReported) {
  SKIP_THROUGH_LAUNCHER("strace injects errors into the launcher's system calls, not into the program's");
  ScopedTempDir dir;
  const std::string in = dir.File("in.txt");
  // strace makes the second read of the input fail with EIO. It is used only
  // where it can trace here and its injection is seen to work.
  const std::string inject = "strace -qq -o /dev/null -f -P '" + in +
                             "' -e trace=read -e inject=read:error=EIO:when=";
  WriteFile(in, "probe");
  if (Shell(inject + "1 cat '" + in + "' >/dev/null 2>&1") != 1) {
    GTEST_SKIP() << "strace cannot inject read errors here";
  }
  std::string input;
  for (int i = 0; i < 1000; ++i) input += Sjis("亜");
  WriteFile(in, input);
  // Leak checking cannot run under a tracer; the environment is emptied of
  // locale settings too.
  int status = Shell("cd '" + dir.path() + "' && env -i ASAN_OPTIONS=detect_leaks=0 " + inject +
                     "2 '" + ProgramPath() + "' /q /jis90 /m- in.txt out.txt >stdout 2>stderr");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ReadFile(dir.File("stdout")), "");
  EXPECT_EQ(ReadFile(dir.File("stderr")),
            Start() + CrLf(Sjis("ファイルが読み込めません。--> in.txt (Input/output error)\n")));
  // The output is put in place only when the whole input was converted: the
  // name that was free stays free, and nothing of the run is left behind.
  EXPECT_FALSE(FileExists(dir.File("out.txt")));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"in.txt", "stdout", "stderr"}));
}

}  // namespace
