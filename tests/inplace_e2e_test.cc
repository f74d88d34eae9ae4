// --in-place: every file name an input, each replaced by its conversion
// through a new file beside it, with no question; unchanged files left
// untouched, a failing file reported and the run going on with the next.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

const std::string kCannotOpen = Sjis("ファイルがオープンできません。--> ");

// Every name in the folder but the program's copy that a launcher needs.
std::set<std::string> Names(const ScopedTempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  names.erase("jikaen.exe");
  return names;
}

RunResult InPlace(const ScopedTempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.argv0 = dir.File("jikaen");
  options.args = args;
  return RunProgram(options);
}

TEST(InPlaceE2eTest, EachFileIsReplacedByItsConversionWithItsLineEnds) {
  ScopedTempDir dir;
  WriteFile(dir.File("a.txt"), Sjis("亜\r\nb\n"));
  WriteFile(dir.File("b.txt"), "国\n");
  WriteFile(dir.File("c.txt"), "plain\r\n");
  // Shift-JIS with its line ends kept, as a.txt: the same engine, under
  // this file's name.
  WriteFile(dir.File("d.txt"), Sjis("国\n"));
  const auto old = fs::last_write_time(dir.File("c.txt")) - std::chrono::hours(24 * 365);
  fs::last_write_time(dir.File("c.txt"), old);
  RunResult r = InPlace(dir, {"--In-Place", "/jis90", "a.txt", "b.txt", "c.txt", "d.txt"});
  EXPECT_EQ(r.status, 0);
  // Only the characters change: the line ends stay as they were.
  EXPECT_EQ(ReadFile(dir.File("a.txt")), Sjis("亞\r\nb\n"));
  EXPECT_EQ(ReadFile(dir.File("b.txt")), "國\n");
  // Equal to its conversion: not replaced, its time stamp kept.
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "plain\r\n");
  EXPECT_EQ(fs::last_write_time(dir.File("c.txt")), old);
  EXPECT_EQ(ReadFile(dir.File("d.txt")), Sjis("國\n"));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
  // The reports name each file as their output; the banner comes once, the
  // completion message per file.
  EXPECT_EQ(r.out,
            CrLf(Sjis("\na.txt (1) :(Q)亜->亞:\nb.txt (1) :(Q)国->國:\nd.txt (1) :(Q)国->國:")));
  EXPECT_EQ(r.err, CrLf(std::string(kBannerText) +
                        Sjis("処理中....\na.txtに出力しました。\n\nb.txtに出力しました。\n"
                             "c.txtに変更はありません。\n\nd.txtに出力しました。\n")));
}

TEST(InPlaceE2eTest, DosLineEndsWhenAskedFor) {
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nLineEnds = DOS\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--in-place", "/m-", "/dos", "a.txt"},
        std::vector<std::string>{"--in-place", "/m-", "a.txt"}}) {
    WriteFile(dir.File("a.txt"), Sjis("亜\r\nb\n"));
    RunResult r = InPlace(dir, args);
    EXPECT_EQ(r.status, 0) << args.size();
    EXPECT_EQ(ReadFile(dir.File("a.txt")), Sjis("亞\r\nb\r\n")) << args.size();
  }
}

