// The run as a whole: usage text, options, the choice of files, the
// overwrite question and the exit statuses, seen from the command line.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsage = CrLf(Sjis(kUsageText));

const std::string kInvalidOption = Sjis("オプションの指定が正しくありません。--> ");
const std::string kCannotOpen = Sjis("ファイルがオープンできません。--> ");
const std::string kOutputIsInput = Sjis("入力と同じファイルには出力できません。--> ");
const std::string kAborted = CrLf(Sjis("処理を中止しました。\n"));
// Standard output refused a write, for the system's reason.
std::string CannotWriteStdOut(const std::string& reason) {
  return Sjis("標準出力に書き込めません。") + " (" + reason + ")\r\n";
}
const std::string kSeeHelp = CrLf(Sjis("使い方は --help で表示できます。\n"));
const std::string kUnusedName = Sjis("使われないファイル名です。--> ");
const std::string kUseInPlace =
    CrLf(Sjis("ファイルごとに変換するには --in-place を指定してください。\n"));

// Standard error of a completed conversion into `output`.
std::string Completed(const std::string& output) {
  return CrLf(std::string(kBannerText) + Sjis("処理中....\n")) + output +
         CrLf(Sjis("に出力しました。\n"));
}

// What standard error shows when `name` exists, before the answer.
std::string Question(const std::string& name) {
  return name + Sjis("が既に存在します。上書きしますか？") + "(Y/N)...";
}

// A message that ends in a name: the text, the name, CR LF.
std::string Message(const std::string& text, const std::string& name) {
  return text + name + "\r\n";
}

// Every file and folder below root, as paths relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

// Creates the file with its folders.
void Make(const ScopedTempDir& dir, const std::string& name, const std::string& bytes = "") {
  fs::path path = dir.File(name);
  fs::create_directories(path.parent_path());
  WriteFile(path.string(), bytes);
}

// Runs the program in dir with the arguments and standard input.
RunResult RunIn(const ScopedTempDir& dir, const std::vector<std::string>& args,
                const std::string& stdinData = "") {
  RunOptions options;
  options.cwd = dir.path();
  options.args = args;
  options.stdinData = stdinData;
  options.timeoutSeconds = 20;
  return RunProgram(options);
}

std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& a : args) shown += "[" + a + "] ";
  return shown;
}

TEST(RunTest, UsageTextWhenNoInputIsNamed) {
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"/n", "/m-"},
                                        {"-jis90", "/U", "-i-"}}) {
    ScopedTempDir dir;
    RunResult r = RunIn(dir, args);
    EXPECT_EQ(r.out, kUsage) << Shown(args);
    EXPECT_EQ(r.err, "") << Shown(args);
    EXPECT_EQ(r.status, 0) << Shown(args);
    EXPECT_TRUE(Tree(dir.path()).empty());
  }
}

TEST(RunTest, InvalidOptionIsShownUpperCasedAndEndsWithStatus1) {
  struct {
    std::string arg;
    std::string shown;
  } cases[] = {
      {"/x", "/X"},
      {"/q+", "/Q+"},
      {"/T-", "/T-"},
      {"/jis", "/JIS"},
      {"-jis90+", "-JIS90+"},
      {"/", "/"},
      {"-dir/name", "-DIR/NAME"},
      // Upper-cased byte by byte: the second byte 0x61 of ヂ turns it into ア.
      {"/" + Sjis("ヂ"), "/" + Sjis("ア")},
  };
  for (const auto& c : cases) {
    // A Windows program's arguments are Unicode text: bytes that are no
    // UTF-8 do not reach it as they were.
    bool ascii = true;
    for (char b : c.arg) ascii = ascii && static_cast<unsigned char>(b) < 0x80;
    if (ProgramTakesWindowsNames() && !ascii) continue;
    ScopedTempDir dir;
    RunResult r = RunIn(dir, {c.arg});
    EXPECT_EQ(r.err, Message(kInvalidOption, c.shown)) << c.arg;
    EXPECT_EQ(r.out, "") << c.arg;
    EXPECT_EQ(r.status, 1) << c.arg;
  }
}

