// How the output file is opened and put in place, end to end: an existing
// output survives every failed run, a name found free is never taken from
// a file that appeared meanwhile, the input is never replaced, the question
// never reads the input, and the settings come only from a regular file in
// the program's own folder. Races are made deterministic by acting while
// the program waits: at the question, or while it reads an input from a
// FIFO that the test feeds.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = CrLf(kBannerText);
const std::string kProcessing = Sjis("処理中....");
const std::string kCannotWrite = Sjis("ファイルに書き込めません。--> ");
const std::string kOutputIsInput = Sjis("入力と同じファイルには出力できません。--> ");
const std::string kAborted = CrLf(Sjis("処理を中止しました。\n"));

// 亜 and its old form 亞, the first pair of the new and old forms.
const std::string kNew = Sjis("亜");
const std::string kOld = Sjis("亞");

std::string Question(const std::string& name) {
  return name + Sjis("が既に存在します。上書きしますか？") + "(Y/N)...";
}

std::string Completed(const std::string& name) {
  return kBanner + kProcessing + "\r\n" + name + CrLf(Sjis("に出力しました。\n"));
}

// What standard error ends with when a file took the free output name
// while the run converted.
std::string NowExists(const std::string& name) {
  return name + CrLf(Sjis("が既に存在します。\n")) + kAborted;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The names in a folder (not below it).
std::set<std::string> Names(const ScopedTempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

RunOptions In(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.args = args;
  options.newSession = true;  // no terminal to ask: keys come from stdin only
  options.timeoutSeconds = 20;
  return options;
}

// `count` lines of 亜, as the input holds them, and as the output has them.
std::string Lines(const std::string& character, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += character + "\r\n";
  return text;
}

// --- An existing output survives, a free name stays free ----------------

// The program converting in.fifo into out.txt: it has passed the opening of
// the files and is reading the first bytes when Start returns.
class RunOnAFifo {
 public:
  RunOnAFifo(const ScopedTempDir& dir, const std::string& keys) {
    fifo_ = dir.File("in.fifo");
    EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // Shift-JIS named, so that the pass starts without waiting for the
    // bytes that would tell the encoding.
    program_.reset(new StartedProgram(In(dir, {"/m-", "/sjis", "in.fifo", "out.txt"})));
    program_->Input(keys);
    writer_ = open(fifo_.c_str(), O_WRONLY);  // waits for the program to open it
    EXPECT_GE(writer_, 0);
  }
  ~RunOnAFifo() {
    if (writer_ >= 0) close(writer_);
  }
  ::testing::AssertionResult Start() {
    Feed(Lines(kNew, 1000));
    if (!program_->WaitForErr(kProcessing)) return ::testing::AssertionFailure() << "no pass";
    return ::testing::AssertionSuccess();
  }
  void Feed(const std::string& bytes) {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    close(writer_);
    writer_ = -1;
  }
  StartedProgram& program() { return *program_; }

 private:
  std::string fifo_;
  int writer_ = -1;
  std::unique_ptr<StartedProgram> program_;
};

TEST(OutputTest, SignalDuringThePassLeavesTheExistingOutputAndNoOtherFile) {
  SKIP_THROUGH_LAUNCHER("POSIX signals: the launched program ends by the launcher's handling of them");
  for (int signal_number : {SIGTERM, SIGINT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal_number));
    ScopedTempDir dir;
    WriteFile(dir.File("out.txt"), "old\r\n");
    RunOnAFifo run(dir, "y");
    ASSERT_TRUE(run.Start());
    // The pass is under way: the old output is still whole.
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "old\r\n");
    run.program().Signal(signal_number);
    RunResult r = run.program().Finish();
    EXPECT_EQ(r.status, 128 + signal_number);
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "old\r\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in.fifo", "out.txt"}));
  }
  // A name that was free stays free.
  ScopedTempDir dir;
  RunOnAFifo run(dir, "");
  ASSERT_TRUE(run.Start());
  run.program().Signal(SIGTERM);
  EXPECT_EQ(run.program().Finish().status, 128 + SIGTERM);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"in.fifo"}));
}

