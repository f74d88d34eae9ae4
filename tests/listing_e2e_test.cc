// The table listing through the program's command line: which tables it
// shows under each code set, and that it touches no file.
#include <set>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "convert/tables_testdata.h"
#include "tests/support/support.h"

namespace {

const std::string kBanner = kBannerText;

// The four tables in code page 932, in the order of the listing.
struct Tables {
  std::string oldKanji, newKanji, itaiji, seiji;
};

Tables BuiltInTables() {
  return {Sjis(kOldKanjiRows.Text()), Sjis(kNewKanjiRows.Text()), Sjis(kItaijiRows.Text()),
          Sjis(kSeijiRows.Text())};
}

// The built-in tables with the JIS78 changes applied.
Tables Jis78Tables() {
  Tables t = BuiltInTables();
  for (const Jis78Change& change : kJis78Changes) {
    std::string after = Sjis(change.after);
    size_t offset = 2 * (change.position - 1);
    std::string& from = change.variantPair ? t.itaiji : t.newKanji;
    std::string& to = change.variantPair ? t.seiji : t.oldKanji;
    from.replace(offset, 2, after.substr(0, 2));
    to.replace(offset, 2, after.substr(2, 2));
  }
  return t;
}

// The nine lines of the listing as they reach the console.
std::string Listing(const Tables& t) {
  return CrLf(std::string(kBanner) + Sjis("旧漢字テーブル\n") + t.oldKanji + "\n" +
              Sjis("新漢字テーブル\n") + t.newKanji + "\n" + Sjis("異体字テーブル\n") +
              t.itaiji + "\n" + Sjis("正字テーブル\n") + t.seiji + "\n");
}

// The arguments as one text, for failure messages.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

TEST(ListingE2eTest, ShowsTheTablesOfTheCodeSetInUse) {
  struct {
    std::vector<std::string> args;
    bool jis78;
  } cases[] = {
      {{"/t", "/jis90"}, false},
      {{"/t"}, true},  // JIS78 is the default
      {{"/t", "/jis78"}, true},
      {{"-T", "-JIS90"}, false},
      {{"/jis78", "/jis90", "/t"}, false},  // the last of the two decides
      {{"/jis90", "/jis78", "/t"}, true},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.args = c.args;
    RunResult result = RunProgram(options);
    std::string shown = Joined(c.args);
    EXPECT_EQ(result.status, 0) << shown;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(result.out, Listing(c.jis78 ? Jis78Tables() : BuiltInTables())) << shown;
  }
}

TEST(ListingE2eTest, Jis78ListingKeepsEveryLineLength) {
  RunOptions options;
  options.args = {"/t"};
  RunResult result = RunProgram(options);
  std::vector<size_t> lengths;
  for (size_t start = 0; start < result.out.size();) {
    size_t end = result.out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lengths.push_back(end - start);
    start = end + 2;
  }
  ASSERT_EQ(lengths.size(), 9u);
  EXPECT_EQ(lengths[2], 550u);
  EXPECT_EQ(lengths[4], 550u);
  EXPECT_EQ(lengths[6], 560u);
  EXPECT_EQ(lengths[8], 560u);
}

// With /e+ (or Extended = Yes) the extended forms of the encoding given
// follow as two more lines: old forms, then new forms (21 in Shift-JIS,
// the default; 102 in UTF-8, each new form three bytes on a UTF-8 console
// and two on a Shift-JIS one); by default, or with /e-, the listing is as
// ever. A UTF-8 console ends its lines in LF, a Shift-JIS one in CR LF.
TEST(ListingE2eTest, ExtendedFormsFollowWhenAskedFor) {
  struct {
    std::vector<std::string> args;
    const char* console;
    size_t lines;
    size_t newFormsBytes;
  } cases[] = {
      {{"/t", "/jis90", "/e+"}, "sjis", 13, 42},
      {{"/t", "/jis90", "/e", "/utf8"}, "utf-8", 13, 306},
      {{"/t", "/jis90", "/e", "/utf8"}, "sjis", 13, 204},
      {{"/t", "/jis90", "/utf8"}, "sjis", 9, 0},
      {{"/t", "/jis90", "/e+", "/e-"}, "sjis", 9, 0},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.args = c.args;
    options.env = {std::string("JIKAEN_CONSOLE=") + c.console};
    RunResult result = RunProgram(options);
    std::string shown = Joined(c.args);
    EXPECT_EQ(result.status, 0) << shown;
    const std::string lineEnd = std::string(c.console) == "utf-8" ? "\n" : "\r\n";
    std::vector<std::string> lines;
    for (size_t start = 0; start < result.out.size();) {
      size_t end = result.out.find(lineEnd, start);
      ASSERT_NE(end, std::string::npos) << shown;
      lines.push_back(result.out.substr(start, end - start));
      start = end + lineEnd.size();
    }
    ASSERT_EQ(lines.size(), c.lines) << shown;
    if (c.lines == 9) continue;
    EXPECT_EQ(lines[12].size(), c.newFormsBytes) << shown;
  }
}

// With /t the file names are not looked at: no input is opened, no output
// is derived, asked about or created, and the run ends with status 0.
TEST(ListingE2eTest, FileNamesAreIgnored) {
  const std::string text = Sjis("亜\n");
  const std::vector<std::string> cases[] = {
      {"/t", "in.txt"},             // would create in.q
      {"in.txt", "new.txt", "/t"},  // would create new.txt
      {"/t", "in.txt", "old.txt"},  // would ask before replacing old.txt
      {"/t", "missing.txt"},        // would report that it cannot open it
  };
  for (const std::vector<std::string>& args : cases) {
    ScopedTempDir dir;
    WriteFile(dir.File("in.txt"), text);
    WriteFile(dir.File("old.txt"), text);
    RunOptions options;
    options.cwd = dir.path();
    options.args = args;
    RunResult result = RunProgram(options);
    std::string shown = Joined(args);
    EXPECT_EQ(result.status, 0) << shown;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(result.out, Listing(Jis78Tables())) << shown;
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"in.txt", "old.txt"})) << shown;
    EXPECT_EQ(ReadFile(dir.File("in.txt")), text) << shown;
    EXPECT_EQ(ReadFile(dir.File("old.txt")), text) << shown;
  }
}

}  // namespace