TEST(RunTest, InvalidOptionAfterFileNamesTouchesNoFile) {
  ScopedTempDir dir;
  Make(dir, "in.txt", "text\r\n");
  Make(dir, "out.txt", "old\r\n");
  RunResult r = RunIn(dir, {"in.txt", "/n", "/x", "/y", "out.txt"}, "y");
  // Only the first invalid option is reported; no question, no file.
  EXPECT_EQ(r.err, Message(kInvalidOption, "/X"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"in.txt", "out.txt"}));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "old\r\n");
}

TEST(RunTest, InvalidLongOptionPointsToHelp) {
  struct {
    std::string arg;
    std::string err;
  } cases[] = {
      {"--verbose", Message(kInvalidOption, "--VERBOSE") + kSeeHelp},
      {"--", Message(kInvalidOption, "--") + kSeeHelp},
      // One "-" is the short form: no pointer.
      {"-verbose", Message(kInvalidOption, "-VERBOSE")},
      {"/verbose", Message(kInvalidOption, "/VERBOSE")},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    RunResult r = RunIn(dir, {c.arg, "in.txt"});
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(r.out, "") << c.arg;
    EXPECT_EQ(r.status, 1) << c.arg;
  }
}

TEST(RunTest, YesReplacesAnExistingOutputWithoutAsking) {
  for (std::string yes : {"/y", "/Y", "-y", "--yes", "--YES"}) {
    ScopedTempDir dir;
    Make(dir, "in.txt", "text\r\n");
    Make(dir, "in.q", "old\r\n");
    // A key waits that would answer N: it is never read.
    RunResult r = RunIn(dir, {yes, "/m-", "in.txt"}, "n");
    EXPECT_EQ(r.err, Completed("in.q")) << yes;
    EXPECT_EQ(r.status, 0) << yes;
    EXPECT_EQ(ReadFile(dir.File("in.q")), "text\r\n") << yes;
  }
  // Standard input as the input: no answer is looked for on the terminal
  // either.
  ScopedTempDir dir;
  Make(dir, "out.txt", "old\r\n");
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"/y", "/m-", "-", "out.txt"};
  options.stdinData = "text\n";
  options.newSession = true;  // no terminal to answer on: it would answer N
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.err, Completed("out.txt"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "text\r\n");
}

TEST(RunTest, SeveralNamesAreWarnedAboutBeforeTheQuestionThatYesDoesNotAnswer) {
  ScopedTempDir dir;
  Make(dir, "a.txt", "text\r\n");
  Make(dir, "b.txt", "b\r\n");
  Make(dir, "c.txt", "c\r\n");
  // Of three names the last is the output; it exists, and /y does not
  // answer for it.
  RunResult r = RunIn(dir, {"/y", "/m-", "a.txt", "b.txt", "c.txt"}, "n");
  EXPECT_EQ(r.err, Message(kUnusedName, "b.txt") + kUseInPlace + Question("c.txt") + "N\r\n" +
                       kAborted);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("b.txt")), "b\r\n");
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "c\r\n");
  // Every name between the first and the last is named; a free output needs
  // no question.
  r = RunIn(dir, {"/m-", "a.txt", "b.txt", "c.txt", "d.txt"});
  EXPECT_EQ(r.err, Message(kUnusedName, "b.txt") + Message(kUnusedName, "c.txt") + kUseInPlace +
                       Completed("d.txt"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("d.txt")), "text\r\n");
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "c\r\n");
}

