// The program under hostile conditions, end to end: files that cannot be
// written or opened, inputs of every size and byte value, broken settings
// files, and standard handles that are closed, at their end or full. Each
// test checks what is written, the exit status, and that the input and any
// existing output keep every byte where they must.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kBanner = CrLf(kBannerText);
const std::string kProcessing = Sjis("処理中....");
const std::string kCannotOpen = Sjis("ファイルがオープンできません。--> ");
const std::string kCannotWrite = Sjis("ファイルに書き込めません。--> ");
// Standard output refused a write, for the system's reason.
std::string CannotWriteStdOut(const std::string& reason) {
  return Sjis("標準出力に書き込めません。") + " (" + reason + ")\r\n";
}
const std::string kAborted = CrLf(Sjis("処理を中止しました。\n"));

// 亜 and its old form 亞, the first pair of the new and old forms.
const std::string kNew = Sjis("亜");
const std::string kOld = Sjis("亞");

// A message that ends in a name: the text, the name, CR LF.
std::string Message(const std::string& text, const std::string& name) {
  return text + name + "\r\n";
}

// What standard error shows for a completed conversion into `name`.
std::string Completed(const std::string& name) {
  return kBanner + kProcessing + "\r\n" + name + CrLf(Sjis("に出力しました。\n"));
}

std::string Question(const std::string& name) {
  return name + Sjis("が既に存在します。上書きしますか？") + "(Y/N)...";
}

// The report of 亜 -> 亞 on a line, in the output file `name`.
std::string Report(const std::string& name, unsigned long line) {
  return "\r\n" + name + " (" + std::to_string(line) + ") :(Q)" + kNew + "->" + kOld + ":";
}