TEST(OutputTest, FileSizeLimitIsAWriteErrorThatLeavesTheExistingOutput) {
  SKIP_THROUGH_LAUNCHER("a POSIX file size limit (RLIMIT_FSIZE) is no limit the launched program knows");
  // 20000 bytes of input, a limit of 4096: a small input takes the pass's
  // one-thread way, a large one its threads; both report the write error.
  for (int lines : {5000, 400000}) {
    SCOPED_TRACE(lines);
    for (bool existed : {true, false}) {
      ScopedTempDir dir;
      WriteFile(dir.File("in.txt"), Lines(kNew, lines));
      if (existed) WriteFile(dir.File("out.txt"), "old\r\n");
      RunOptions options = In(dir, {"/m-", "in.txt", "out.txt"});
      options.stdinData = "y";
      options.fileSizeLimit = 4096;
      RunResult r = RunProgram(options);
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(EndsWith(r.err, kCannotWrite + "out.txt (File too large)\r\n")) << r.err;
      if (existed) {
        EXPECT_EQ(ReadFile(dir.File("out.txt")), "old\r\n");
        EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt", "out.txt"}));
      } else {
        EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt"}));
      }
    }
  }
}

TEST(OutputTest, LinkThatLeadsNowhereGetsItsFileOnlyFromARunThatSucceeds) {
  SKIP_THROUGH_LAUNCHER("a POSIX file size limit (RLIMIT_FSIZE) is no limit the launched program knows");
  // out.txt -> sub/target.txt, which is missing: a failed run creates
  // nothing there; one that succeeds makes the file, and the link stays.
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "a run that fails" : "a run that succeeds");
    ScopedTempDir dir;
    fs::create_directory(dir.File("sub"));
    WriteFile(dir.File("in.txt"), Lines(kNew, 5000));
    ASSERT_EQ(symlink("sub/target.txt", dir.File("out.txt").c_str()), 0);
    RunOptions options = In(dir, {"/m-", "in.txt", "out.txt"});
    options.stdinData = "y";
    if (fails) options.fileSizeLimit = 4096;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, fails ? 2 : 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("out.txt")));
    if (fails) {
      EXPECT_TRUE(EndsWith(r.err, kCannotWrite + "out.txt (File too large)\r\n")) << r.err;
      EXPECT_TRUE(fs::is_empty(dir.File("sub")));
    } else {
      EXPECT_EQ(r.err, Question("out.txt") + "Y\r\n" + Completed("out.txt"));
      EXPECT_TRUE(ReadFile(dir.File("sub/target.txt")) == Lines(kOld, 5000));
    }
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt", "out.txt", "sub"}));
  }
}