// What /?, -h and --help show after the usage text.
const char kHelpAddition[] =
    "  追加の機能:\n"
    "    オプション:\n"
    "      /sjis /euc /utf8  ファイルの文字コード(省略時は内容から判定:\n"
    "        Shift-JIS、EUC-JP、UTF-8のうち日本語として最も確かなもの。\n"
    "        UTF-16とISO-2022-JPは変換しません)\n"
    "      /dos    DOSの改行(CRを除き、Ctrl-Zで終わり、LFをCR LFにする)\n"
    "      /keep   改行もCtrl-Zもそのまま(UTF-8とEUC-JPでの省略時)\n"
    "      /e[+|-] 常用漢字表の旧字体を全部使う(+)か使わない(-)か(UTF-8では+)\n"
    "      /w[+|-] 新字を旧字にするとき語で字体を選ぶ(+)か選ばない(-)か\n"
    "      /? -h --help  この説明を表示する。 --version  版を表示する。\n"
    "      --in-place  各ファイルをその場で変換する。\n"
    "      /y --yes  確認せずに上書きする。\n"
    "    ファイル名 - は入力なら標準入力、出力なら標準出力です。\n"
    "    設定キー: Encoding = SJIS|EUC|UTF-8|Auto  LineEnds = DOS|Keep\n"
    "    設定キー: Extended = Yes|No  Words = Yes|No  WordsFile = 名前\n"
    "    報告の (Q?) は語で決まらなかった字で、/ の後はほかの旧字体です。\n"
    "    設定ファイル: $JIKAEN_INI、無ければ $XDG_CONFIG_HOME/jikaen/jikaen.ini\n"
    "      (~/.config/jikaen/jikaen.ini)、無ければプログラムのディレクトリ\n"
    "    JIKAEN_CONSOLE=sjis|utf-8 で画面の文字コードを選べます。\n";

TEST(RunTest, HelpAndVersionOnStandardOutputWithStatus0) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/?"}, std::string(kUsageText) + kHelpAddition},
      {{"-h"}, std::string(kUsageText) + kHelpAddition},
      {{"--help"}, std::string(kUsageText) + kHelpAddition},
      {{"--HELP", "in.txt"}, std::string(kUsageText) + kHelpAddition},
      {{"/n", "-H", "/x"}, std::string(kUsageText) + kHelpAddition},
      {{"--version"}, kBannerText},
      {{"in.txt", "--version"}, kBannerText},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    Make(dir, "in.txt");
    RunResult r = RunIn(dir, c.args);
    EXPECT_EQ(r.status, 0) << Shown(c.args);
    EXPECT_EQ(r.out, CrLf(Sjis(c.out))) << Shown(c.args);
    EXPECT_EQ(r.err, "") << Shown(c.args);
    // Nothing is converted.
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"in.txt"})) << Shown(c.args);
  }
}

TEST(RunTest, DerivedOutputNames) {
  struct Case {
    std::string input;
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {"TEST.TXT", {"TEST.TXT"}, "TEST.q"},
      {"A.B.C", {"A.B.C"}, "A.B.q"},
      {"README", {"README"}, "README.q"},
      {"README", {"./README"}, "README.q"},
      {"data/v1.2/notes", {"data/v1.2/notes"}, "data/v1.2/notes.q"},
      {"data/v1.2/notes.txt", {"data/v1.2/notes.txt"}, "data/v1.2/notes.q"},
      // A backslash is an ordinary byte of the name.
      {"OLD.DIR\\NOTE", {"OLD.DIR\\NOTE"}, "OLD.q"},
      {"..\\NOTE", {"..\\NOTE"}, "..q"},
      // A "." that starts the final component starts no extension.
      {".profile", {".profile"}, ".profile.q"},
      {".notes", {".notes"}, ".notes.q"},
      {"d/.profile.txt", {"d/.profile.txt"}, "d/.profile.q"},
      {"d.x/.rc", {"d.x/.rc"}, "d.x/.rc.q"},
      // The options choose the extension; the later one wins.
      {"TEST.TXT", {"/n", "TEST.TXT"}, "TEST.n"},
      {"TEST.TXT", {"-N", "TEST.TXT", "/i-", "/u"}, "TEST.n"},
      {"TEST.TXT", {"/n", "TEST.TXT", "/q"}, "TEST.q"},
      {"TEST.TXT", {"/q", "/n", "TEST.TXT"}, "TEST.n"},
      {"TEST.TXT", {"TEST.TXT", "/i-", "/u", "/m-", "/jis90"}, "TEST.q"},
      // Three names: the first is the input, the last the output, as given.
      {"a", {"a", "b", "c"}, "c"},
      {"TEST.TXT", {"TEST.TXT", "result.txt"}, "result.txt"},
      {"TEST.TXT", {"TEST.TXT", "noext"}, "noext"},
  };
  for (const Case& c : cases) {
    // Where "\\" separates folders, the rows below hold for it.
    if (ProgramTakesWindowsNames() && c.input.find('\\') != std::string::npos) continue;
    ScopedTempDir dir;
    Make(dir, c.input, "text\r\n");
    std::set<std::string> expected = Tree(dir.path());
    expected.insert(c.output);
    RunResult r = RunIn(dir, c.args);
    EXPECT_EQ(r.status, 0) << Shown(c.args);
    EXPECT_EQ(Tree(dir.path()), expected) << Shown(c.args);
    EXPECT_EQ(ReadFile(dir.File(c.input)), "text\r\n") << Shown(c.args);
  }
}