TEST(InPlaceE2eTest, PermissionsAreKept) {
  SKIP_THROUGH_LAUNCHER("POSIX permission bits of the building system");
  ScopedTempDir dir;
  WriteFile(dir.File("a.txt"), Sjis("亜\n"));
  chmod(dir.File("a.txt").c_str(), 0640);
  RunResult r = InPlace(dir, {"--in-place", "/m-", "a.txt"});
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.File("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir.File("a.txt")), Sjis("亞\n"));
}

TEST(InPlaceE2eTest, AFileInAFolderThatMayNotBeWrittenGoesThroughTheTemporaryFolder) {
  SKIP_THROUGH_LAUNCHER("POSIX permission bits and the launcher's temporary folder are not what the launched program uses");
  // shut/ may not be written, so no new file can be made beside its files:
  // a changed one gets its text copied over it from the temporary folder
  // (spool/) and keeps its very file; an unchanged one is left as it was.
  ScopedTempDir dir;
  fs::create_directory(dir.File("shut"));
  fs::create_directory(dir.File("spool"));
  WriteFile(dir.File("shut/a.txt"), Sjis("亜\n"));
  WriteFile(dir.File("shut/b.txt"), "plain\n");
  if (!GiveToTestUser(dir.path()) || chmod(dir.File("shut").c_str(), 0555) != 0) {
    GTEST_SKIP() << "no unprivileged user that may run the program here";
  }
  struct stat before;
  ASSERT_EQ(stat(dir.File("shut/a.txt").c_str(), &before), 0);
  RunOptions options;
  options.cwd = dir.path();
  options.args = {"--in-place", "/m-", "shut/a.txt", "shut/b.txt"};
  options.unprivileged = true;
  options.env = {"TMPDIR=" + dir.File("spool")};
  RunResult r = RunProgram(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("shut/a.txt")), Sjis("亞\n"));
  EXPECT_EQ(ReadFile(dir.File("shut/b.txt")), "plain\n");
  struct stat after;
  ASSERT_EQ(stat(dir.File("shut/a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fs::is_empty(dir.File("spool")));
  EXPECT_EQ(r.err, CrLf(std::string(kBannerText) +
                        Sjis("処理中....\nshut/a.txtに出力しました。\nshut/b.txtに変更はありません。\n")));
}

TEST(InPlaceE2eTest, AFailingFileIsReportedAndTheOthersAreConverted) {
  ScopedTempDir dir;
  WriteFile(dir.File("one.txt"), Sjis("亜\n"));
  WriteFile(dir.File("two.txt"), Sjis("亜\n"));
  fs::create_directory(dir.File("folder"));
  RunResult r = InPlace(dir, {"--in-place", "/m-", "one.txt", "missing.txt", "folder", "two.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(dir.File("one.txt")), Sjis("亞\n"));
  EXPECT_EQ(ReadFile(dir.File("two.txt")), Sjis("亞\n"));
  EXPECT_EQ(SameReasons(r.err),
            SameReasons(CrLf(std::string(kBannerText) + Sjis("処理中....\none.txtに出力しました。\n")) +
                        kCannotOpen + "missing.txt (No such file or directory)\r\n" + kCannotOpen +
                        "folder (Is a directory)\r\n" + CrLf(Sjis("two.txtに出力しました。\n"))));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"one.txt", "two.txt", "folder"}));
}

TEST(InPlaceE2eTest, AFileNamedTwiceIsConvertedOnce) {
  SKIP_THROUGH_LAUNCHER("hard links of the building system");
  ScopedTempDir dir;
  // A user exchange that would go on when applied twice: A to B, B to C.
  WriteFile(dir.File("jikaen.ini"), "[Jikaen]\r\nExUser = Yes\r\nUserExFrom = AB\r\nUserExTo = BC\r\n");
  WriteFile(dir.File("a.txt"), "A\n");
  fs::create_hard_link(dir.File("a.txt"), dir.File("link.txt"));
  RunResult r = InPlace(dir, {"--in-place", "/m-", "a.txt", "./a.txt", "link.txt", "a.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("a.txt")), "B\n");
  // The other name of the file named first keeps the text it had.
  EXPECT_EQ(ReadFile(dir.File("link.txt")), "A\n");
  EXPECT_EQ(r.err, CrLf(std::string(kBannerText) + Sjis("処理中....\na.txtに出力しました。\n")));
}

TEST(InPlaceE2eTest, StandardInputAndAConsoleThatIsTheFileAreRefused) {
  ScopedTempDir dir;
  WriteFile(dir.File("a.txt"), Sjis("亜\n"));
  RunResult r = InPlace(dir, {"--in-place", "a.txt", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, CrLf(Sjis("--in-place には - (標準入力) を使えません。\n")));
  EXPECT_EQ(ReadFile(dir.File("a.txt")), Sjis("亜\n"));

  if (ProgramLauncher() != nullptr) return;  // it knows no file behind a standard handle
  WriteFile(dir.File("b.txt"), Sjis("亜\n"));
  RunOptions options;
  options.cwd = dir.path();
  options.argv0 = dir.File("jikaen");
  options.args = {"--in-place", "a.txt", "b.txt"};
  options.stdoutPath = dir.File("a.txt");
  options.stdoutAppend = true;
  r = RunProgram(options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(dir.File("b.txt")), Sjis("亞\n"));
  // a.txt holds its text and the report of b.txt, appended by the shell's
  // redirection, but it was not converted.
  EXPECT_EQ(ReadFile(dir.File("a.txt")), Sjis("亜\n") + CrLf(Sjis("\nb.txt (1) :(Q)亜->亞:")));
  EXPECT_EQ(r.err, Sjis("入力と同じファイルには出力できません。--> ") + "a.txt\r\n" +
                       CrLf(std::string(kBannerText) + Sjis("処理中....\nb.txtに出力しました。\n")));

  // Standard error appended to a file: its refusal goes to standard output,
  // before anything of it is read.
  WriteFile(dir.File("a.txt"), Sjis("亜\n"));
  WriteFile(dir.File("b.txt"), Sjis("亜\n"));
  options.args = {"--in-place", "/m-", "a.txt", "b.txt"};
  options.stdoutPath.clear();
  options.stdoutAppend = false;
  options.stderrPath = dir.File("a.txt");
  r = RunProgram(options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Sjis("入力と同じファイルには出力できません。--> ") + "a.txt\r\n");
  EXPECT_EQ(ReadFile(dir.File("b.txt")), Sjis("亞\n"));
  EXPECT_EQ(ReadFile(dir.File("a.txt")),
            Sjis("亜\n") + CrLf(std::string(kBannerText) + Sjis("処理中....\nb.txtに出力しました。\n")));
}

TEST(InPlaceE2eTest, NoNameShowsTheUsage) {
  ScopedTempDir dir;
  RunResult r = InPlace(dir, {"--in-place"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, CrLf(Sjis(kUsageText)));
}

}  // namespace

namespace {

// The user's words and the extended forms depend on the text's encoding:
// each file gets the engine of its own, and a later file of an encoding
// met before takes that engine whole (its words among it) after the run
// that built it has ended.
TEST(InPlaceE2eTest, TheWordsAndTheExtendedFormsFollowEachFilesEncoding) {
  ScopedTempDir dir;
  WriteFile(dir.File("jikaen.ini"), CrLf("[Jikaen]\nWords = Yes\nWordsFile = words.txt\n"));
  WriteFile(dir.File("words.txt"), "芸亭\t芸亭\n");
  WriteFile(dir.File("u1.txt"), "芸亭と弁護士、状\n");
  WriteFile(dir.File("s.txt"), Sjis("芸亭と弁護士、芸\n"));
  WriteFile(dir.File("u2.txt"), "芸亭の黒\n");
  RunResult r = InPlace(dir, {"--in-place", "/m-", "u1.txt", "s.txt", "u2.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // UTF-8: the word kept as it is, the word deciding 弁, the extended forms.
  EXPECT_EQ(ReadFile(dir.File("u1.txt")), "芸亭と辯護士、狀\n");
  // Shift-JIS: the words taken into it, no extended forms.
  EXPECT_EQ(ReadFile(dir.File("s.txt")), Sjis("芸亭と辯護士、藝\n"));
  EXPECT_EQ(ReadFile(dir.File("u2.txt")), "芸亭の黑\n");
}

}  // namespace