TEST(OutputTest, ReplacedOutputKeepsItsPermissionsAndItsSymbolicLink) {
  SKIP_THROUGH_LAUNCHER("POSIX permission bits and their symbolic link kept are not what the launched program sets");
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  WriteFile(dir.File("real.txt"), "old\r\n");
  ASSERT_EQ(chmod(dir.File("real.txt").c_str(), 0640), 0);
  ASSERT_EQ(link(dir.File("real.txt").c_str(), dir.File("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("real.txt", dir.File("out.txt").c_str()), 0);
  RunOptions options = In(dir, {"/m-", "in.txt", "out.txt"});
  options.stdinData = "y";
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Question("out.txt") + "Y\r\n" + Completed("out.txt"));
  // The link stays a link; the file it leads to holds the new text with the
  // old permission bits; a hard link to the old file keeps the old text.
  EXPECT_TRUE(fs::is_symlink(dir.File("out.txt")));
  EXPECT_EQ(ReadFile(dir.File("real.txt")), kOld + "\r\n");
  struct stat st;
  ASSERT_EQ(stat(dir.File("real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir.File("hard.txt")), "old\r\n");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt", "real.txt", "hard.txt", "out.txt"}));

  // A new output gets the permission bits of any new file.
  mode_t mask = umask(0);
  umask(mask);
  r = RunProgram(In(dir, {"/m-", "in.txt", "new.txt"}));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(stat(dir.File("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// What a shell command prints on standard output, and whether it succeeded.
bool Command(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (out != nullptr) *out = text;
  return pclose(pipe) == 0;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(OutputTest, ReplacedOutputKeepsItsAclAndExtendedAttributes) {
  SKIP_THROUGH_LAUNCHER("POSIX ACLs and extended attributes are not what the launched program keeps");
  ScopedTempDir dir;
  if (!Command("setfacl -m u:daemon:rw- '" + dir.path() + "'") ||
      !Command("setfattr -n user.probe -v 1 '" + dir.path() + "'")) {
    GTEST_SKIP() << "setfacl and setfattr (packages acl and attr), or a file system with ACLs "
                    "and user attributes, are missing here";
  }
  Command("setfacl -b '" + dir.path() + "'");
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  WriteFile(dir.File("out.txt"), "old\r\n");
  fs::create_directory(dir.File("inherits"));
  WriteFile(dir.File("inherits/out.txt"), "old\r\n");
  if (!GiveToTestUser(dir.path())) GTEST_SKIP() << "no unprivileged user that may run the program here";
  // The owning group may read, the named user and the mask allow writing;
  // and an attribute of the user's own.
  const std::string out = "'" + dir.File("out.txt") + "'";
  ASSERT_EQ(chmod(dir.File("out.txt").c_str(), 0640), 0);
  ASSERT_TRUE(Command("setfacl -m u:daemon:rw-,g::r--,m::rw- " + out));
  ASSERT_TRUE(Command("setfattr -n user.tag -v hello " + out));
  std::string acl;
  ASSERT_TRUE(Command("getfacl -c " + out, &acl));
  // A folder whose default ACL a new file takes, for an output that has
  // none: the replaced output still has none.
  ASSERT_TRUE(Command("setfacl -d -m u:daemon:rwx '" + dir.File("inherits") + "'"));
  std::string plain;
  ASSERT_TRUE(Command("getfacl -c '" + dir.File("inherits/out.txt") + "'", &plain));
  for (const char* name : {"out.txt", "inherits/out.txt"}) {
    SCOPED_TRACE(name);
    ino_t before = Inode(dir.File(name));
    RunOptions options = In(dir, {"/m-", "in.txt", name});
    options.stdinData = "y";
    options.unprivileged = true;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir.File(name)), kOld + "\r\n");
    EXPECT_NE(Inode(dir.File(name)), before);  // a new file, put in place
  }
  std::string now;
  EXPECT_TRUE(Command("getfacl -c " + out, &now));
  EXPECT_EQ(now, "user::rw-\nuser:daemon:rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
  EXPECT_EQ(now, acl);
  std::string tag;
  EXPECT_TRUE(Command("getfattr --only-values -n user.tag " + out, &tag));
  EXPECT_EQ(tag, "hello");
  EXPECT_TRUE(Command("getfacl -c '" + dir.File("inherits/out.txt") + "'", &now));
  EXPECT_EQ(now, plain);
}

TEST(OutputTest, UnwritableOutputIsRefusedAndAnUnwritableFolderIsWrittenInPlace) {
  SKIP_THROUGH_LAUNCHER("POSIX permission bits and their symbolic link kept are not what the launched program sets");
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  WriteFile(dir.File("locked.txt"), "old\r\n");
  fs::create_directory(dir.File("shut"));
  WriteFile(dir.File("shut/out.txt"), "old\r\n");
  if (!GiveToTestUser(dir.path())) GTEST_SKIP() << "no unprivileged user that may run the program here";
  ASSERT_EQ(chmod(dir.File("locked.txt").c_str(), 0444), 0);
  RunOptions options = In(dir, {"/m-", "in.txt", "locked.txt"});
  options.stdinData = "y";
  options.unprivileged = true;
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, Question("locked.txt") + "Y\r\n" +
                       Sjis("ファイルがオープンできません。--> ") + "locked.txt (Permission denied)\r\n");
  EXPECT_EQ(ReadFile(dir.File("locked.txt")), "old\r\n");

  ASSERT_EQ(chmod(dir.File("shut").c_str(), 0555), 0);
  options.args = {"/m-", "in.txt", "shut/out.txt"};
  r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("shut/out.txt")), kOld + "\r\n");
}

// The folder in.txt shut/out.txt spool/ for a run as the unprivileged
// user, with 5000 lines of 亜 as the input: shut/ may not be written, so no
// new file can be made beside the output; spool/ is the temporary folder.
struct ShutFolder {
  ScopedTempDir dir;
  bool made = false;
  ShutFolder() {
    WriteFile(dir.File("in.txt"), Lines(kNew, 5000));
    fs::create_directory(dir.File("shut"));
    fs::create_directory(dir.File("spool"));
    WriteFile(dir.File("shut/out.txt"), "old\r\n");
    made = GiveToTestUser(dir.path()) && chmod(dir.File("shut").c_str(), 0555) == 0;
  }
  RunOptions Options() const {
    RunOptions options = In(dir, {"/m-", "in.txt", "shut/out.txt"});
    options.stdinData = "y";
    options.unprivileged = true;
    options.env = {"TMPDIR=" + dir.File("spool")};
    return options;
  }
  std::set<std::string> Spooled() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.File("spool"))) {
      names.insert(entry.path().string());
    }
    return names;
  }
};