TEST(RunTest, BackslashSeparatesFoldersOfAWindowsName) {
  if (!ProgramTakesWindowsNames()) GTEST_SKIP() << "a backslash is a byte of a POSIX name";
  const struct {
    std::string arg;
    std::string output;
  } cases[] = {
      {"data\\v1.2\\notes.txt", "data/v1.2/notes.q"},
      {"data\\v1.2\\notes", "data/v1.2/notes.q"},
      {"data/v1.2\\notes.txt", "data/v1.2/notes.q"},
      {"data\\v1.2/notes.txt", "data/v1.2/notes.q"},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    Make(dir, "data/v1.2/notes.txt", "text\r\n");
    Make(dir, "data/v1.2/notes", "text\r\n");
    RunResult r = RunIn(dir, {c.arg});
    EXPECT_EQ(r.status, 0) << c.arg;
    EXPECT_EQ(ReadFile(dir.File(c.output)), "text\r\n") << c.arg;
  }
}

TEST(RunTest, JapaneseFileNamesAreOpenedAndDerived) {
  ScopedTempDir dir;
  Make(dir, "新字の文書.txt", "text\r\n");
  RunResult r = RunIn(dir, {"新字の文書.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.File("新字の文書.q")), "text\r\n");
  r = RunIn(dir, {"新字の文書.txt", "旧字の文書.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.File("旧字の文書.txt")), "text\r\n");
}

TEST(RunTest, AbsolutePathsAreFileNamesAndOptionsStayOptions) {
  ScopedTempDir dir;
  Make(dir, "sub/in.txt", "text\r\n");
  RunResult r = RunIn(dir, {"/n", dir.File("sub/in.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(FileExists(dir.File("sub/in.n")));

  r = RunIn(dir, {dir.File("sub/in.txt"), "/JIS90", dir.File("sub/out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(FileExists(dir.File("sub/out")));
  EXPECT_FALSE(FileExists(dir.File("sub/in.q")));
}

TEST(RunTest, NamesOfAnyLength) {
  ScopedTempDir dir;
  // A path far beyond 80 bytes is used whole.
  std::string folder = std::string(60, 'd') + "/" + std::string(60, 'e') + "/";
  Make(dir, folder + "notes.txt", "text\r\n");
  RunResult r = RunIn(dir, {folder + "notes.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(FileExists(dir.File(folder + "notes.q")));

  // A name that the system refuses is a name that cannot be opened.
  std::string tooLong(300, 'n');
  r = RunIn(dir, {tooLong});
  EXPECT_EQ(SameReasons(r.err), SameReasons(Message(kCannotOpen, tooLong + " (File name too long)")));
  EXPECT_EQ(r.status, 2);
}

TEST(RunTest, InputThatCannotBeOpened) {
  // The name, then the system's reason: a folder says so.
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{"missing.txt"}, "missing.txt (No such file or directory)"},
      // The output name is then neither asked about nor created.
      {{"missing.txt", "out.txt"}, "missing.txt (No such file or directory)"},
      {{"missing.txt", "exists.txt"}, "missing.txt (No such file or directory)"},
      {{"folder.d"}, "folder.d (Is a directory)"},
      {{"folder.d/"}, "folder.d/ (Is a directory)"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    fs::create_directory(dir.File("folder.d"));
    Make(dir, "exists.txt", "old\r\n");
    RunResult r = RunIn(dir, c.args, "y");
    EXPECT_EQ(SameReasons(r.err), SameReasons(Message(kCannotOpen, c.name))) << Shown(c.args);
    EXPECT_EQ(r.out, "") << Shown(c.args);
    EXPECT_EQ(r.status, 2) << Shown(c.args);
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"folder.d", "exists.txt"}));
    EXPECT_EQ(ReadFile(dir.File("exists.txt")), "old\r\n");
  }
}

TEST(RunTest, OutputThatCannotBeCreated) {
  ScopedTempDir dir;
  Make(dir, "in.txt", "text\r\n");
  RunResult r = RunIn(dir, {"in.txt", "nodir/out.txt"});
  EXPECT_EQ(SameReasons(r.err),
            SameReasons(Message(kCannotOpen, "nodir/out.txt (No such file or directory)")));
  EXPECT_EQ(r.status, 2);

  // A folder of the output name exists: the answer Y cannot make it a file,
  // and the reason says it is a folder.
  fs::create_directory(dir.File("in.q"));
  r = RunIn(dir, {"in.txt"}, "y");
  EXPECT_EQ(SameReasons(r.err), SameReasons(Question("in.q") + "Y\r\n" +
                                            Message(kCannotOpen, "in.q (Is a directory)")));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(dir.File("in.txt")), "text\r\n");
}

TEST(RunTest, FilesWithoutPermissionGiveTheSystemsReason) {
  SKIP_THROUGH_LAUNCHER("permissions of the building system");
  ScopedTempDir dir;
  Make(dir, "secret.txt", "text\r\n");
  Make(dir, "in.txt", "text\r\n");
  fs::create_directory(dir.File("locked"));
  if (!GiveToTestUser(dir.path())) GTEST_SKIP() << "no unprivileged user that may run the program here";
  fs::permissions(dir.File("secret.txt"), fs::perms::none);
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"secret.txt"}, Message(kCannotOpen, "secret.txt (Permission denied)")},
      {{"in.txt", "locked/out.txt"}, Message(kCannotOpen, "locked/out.txt (Permission denied)")},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.cwd = dir.path();
    options.args = c.args;
    options.unprivileged = true;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.err, c.err) << Shown(c.args);
    EXPECT_EQ(r.status, 2) << Shown(c.args);
  }
  EXPECT_FALSE(FileExists(dir.File("locked/out.txt")));
}

TEST(RunTest, OverwriteQuestionThroughAPipe) {
  struct {
    std::string keys;
    bool yes;
  } cases[] = {
      {"y", true},
      {"Y", true},
      {"n", false},
      {"N", false},
      // Every other key is passed over without a trace.
      {"\r\n\x1b" "05x\x03 q" "y", true},
      {std::string("\x00\x3b" "ynn", 5), true},  // a function key, then y
      {"ab\tN", false},
      // No key at all: the answer is N.
      {"", false},
      {"xyz", true},
      {"xz", false},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    Make(dir, "in.txt");  // empty, so that the output stays empty too
    Make(dir, "in.q", "old\r\n");
    RunResult r = RunIn(dir, {"in.txt"}, c.keys);
    EXPECT_EQ(r.status, 0) << c.keys;
    if (c.yes) {
      EXPECT_EQ(r.err.substr(0, Question("in.q").size() + 3), Question("in.q") + "Y\r\n")
          << c.keys;
      EXPECT_EQ(ReadFile(dir.File("in.q")), "") << c.keys;
    } else {
      EXPECT_EQ(r.err, Question("in.q") + "N\r\n" + kAborted) << c.keys;
      EXPECT_EQ(ReadFile(dir.File("in.q")), "old\r\n") << c.keys;
    }
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"in.txt", "in.q"}));
  }
}