// The warning for a CR without a line feed after it on `line`, after the
// input's name.
std::string LostLineEnd(int line) {
  return Sjis("の" + std::to_string(line) +
              "行目のCRの後にLFがありません。DOSモードの読み込みはCRを除くので、その行は次の行と"
              "つながりました。CRを残すには /keep を指定してください。\n");
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The file after the text-mode rules of the way in and out, with nothing
// exchanged: CR dropped, the first Ctrl-Z ends it, NUL dropped, LF as CR LF.
std::string TextModeRoundTrip(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c == '\r' || c == '\0') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

RunOptions In(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.args = args;
  options.timeoutSeconds = 120;
  return options;
}

// Runs the program as dir/jikaen, so that it reads dir/jikaen.ini.
RunOptions WithSettings(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  RunOptions options = In(dir, args);
  options.argv0 = dir.File("jikaen");
  return options;
}

struct Closed {
  bool in = false, out = false, err = false;
};

// How a spawned run finds its standard handles: closed, or open on
// /dev/null; standard output may instead be a pipe whose reader has gone,
// and standard error a file.
struct Handles {
  Closed closed;
  bool outBrokenPipe = false;
  std::string errPath;
};

// Runs the program in dir with the given standard handles. Returns its exit
// status, or 128 + the signal that ended it.
int RunWithHandles(const ScopedTempDir& dir, const std::vector<std::string>& args,
                   const Handles& handles) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const bool shut[3] = {handles.closed.in, handles.closed.out, handles.closed.err};
  int pipeEnds[2] = {-1, -1};
  for (int fd = 0; fd < 3; ++fd) {
    if (shut[fd]) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else if (fd == 1 && handles.outBrokenPipe) {
      if (pipe(pipeEnds) != 0) return -1;
      close(pipeEnds[0]);  // the reader is gone before the first write
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else if (fd == 2 && !handles.errPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, handles.errPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  std::string program = ProgramPath();
  std::string argv0 = dir.File("bin/jikaen");
  std::vector<std::string> texts = {argv0};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(&t[0]);
  argv.push_back(nullptr);
  // The program names its files relative to dir.
  std::string home = fs::current_path().string();
  fs::current_path(dir.path());
  // The program starts with SIGPIPE at its default, whatever this test
  // process has made of it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> envTexts = ProgramEnvironment();
  std::vector<char*> envp;
  for (std::string& e : envTexts) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  fs::current_path(home);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunWithClosedHandles(const ScopedTempDir& dir, const std::vector<std::string>& args,
                         Closed closed) {
  Handles handles;
  handles.closed = closed;
  return RunWithHandles(dir, args, handles);
}

// --- Output that cannot be written or created --------------------------

TEST(FaultsTest, OutputToAFullDeviceIsAWriteError) {
  SKIP_THROUGH_LAUNCHER("/dev/full is a device of the building system, unknown to the launched program");
  ScopedTempDir dir;
  const std::string input = kNew + "\r\n";
  WriteFile(dir.File("in.txt"), input);
  RunOptions options = In(dir, {"in.txt", "/dev/full"});
  options.stdinData = "y";  // /dev/full exists: the question comes first
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind(Question("/dev/full") + "Y\r\n" + kBanner + kProcessing, 0), 0u)
      << result.err;
  EXPECT_TRUE(EndsWith(result.err, Message(kCannotWrite, "/dev/full (No space left on device)")))
      << result.err;
  EXPECT_EQ(result.err.find(Sjis("に出力しました。")), std::string::npos);
  EXPECT_EQ(ReadFile(dir.File("in.txt")), input);
}

TEST(FaultsTest, OutputThatCannotBeCreated) {
  ScopedTempDir dir;
  const std::string input = kNew + "\r\n";
  WriteFile(dir.File("in.txt"), input);
  fs::create_directory(dir.File("folder"));
  WriteFile(dir.File("folder/kept"), "kept");
  const std::string tooLong(300, 'n');
  struct Case {
    std::string outName;
    std::string keys;  // answer to the overwrite question, if one is asked
    std::string question;
    std::string reason;  // the system's, after the name
  };
  const Case cases[] = {
      {"folder", "y", Question("folder") + "Y\r\n", " (Is a directory)"},
      {"missing/out.q", "", "", " (No such file or directory)"},
      {tooLong, "", "", " (File name too long)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outName.substr(0, 20));
    RunOptions options = In(dir, {"in.txt", c.outName});
    options.stdinData = c.keys;
    RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(SameReasons(result.err),
              SameReasons(c.question + Message(kCannotOpen, c.outName + c.reason)));
    EXPECT_EQ(ReadFile(dir.File("in.txt")), input);
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(ReadFile(dir.File("folder/kept")), "kept");
  EXPECT_FALSE(FileExists(dir.File("missing")));
}

TEST(FaultsTest, DerivedOutputNameTooLongForTheSystem) {
  // The longest name a folder can hold: the derived name is 2 bytes longer.
  ScopedTempDir dir;
  const std::string inName(255, 'x');
  WriteFile(dir.File(inName), "abc");
  RunResult result = RunProgram(In(dir, {inName}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(SameReasons(result.err),
            SameReasons(Message(kCannotOpen, inName + ".q (File name too long)")));
  EXPECT_EQ(ReadFile(dir.File(inName)), "abc");
}

// --- Inputs that cannot be read, and inputs of every shape --------------

TEST(FaultsTest, InputThatCannotBeOpenedCreatesNoOutput) {
  ScopedTempDir dir;
  fs::create_directory(dir.File("folder.txt"));
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {{"folder.txt", " (Is a directory)"}, {"missing.txt", " (No such file or directory)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult result = RunProgram(In(dir, {c.name}));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(SameReasons(result.err), SameReasons(Message(kCannotOpen, c.name + c.reason)));
  }
  EXPECT_FALSE(FileExists(dir.File("folder.q")));
  EXPECT_FALSE(FileExists(dir.File("missing.q")));
}

TEST(FaultsTest, EmptyInputGivesAnEmptyOutput) {
  ScopedTempDir dir;
  WriteFile(dir.File("empty.txt"), "");
  RunResult result = RunProgram(In(dir, {"empty.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Completed("empty.q"));
  EXPECT_TRUE(FileExists(dir.File("empty.q")));
  EXPECT_EQ(ReadFile(dir.File("empty.q")), "");
}

TEST(FaultsTest, EveryByteValuePassesByTheTextModeRules) {
  // With every exchange off (only the settings file can turn off both
  // directions), the output is the input after the text-mode rules. The
  // first file has Ctrl-Z at its place, so the text ends there; the second
  // moves it to the end, so that every other byte value is carried.
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nExchange = No\r\nExItaiji = No\r\n");
  std::string inOrder;
  for (int c = 0; c < 256; ++c) inOrder += static_cast<char>(c);
  std::string ctrlZLast;
  for (int c = 0; c < 256; ++c) {
    if (c != 0x1A) ctrlZLast += static_cast<char>(c);
  }
  ctrlZLast += "\x1a never read";
  // Bytes after the Ctrl-Z, other than more of it, are not converted: a
  // warning after the completion message names the input and the line.
  const std::string stopped = CrLf(Sjis(
      "bytes.binの2行目にあるCtrl-Zで読み込みを終えました。その後の部分も変換するには /keep "
      "を指定してください。\n"));
  // The CR (0x0D) before 0x0E loses a line end; so does the warning say.
  const std::string lostLineEnd = CrLf("bytes.bin" + LostLineEnd(2));
  for (const std::string& input : {inOrder, ctrlZLast}) {
    WriteFile(dir.File("bytes.bin"), input);
    fs::remove(dir.File("bytes.out"));
    RunResult result = RunProgram(WithSettings(dir, {"bytes.bin", "bytes.out"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Completed("bytes.out") + stopped + lostLineEnd);
    EXPECT_EQ(ReadFile(dir.File("bytes.out")), TextModeRoundTrip(input));
    EXPECT_EQ(ReadFile(dir.File("bytes.bin")), input);
  }
}

TEST(FaultsTest, CrLineEndsThatDosModeDropsAreWarnedAbout) {
  // Old Mac text ends its lines with CR alone: DOS mode drops them, and
  // says so after the completion message (the output stays as the mode
  // makes it); /keep keeps them, and CR LF or CR CR LF lose nothing.
  // 1.2 MB of lines: its later blocks are converted in parts side by side
  // (where the machine has more than one processor), each looked at alone.
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "line\r\n";
  std::string middle = lines;
  middle.replace(6 * 149999 + 4, 2, "\rx");
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string output;
    int warnedLine;  // 0: no warning
  } cases[] = {
      {{}, Sjis("国\r学\r"), Sjis("國學"), 1},
      {{"/sjis"}, "a\r\nb\rc\n", "a\r\nbc\r\n", 2},
      {{}, lines + "x\ry", TextModeRoundTrip(lines) + "xy", 200001},
      {{}, middle + "x\ry", TextModeRoundTrip(middle) + "xy", 150000},
      {{"/keep"}, Sjis("国\r学\r"), Sjis("國\r學\r"), 0},
      {{}, "a\r\r\nb\r\x1a", "a\r\nb", 0},
      {{}, "a\r", "a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    ScopedTempDir dir;
    WriteFile(dir.File("cr.txt"), c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"/m-", "cr.txt", "out.txt"});
    RunResult r = RunProgram(In(dir, args));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Completed("out.txt") + (c.warnedLine ? CrLf("cr.txt" + LostLineEnd(c.warnedLine)) : ""));
    EXPECT_TRUE(ReadFile(dir.File("out.txt")) == c.output);
  }
}

TEST(FaultsTest, FiftyMegabytesWithoutALineFeed) {
  // One line of 50 MB: ASCII and kana, which no table is searched for, and
  // a kanji that is exchanged at the end of every megabyte, so that the
  // exchanges run at offsets far past any 16-bit count.
  ScopedTempDir dir;
  const std::string kana = Sjis("アイウエオ");
  const size_t kMegabyte = 1000 * 1000;
  std::string block;
  while (block.size() + kana.size() + 6 < kMegabyte - kNew.size()) block += kana + "abcdef";
  block.resize(kMegabyte - kNew.size(), 'z');
  std::string input, expected;
  for (int i = 0; i < 50; ++i) {
    input += block + kNew;
    expected += block + kOld;
  }
  WriteFile(dir.File("big.txt"), input);
  RunResult result = RunProgram(In(dir, {"big.txt"}));
  EXPECT_EQ(result.status, 0);
  std::string reports = "\r\nbig.q (1) :";
  for (int i = 0; i < 50; ++i) reports += "(Q)" + kNew + "->" + kOld + ":";
  EXPECT_EQ(result.out, reports);
  EXPECT_EQ(result.err, Completed("big.q"));
  std::string output = ReadFile(dir.File("big.q"));
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected);
}

TEST(FaultsTest, TwoHundredThousandLinesAreCountedPastSixteenBits) {
  ScopedTempDir dir;
  const unsigned long kLines = 200000;
  const unsigned long changed[] = {1, 65535, 65536, 65537, 200000};
  std::string input, expectedOut, expectedReports;
  size_t next = 0;
  for (unsigned long line = 1; line <= kLines; ++line) {
    if (next < 5 && changed[next] == line) {
      input += "x" + kNew + "\r\n";
      expectedOut += "x" + kOld + "\r\n";
      expectedReports += Report("lines.q", line);
      ++next;
    } else {
      input += "line\r\n";
      expectedOut += "line\r\n";
    }
  }
  WriteFile(dir.File("lines.txt"), input);
  RunResult result = RunProgram(In(dir, {"lines.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expectedReports);
  EXPECT_EQ(result.err, Completed("lines.q"));
  EXPECT_TRUE(ReadFile(dir.File("lines.q")) == expectedOut);
}

// --- Settings files that are broken --------------------------------------

TEST(FaultsTest, BrokenSettingsFilesGiveTheDefaults) {
  // Under the defaults 亜 becomes 亞 and is reported.
  std::string binary;
  for (int round = 0; round < 64; ++round) {
    for (int c = 255; c >= 0; --c) binary += static_cast<char>(c ^ round);
  }
  const std::string contents[] = {"", binary, "[Jikaen]\n" + std::string(1 << 20, '=') + "\n"};
  for (int i = -1; i < 3; ++i) {
    SCOPED_TRACE(i);
    ScopedTempDir dir;
    if (i < 0) {
      fs::create_directory(dir.File("jikaen.ini"));
    } else {
      WriteFile(dir.File("jikaen.ini"), contents[i]);
    }
    WriteFile(dir.File("in.txt"), kNew);
    RunResult result = RunProgram(WithSettings(dir, {"in.txt"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Report("in.q", 1));
    // The file of more than 1 MiB is read to its first MiB, after a word
    // that names it (as the Windows program names it, on Wine's drive Z:).
    std::string ini = dir.File("jikaen.ini");
    if (ProgramTakesWindowsNames()) {
      for (char& c : ini) c = c == '/' ? '\\' : c;
      ini = "Z:" + ini;
    }
    std::string cut = i == 2 ? Sjis("設定ファイルが1MiBより大きいので、その最初の1MiBだけを読みました。--> ") +
                                   ini + "\r\n"
                             : "";
    EXPECT_EQ(result.err, cut + Completed("in.q"));
    EXPECT_EQ(ReadFile(dir.File("in.q")), kOld);
  }
}

TEST(FaultsTest, SettingsLineOfHalfAMegabyteIsReadOnPast) {
  // The rest of the long line is read as lines of their own: none holds
  // "=", so the key after it is still found. (A file is read to its first
  // MiB: the line and the key fit in it.)
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"),
            "[Jikaen]\r\n" + std::string(1 << 19, 'k') + "\r\nExchange = ToNew\r\n");
  WriteFile(dir.File("in.txt"), kOld);
  RunResult result = RunProgram(WithSettings(dir, {"in.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\r\nin.n (1) :(N)" + kOld + "->" + kNew + ":");
  EXPECT_EQ(ReadFile(dir.File("in.n")), kNew);
}

TEST(FaultsTest, SettingsValueOfTenKilobytesIsCutAt255Bytes) {
  // The 301st byte of each list lies past the cut: z is not exchanged.
  ScopedTempDir dir;
  std::string from = "abc" + std::string(297, 'x') + "z" + std::string(9939, 'x');
  std::string to = "ABC" + std::string(297, 'y') + "Z" + std::string(9939, 'y');
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nExUser = Yes\r\nMessage = No\r\nUserExFrom = " +
                                        from + "\r\nUserExTo = " + to + "\r\n");
  WriteFile(dir.File("in.txt"), "abczx\r\n");
  RunResult result = RunProgram(WithSettings(dir, {"in.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir.File("in.q")), "ABCzy\r\n");
}

TEST(FaultsTest, ProgramDirectoryOfThreeThousandBytes) {
  ScopedTempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() < 3000) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  WriteFile((deep / "jikaen.ini").string(), "[Jikaen]\r\nExchange = ToNew\r\n");
  WriteFile(dir.File("in.txt"), kOld);
  RunOptions options = In(dir, {"/m-", "in.txt"});
  options.argv0 = (deep / "jikaen").string();
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Completed("in.n"));
  EXPECT_EQ(ReadFile(dir.File("in.n")), kNew);
}

TEST(FaultsTest, UserExchangeOfACharacterIntoItselfIsReported) {
  // A character that the user lists exchange for itself is still an
  // exchange: each one is reported, one- and two-byte alike, however the
  // pass moves the bytes that nothing changes.
  ScopedTempDir dir;
  const std::string a = Sjis("あ");
  WriteFile(dir.File("jikaen.ini"),
            "[Jikaen]\r\nExUser = Yes\r\nUserExFrom = " + a + "0\r\nUserExTo = " + a + "0\r\n");
  WriteFile(dir.File("in.txt"), "x" + a + "0" + a + "\r\n");
  RunResult result = RunProgram(WithSettings(dir, {"in.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\r\nin.q (1) :(U)" + a + "->" + a + ":(U)0->0:(U)" + a + "->" + a + ":");
  EXPECT_EQ(ReadFile(dir.File("in.q")), "x" + a + "0" + a + "\r\n");
}

// --- Standard handles closed, at their end or full -----------------------

TEST(FaultsTest, QuestionWithoutAnAnswerLeavesTheOutputAlone) {
  // The input begins with "y": were it read as the answer, the existing
  // output would be replaced.
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "standard input closed" : "standard input at its end");
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), "yes\r\n");
    WriteFile(dir.File("in.q"), "existing\r\n");
    RunOptions options = In(dir, {"in.txt"});
    options.stdinClosed = closed;
    RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Question("in.q") + "N\r\n" + kAborted);
    EXPECT_EQ(ReadFile(dir.File("in.q")), "existing\r\n");
    EXPECT_EQ(ReadFile(dir.File("in.txt")), "yes\r\n");
  }
}

TEST(FaultsTest, StandardOutputThatCannotBeWritten) {
  // The listing and the reports go nowhere; the conversion itself is whole.
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  struct Case {
    bool closed;
    std::vector<std::string> args;
  };
  const Case cases[] = {{true, {"/t"}}, {false, {"/t"}}, {true, {"in.txt"}}, {false, {"in.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.closed ? "closed " : "/dev/full ") + c.args[0]);
    fs::remove(dir.File("in.q"));
    RunOptions options = In(dir, c.args);
    options.stdoutClosed = c.closed;
    if (!c.closed) options.stdoutPath = "/dev/full";
    RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 2);
    const bool converts = c.args[0] == "in.txt";
    EXPECT_EQ(SameReasons(result.err),
              SameReasons((converts ? Completed("in.q") : "") +
                          CannotWriteStdOut(c.closed ? "Bad file descriptor" : "No space left on device")));
    if (converts) {
      EXPECT_EQ(ReadFile(dir.File("in.q")), kOld + "\r\n");
    }
  }
}

TEST(FaultsTest, ReaderOfStandardOutputGoneBeforeTheReports) {
  SKIP_THROUGH_LAUNCHER("the test starts the program itself with POSIX handles closed or a broken pipe, not through the launcher");
  // As in "jikaen many.txt | head": the reports find no reader. The output
  // must still be whole, and the failed console write reported.
  ScopedTempDir dir;
  std::string input, expected;
  for (int line = 0; line < 20000; ++line) {
    input += kNew + "\r\n";
    expected += kOld + "\r\n";
  }
  WriteFile(dir.File("many.txt"), input);
  Handles handles;
  handles.outBrokenPipe = true;
  handles.errPath = dir.File("err.txt");
  EXPECT_EQ(RunWithHandles(dir, {"many.txt"}, handles), 2);
  EXPECT_TRUE(ReadFile(dir.File("many.q")) == expected);
  EXPECT_EQ(ReadFile(dir.File("err.txt")), Completed("many.q") + CannotWriteStdOut("Broken pipe"));
}

TEST(FaultsTest, ClosedStandardHandlesNeverReceiveTheFiles) {
  SKIP_THROUGH_LAUNCHER("the test starts the program itself with POSIX handles closed or a broken pipe, not through the launcher");
  // A file opened while a standard handle is closed must not take its
  // number: reports or messages would then be written into the output, and
  // the question answered from the input.
  const Closed combinations[] = {
      {true, true, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  for (const Closed& closed : combinations) {
    SCOPED_TRACE(std::to_string(closed.in) + std::to_string(closed.out) + std::to_string(closed.err));
    ScopedTempDir dir;
    const std::string input = kNew + "\r\n" + kNew + "\r\n";
    WriteFile(dir.File("in.txt"), input);
    int status = RunWithClosedHandles(dir, {"in.txt", "out.q"}, closed);
    EXPECT_EQ(status, closed.out ? 2 : 0);
    EXPECT_EQ(ReadFile(dir.File("out.q")), kOld + "\r\n" + kOld + "\r\n");
    EXPECT_EQ(ReadFile(dir.File("in.txt")), input);

    // And with an existing output and the input starting with "y".
    WriteFile(dir.File("yes.txt"), "y\r\n");
    WriteFile(dir.File("yes.q"), "existing");
    RunWithClosedHandles(dir, {"yes.txt"}, closed);
    EXPECT_EQ(ReadFile(dir.File("yes.q")), "existing");
  }
}

}  // namespace