TEST(OutputTest, OutputWithoutRoomBesideItIsWrittenWholeInTheTemporaryFolderFirst) {
  SKIP_THROUGH_LAUNCHER("POSIX permission bits and the launcher's temporary folder are not what the launched program uses");
  // A run that succeeds: the text is copied over the output, which keeps
  // its very file; nothing stays in the temporary folder.
  {
    ShutFolder shut;
    if (!shut.made) GTEST_SKIP() << "no unprivileged user that may run the program here";
    ino_t before = Inode(shut.dir.File("shut/out.txt"));
    RunResult r = RunProgram(shut.Options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Question("shut/out.txt") + "Y\r\n" + Completed("shut/out.txt"));
    EXPECT_TRUE(ReadFile(shut.dir.File("shut/out.txt")) == Lines(kOld, 5000));
    EXPECT_EQ(Inode(shut.dir.File("shut/out.txt")), before);
    EXPECT_TRUE(shut.Spooled().empty());
  }
  // A run that fails (here at a size limit) leaves the output whole.
  {
    ShutFolder shut;
    RunOptions options = shut.Options();
    options.fileSizeLimit = 4096;
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(EndsWith(r.err, kCannotWrite + "shut/out.txt (File too large)\r\n")) << r.err;
    EXPECT_EQ(ReadFile(shut.dir.File("shut/out.txt")), "old\r\n");
    EXPECT_TRUE(shut.Spooled().empty());
  }
  // Neither place can take a new file: refused before the output is touched.
  {
    ShutFolder shut;
    ASSERT_EQ(chmod(shut.dir.File("spool").c_str(), 0555), 0);
    RunResult r = RunProgram(shut.Options());
    EXPECT_EQ(r.status, 2);
    // The reason is why no new file could be made beside the output.
    EXPECT_EQ(r.err, Question("shut/out.txt") + "Y\r\n" + Sjis("ファイルがオープンできません。--> ") +
                         "shut/out.txt (Permission denied)\r\n");
    EXPECT_EQ(ReadFile(shut.dir.File("shut/out.txt")), "old\r\n");
    EXPECT_TRUE(shut.Spooled().empty());
  }
}