TEST(RunTest, ClosedStandardInputAnswersNoAndNeverReadsTheInputFile) {
  // The input file must not take the place of the missing standard input,
  // or its first byte would answer the question.
  ScopedTempDir dir;
  Make(dir, "in.txt", "yes\r\n");
  Make(dir, "in.q", "old\r\n");
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"in.txt"};
  options.stdinClosed = true;
  options.timeoutSeconds = 20;
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.err, Question("in.q") + "N\r\n" + kAborted);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("in.q")), "old\r\n");
  EXPECT_EQ(ReadFile(dir.File("in.txt")), "yes\r\n");
}

// The terminal's own text with every CR taken out (the terminal may add
// CRs of its own before a line feed).
std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// Runs "jikaen in.txt" on a pseudo-terminal in dir, where in.q exists and
// holds "old", typing the keys once the whole question is on the screen and
// the program reads single keys (a question held back would time out).
RunResult AnswerOnATerminal(const ScopedTempDir& dir, const std::string& keys, int keyGap) {
  Make(dir, "in.txt");
  Make(dir, "in.q", "old\r\n");
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"in.txt"};
  options.usePty = true;
  // The texts as Shift-JIS bytes, as the helpers make them (a terminal
  // without a locale would get UTF-8).
  options.env = {"JIKAEN_CONSOLE=sjis"};
  options.waitFor = Question("in.q");
  options.ptyKeys = keys;
  options.ptyKeyGapMicroseconds = keyGap;
  options.timeoutSeconds = 20;
  return RunProgram(options);
}