TEST(OutputTest, FailedCopyFromTheTemporaryFolderKeepsTheTextThereAndNamesIt) {
  SKIP_THROUGH_LAUNCHER("strace injects errors into the launcher's system calls, not into the program's");
  // The copy over the output fails (strace makes its ftruncate fail, as a
  // full disk would): the message names the temporary file, which keeps the
  // converted text.
  ShutFolder shut;
  if (!shut.made) GTEST_SKIP() << "no unprivileged user that may run the program here";
  std::string user = geteuid() == 0 ? "-u nobody " : "";
  const std::string inject =
      "strace -qq -o /dev/null " + user + "-e trace=ftruncate -e inject=ftruncate:error=ENOSPC ";
  if (std::system((inject + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "strace cannot inject errors here";
  }
  // The console texts in Shift-JIS, as the expected text has them, whatever
  // the locale this shell passes on.
  std::string command = "cd '" + shut.dir.path() + "' && echo y | TMPDIR='" + shut.dir.File("spool") +
                        "' JIKAEN_CONSOLE=sjis ASAN_OPTIONS=detect_leaks=0 setsid " + inject + "'" +
                        ProgramPath() + "' /m- in.txt shut/out.txt 2>err.txt";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  std::set<std::string> spooled = shut.Spooled();
  ASSERT_EQ(spooled.size(), 1u);
  const std::string kept = *spooled.begin();
  EXPECT_TRUE(ReadFile(kept) == Lines(kOld, 5000));
  EXPECT_TRUE(EndsWith(ReadFile(shut.dir.File("err.txt")),
                       kCannotWrite + "shut/out.txt (No space left on device)\r\n" +
                           Sjis("変換した内容はこのファイルに残してあります。--> ") + kept + "\r\n"))
      << ReadFile(shut.dir.File("err.txt"));
}

TEST(OutputTest, OutputWhoseAttributeANewFileCannotTakeKeepsItsFile) {
  SKIP_THROUGH_LAUNCHER("POSIX extended attributes are not what the launched program keeps");
  // A security.* attribute, which only the superuser may set: the new file
  // of an unprivileged run cannot take it, so the text goes by the
  // temporary folder and the output keeps its file and the attribute.
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give the output a security.* attribute";
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  WriteFile(dir.File("out.txt"), "old\r\n");
  fs::create_directory(dir.File("spool"));
  if (!GiveToTestUser(dir.path())) GTEST_SKIP() << "no unprivileged user that may run the program here";
  const std::string out = "'" + dir.File("out.txt") + "'";
  if (!Command("setfattr -n security.jikaen -v kept " + out)) {
    GTEST_SKIP() << "setfattr (package attr) or security.* attributes are missing here";
  }
  ino_t before = Inode(dir.File("out.txt"));
  RunOptions options = In(dir, {"/m-", "in.txt", "out.txt"});
  options.stdinData = "y";
  options.unprivileged = true;
  options.env = {"TMPDIR=" + dir.File("spool")};
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("out.txt")), kOld + "\r\n");
  EXPECT_EQ(Inode(dir.File("out.txt")), before);
  std::string value;
  EXPECT_TRUE(Command("getfattr --only-values -n security.jikaen " + out, &value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt", "out.txt", "spool"}));
}

// --- A name found free is never taken from another ----------------------

TEST(OutputTest, FileThatTakesTheFreeNameDuringThePassIsNotReplaced) {
  SKIP_THROUGH_LAUNCHER("strace injects errors into the launcher's system calls, not into the program's");
  // The name was free at the question's time: whatever appears there while
  // the pass runs stays, and the run says so.
  struct Case {
    const char* what;
    void (*take)(const ScopedTempDir& dir);
  } cases[] = {
      {"another program writes the file",
       [](const ScopedTempDir& dir) { WriteFile(dir.File("out.txt"), "theirs\r\n"); }},
      {"a file renamed onto the name",
       [](const ScopedTempDir& dir) {
         WriteFile(dir.File("theirs.tmp"), "theirs\r\n");
         fs::rename(dir.File("theirs.tmp"), dir.File("out.txt"));
       }},
      {"a symbolic link to the input",
       [](const ScopedTempDir& dir) {
         fs::remove(dir.File("out.txt"));
         fs::create_symlink("kept.txt", dir.File("out.txt"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteFile(dir.File("kept.txt"), "theirs\r\n");
    RunOnAFifo run(dir, "");
    ASSERT_TRUE(run.Start());
    c.take(dir);
    run.Feed(Lines(kNew, 10));
    run.EndInput();
    RunResult r = run.program().Finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(EndsWith(r.err, NowExists("out.txt"))) << r.err;
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "theirs\r\n");
    EXPECT_EQ(ReadFile(dir.File("kept.txt")), "theirs\r\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in.fifo", "kept.txt", "out.txt"}));
  }
}

TEST(OutputTest, TwoRunsOntoOneNewNameNeverMix) {
  // The second run finds the first one's name taken and asks; with no
  // answer it leaves the first run's output whole.
  ScopedTempDir dir;
  RunOnAFifo first(dir, "");
  ASSERT_TRUE(first.Start());
  WriteFile(dir.File("in.txt"), Lines(kNew, 3));
  RunResult second = RunProgram(In(dir, {"/m-", "in.txt", "out.txt"}));
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, Question("out.txt") + "N\r\n" + kAborted);
  first.Feed(Lines(kNew, 10));
  first.EndInput();
  RunResult r = first.program().Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Completed("out.txt"));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), Lines(kOld, 1010));
}

TEST(OutputTest, OutputMadeALinkToTheInputDuringTheQuestionIsRefused) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  WriteFile(dir.File("out.txt"), "old\r\n");
  StartedProgram program(In(dir, {"in.txt", "out.txt"}));
  ASSERT_TRUE(program.WaitForErr("(Y/N)..."));
  fs::remove(dir.File("out.txt"));
  fs::create_symlink("in.txt", dir.File("out.txt"));
  program.Input("y");
  RunResult r = program.Finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, Question("out.txt") + "Y\r\n" + kOutputIsInput + "out.txt\r\n");
  EXPECT_EQ(ReadFile(dir.File("in.txt")), kNew + "\r\n");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt", "out.txt"}));
}

// --- Standard handles that are the input ---------------------------------

TEST(OutputTest, QuestionNeverReadsTheInput) {
  SKIP_THROUGH_LAUNCHER("/dev/stdin and /dev/fd/0 are POSIX names");
  // Y, y, N and n are common second bytes of Shift-JIS characters: with no
  // terminal to ask, the answer is N and the input keeps all its bytes.
  const std::string input = "y" + kNew + "\r\n";
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "/dev/stdin" : "< in.txt");
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), input);
    WriteFile(dir.File("keep.txt"), "old\r\n");
    RunOptions options = In(dir, {named ? "/dev/stdin" : "in.txt", "keep.txt"});
    if (named) {
      options.stdinData = input;
    } else {
      options.stdinPath = dir.File("in.txt");
    }
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Question("keep.txt") + "N\r\n" + kAborted);
    EXPECT_EQ(ReadFile(dir.File("keep.txt")), "old\r\n");
  }
  // On a terminal the answer is typed there, and the input is converted
  // whole.
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), input);
  WriteFile(dir.File("keep.txt"), "old\r\n");
  RunOptions options = In(dir, {"/m-", "in.txt", "keep.txt"});
  options.newSession = false;
  options.usePty = true;
  options.stdinPath = dir.File("in.txt");
  options.waitFor = "(Y/N)...";
  options.ptyKeys = "y";
  RunResult r = RunProgram(options);
  ASSERT_FALSE(r.timedOut) << r.terminal;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("keep.txt")), "y" + kOld + "\r\n");
}

TEST(OutputTest, StandardOutputThatIsTheInputIsRefusedBeforeAnythingIsRead) {
  SKIP_THROUGH_LAUNCHER("a standard handle that Wine makes of a POSIX descriptor is not known as the input");
  ScopedTempDir dir;
  const std::string input = Lines(kNew, 100);
  WriteFile(dir.File("in.txt"), input);
  RunOptions options = In(dir, {"in.txt", "out.txt"});
  options.stdoutPath = dir.File("in.txt");
  options.stdoutAppend = true;
  options.fileSizeLimit = 1 << 20;  // a run that feeds on itself stops there
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, kOutputIsInput + "in.txt\r\n");
  EXPECT_EQ(ReadFile(dir.File("in.txt")), input);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt"}));
}

TEST(OutputTest, StandardErrorThatIsTheInputIsRefusedBeforeAnythingIsRead) {
  SKIP_THROUGH_LAUNCHER("a standard handle that Wine makes of a POSIX descriptor is not known as the input");
  // jikaen in.txt out.txt 2>> in.txt: the refusal goes to standard output;
  // with both handles on the input it has nowhere to go.
  for (bool stdoutToo : {false, true}) {
    SCOPED_TRACE(stdoutToo ? "2>> in.txt >> in.txt" : "2>> in.txt");
    ScopedTempDir dir;
    const std::string input = Lines(kNew, 100);
    WriteFile(dir.File("in.txt"), input);
    RunOptions options = In(dir, {"in.txt", "out.txt"});
    options.stderrPath = dir.File("in.txt");
    if (stdoutToo) {
      options.stdoutPath = dir.File("in.txt");
      options.stdoutAppend = true;
    }
    options.fileSizeLimit = 1 << 20;  // a run that feeds on itself stops there
    RunResult r = RunProgram(options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, stdoutToo ? "" : kOutputIsInput + "in.txt\r\n");
    EXPECT_EQ(ReadFile(dir.File("in.txt")), input);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in.txt"}));
  }
}

// --- Settings only from a regular file of the program's folder ----------