TEST(RunTest, OverwriteQuestionOnATerminalIsShownBeforeTheKeyIsRead) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  struct {
    std::string keys;
    bool yes;
  } cases[] = {{"x5\ry", true}, {"\x1bN", false}, {"n", false}, {"Y", true}};
  for (const auto& c : cases) {
    ScopedTempDir dir;
    RunResult r = AnswerOnATerminal(dir, c.keys, 20000);
    ASSERT_FALSE(r.timedOut) << r.terminal;
    EXPECT_EQ(r.status, 0);
    std::string screen = WithoutCr(r.terminal);
    // The keys are not echoed: the answer follows the prompt directly.
    if (c.yes) {
      std::string expected = WithoutCr(Question("in.q") + "Y\n");
      EXPECT_EQ(screen.substr(0, expected.size()), expected) << c.keys;
      EXPECT_EQ(ReadFile(dir.File("in.q")), "") << c.keys;
    } else {
      EXPECT_EQ(screen, WithoutCr(Question("in.q") + "N\n" + kAborted)) << c.keys;
      EXPECT_EQ(ReadFile(dir.File("in.q")), "old\r\n") << c.keys;
    }
  }
}

TEST(RunTest, KeysTypedInQuickSuccessionAreNeitherEchoedNorSignals) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  // Between two keys the terminal must stay in single-key mode: a key that
  // arrives there is not echoed, and Ctrl-\ and Ctrl-Z (quit and suspend
  // with the terminal's signal keys on) do not stop the program.
  std::string keys = std::string(150, 'x') + "\x1c\x1a" + std::string(150, 'x') + "n";
  for (int round = 0; round < 10; ++round) {
    ScopedTempDir dir;
    RunResult r = AnswerOnATerminal(dir, keys, 30);
    ASSERT_FALSE(r.timedOut) << r.terminal;
    EXPECT_EQ(r.status, 0) << r.terminal;
    EXPECT_EQ(WithoutCr(r.terminal), WithoutCr(Question("in.q") + "N\n" + kAborted));
    EXPECT_EQ(ReadFile(dir.File("in.q")), "old\r\n");
  }
}