// The folder of argv0, holding `ini` as jikaen.ini, which turns the
// conversion to /n: with it read, in.txt becomes in.n, else in.q.
const char kToNewSettings[] = "[Jikaen]\r\nExchange = ToNew\r\n";

TEST(OutputTest, SettingsFileThatIsNotARegularFileIsNotRead) {
  for (const char* kind : {"fifo", "/dev/zero", "/dev/tty"}) {
    SCOPED_TRACE(kind);
    ScopedTempDir dir;
    fs::create_directory(dir.File("bin"));
    std::string ini = dir.File("bin/jikaen.ini");
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    } else {
      fs::create_symlink(kind, ini);
    }
    WriteFile(dir.File("in.txt"), kNew + "\r\n");
    RunOptions options = In(dir, {"/m-", "in.txt"});
    options.argv0 = dir.File("bin/jikaen");
    RunResult r = RunProgram(options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Completed("in.q"));
  }
}

TEST(OutputTest, SettingsFileIsReadToItsFirstMebibyte) {
  // Exchange = No before the first MiB, ExItaiji = No after it: in.txt
  // becomes in.i when only the first MiB is read (in.x if all of it were).
  ScopedTempDir dir;
  std::string ini = "[Jikaen]\r\nExchange = No\r\n";
  const std::string comment = "; " + std::string(1000, 'x') + "\r\n";
  while (ini.size() < (1u << 20) + 4096) ini += comment;
  ini += "ExItaiji = No\r\n";
  WriteFile(dir.File("big.ini"), ini);
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  RunOptions options = In(dir, {"/m-", "in.txt"});
  options.env = {"JIKAEN_INI=big.ini"};
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Sjis("設定ファイルが1MiBより大きいので、その最初の1MiBだけを読みました。--> ") +
                       "big.ini\r\n" + Completed("in.i"));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"big.ini", "in.txt", "in.i"}));

  // A file of exactly 1 MiB is read whole, without a word.
  ini = "[Jikaen]\r\nExchange = No\r\n";
  while (ini.size() + comment.size() < (1u << 20) - 32) ini += comment;
  ini += "ExItaiji = No\r\n";
  ini += std::string((1u << 20) - ini.size() - 2, ';') + "\r\n";
  ASSERT_EQ(ini.size(), 1u << 20);
  WriteFile(dir.File("big.ini"), ini);
  r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Completed("in.x"));
}

TEST(OutputTest, SettingsFileWhoseReadWouldWaitGivesTheDefaults) {
  SKIP_THROUGH_LAUNCHER("/proc/kmsg is a file of the building system");
  // /proc/kmsg is a regular file whose read waits for the kernel's next
  // message (once those pending are taken).
  int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
  if (fd < 0) GTEST_SKIP() << "/proc/kmsg cannot be read here (it needs the superuser)";
  close(fd);
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  RunOptions options = In(dir, {"/m-", "in.txt"});
  options.env = {"JIKAEN_INI=/proc/kmsg"};
  options.timeoutSeconds = 10;
  RunResult r = RunProgram(options);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Completed("in.q"));
}

TEST(OutputTest, WorkingFolderIsNoPlaceForSettingsWhenTheProgramsFolderIsUnknown) {
  SKIP_THROUGH_LAUNCHER("strace injects errors into the launcher's system calls, not into the program's");
  // argv0 without a folder, and the running program's path not to be had
  // (strace makes its readlink fail, as on a system without /proc).
  const std::string inject =
      "strace -qq -o /dev/null -f -e trace=readlink,readlinkat "
      "-e inject=readlink,readlinkat:error=ENOENT ";
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), kToNewSettings);
  WriteFile(dir.File("in.txt"), kNew + "\r\n");
  fs::create_directory(dir.File("bin"));
  fs::create_symlink(ProgramPath(), dir.File("bin/jikaen"));
  std::string command = "cd '" + dir.path() + "' && PATH='" + dir.File("bin") +
                        "':\"$PATH\" ASAN_OPTIONS=detect_leaks=0 ";
  if (std::system((command + inject + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "strace cannot inject errors here";
  }
  int status = std::system((command + inject + "jikaen /m- in.txt >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(FileExists(dir.File("in.q")));
  EXPECT_FALSE(FileExists(dir.File("in.n")));
}

}  // namespace