TEST(RunTest, OutputThatIsTheInputIsRefusedWithoutAQuestion) {
  struct Case {
    std::string input;
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {"in.txt", {"in.txt", "in.txt"}, "in.txt"},
      {"in.txt", {"in.txt", "./in.txt"}, "./in.txt"},
      {"in.txt", {"in.txt", "sub/../in.txt"}, "sub/../in.txt"},
      {"in.txt", {"in.txt", "hard.txt"}, "hard.txt"},
      {"in.txt", {"in.txt", "soft.txt"}, "soft.txt"},
      {"in.txt", {"soft.txt", "in.txt"}, "in.txt"},
      // The derived name can be the input too.
      {"NOTE.q", {"NOTE.q"}, "NOTE.q"},
      {"NOTE.n", {"/n", "NOTE.n"}, "NOTE.n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    Make(dir, c.input, "text\r\n");
    fs::create_directory(dir.File("sub"));
    ASSERT_EQ(link(dir.File(c.input).c_str(), dir.File("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink(c.input.c_str(), dir.File("soft.txt").c_str()), 0);
    std::set<std::string> before = Tree(dir.path());
    RunResult r = RunIn(dir, c.args, "y");
    EXPECT_EQ(r.err, Message(kOutputIsInput, c.shown)) << Shown(c.args);
    EXPECT_EQ(r.status, 2) << Shown(c.args);
    EXPECT_EQ(ReadFile(dir.File(c.input)), "text\r\n") << Shown(c.args);
    EXPECT_EQ(Tree(dir.path()), before) << Shown(c.args);
  }
  // An absolute spelling of the same file.
  ScopedTempDir dir;
  Make(dir, "in.txt", "text\r\n");
  RunResult r = RunIn(dir, {"in.txt", dir.File("in.txt")}, "y");
  EXPECT_EQ(r.err, Message(kOutputIsInput, dir.File("in.txt")));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(dir.File("in.txt")), "text\r\n");
}

TEST(RunTest, TableListingOpensNoFile) {
  for (std::vector<std::string> args : {std::vector<std::string>{"/t", "in.txt", "out.txt"},
                                        {"missing.txt", "-T"}}) {
    ScopedTempDir dir;
    Make(dir, "in.txt", "text\r\n");
    RunResult r = RunIn(dir, args);
    EXPECT_EQ(r.err, "") << Shown(args);
    EXPECT_EQ(r.status, 0) << Shown(args);
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"in.txt"})) << Shown(args);
  }
}

TEST(RunTest, StandardOutputThatCannotBeWritten) {
  ScopedTempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.stdoutPath = "/dev/full";
  RunResult r = RunProgram(options);
  EXPECT_EQ(SameReasons(r.err), SameReasons(CannotWriteStdOut("No space left on device")));
  EXPECT_EQ(r.status, 2);

  options.stdoutPath.clear();
  options.stdoutClosed = true;
  r = RunProgram(options);
  EXPECT_EQ(SameReasons(r.err), SameReasons(CannotWriteStdOut("Bad file descriptor")));
  EXPECT_EQ(r.status, 2);

  // A pipe whose reader has gone is a failed write too, not the end of the
  // program.
  options.stdoutClosed = false;
  options.stdoutBrokenPipe = true;
  r = RunProgram(options);
  EXPECT_EQ(SameReasons(r.err), SameReasons(CannotWriteStdOut("Broken pipe")));
  EXPECT_EQ(r.status, 2);
  options.stdoutBrokenPipe = false;

  // Nothing was meant for standard output: the status stays that of the run.
  options.args = {"/x"};
  options.stdoutClosed = false;
  options.stdoutPath = "/dev/full";
  r = RunProgram(options);
  EXPECT_EQ(r.err, Message(kInvalidOption, "/X"));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
