#include "run/cmdline.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform.h"
#include "convert/jis78.h"
#include "convert/tables.h"

namespace {

constexpr const char* kNone = "(none)";

std::string TextOf(const char* text) { return text != nullptr ? text : kNone; }

// The four global tables, saved so that every test leaves them as it found
// them (ParseArgs adjusts them for JIS78 unless /jis90 is given).
class SavedTables {
 public:
  SavedTables() {
    for (char* table : Tables()) saved_.emplace_back(table);
  }
  ~SavedTables() { Restore(); }
  void Restore() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      std::memcpy(Tables()[i], saved_[i].c_str(), saved_[i].size() + 1);
    }
  }
  static std::vector<std::string> Current() {
    std::vector<std::string> now;
    for (char* table : Tables()) now.emplace_back(table);
    return now;
  }

 private:
  static std::vector<char*> Tables() {
    return {NewKanjiTable, OldKanjiTable, ItaijiTable, SeijiTable};
  }
  std::vector<std::string> saved_;
};

// Argument texts that ParseArgs may change in place, with argument 0 first.
class Args {
 public:
  Args(const std::string& argv0, const std::vector<std::string>& args) : texts_{argv0} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& text : texts_) pointers_.push_back(&text[0]);
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }
  const std::string& operator[](size_t i) const { return texts_[i]; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The arguments of a case, for the failure messages.
std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& a : args) shown += a + " ";
  return shown;
}

class ParseArgsTest : public ::testing::Test {
 protected:
  // Parses the arguments after a program path without a settings file and
  // puts the tables back.
  int Parse(Options& jikaen, const std::vector<std::string>& args) {
    Args a("/nonexistent-jikaen-dir/jikaen", args);
    int result = ParseArgs(a.argc(), a.argv(), jikaen);
    tables_.Restore();
    return result;
  }
  SavedTables tables_;
};

TEST_F(ParseArgsTest, ProgramDirectoryIsArgumentZeroUpToItsLastSlash) {
  char* exeDir = PlatformExecutableDir();
  ASSERT_NE(exeDir, nullptr);
  std::string executableDir = exeDir;
  delete[] exeDir;
  // Where "\\" separates folders too, a Windows path names its folder.
  bool backslashSeparates = PlatformLastSeparator("\\") != nullptr;
  struct {
    const char* argv0;
    std::string progDir;
  } cases[] = {
      {"/opt/tools/jikaen", "/opt/tools/"},
      {"./jikaen", "./"},
      {"/jikaen", "/"},
      {"bin/sub/", "bin/sub/"},
      // 0x5C is an ordinary byte, also as the second byte of ソ.
      {"dir/\x83\x5c/jikaen", "dir/\x83\x5c/"},
      // Without any "/" the program was found on the search path: the
      // directory of the running executable is taken.
      {"jikaen", executableDir},
      {"C:\\TOOLS\\JIKAEN.EXE", backslashSeparates ? "C:\\TOOLS\\" : executableDir},
  };
  for (const auto& c : cases) {
    Options jikaen;
    Args a(c.argv0, {"/jis90"});
    ASSERT_EQ(ParseArgs(a.argc(), a.argv(), jikaen), 1);
    EXPECT_EQ(TextOf(jikaen.progDir), c.progDir) << c.argv0;
  }
  Options noArguments;
  EXPECT_EQ(ParseArgs(0, nullptr, noArguments), 1);
  tables_.Restore();
  EXPECT_EQ(TextOf(noArguments.progDir), executableDir);
}

TEST_F(ParseArgsTest, OptionsSetTheirFieldsAndLaterOnesWin) {
  struct Case {
    std::vector<std::string> args;
    int16_t toQji, toNew, jis90, exItaiji, exUser, message, showTable;
  } cases[] = {
      {{}, 1, 0, 0, 1, 0, 1, 0},
      {{"/n"}, 0, 1, 0, 1, 0, 1, 0},
      {{"-N"}, 0, 1, 0, 1, 0, 1, 0},
      {{"/n", "/q"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/q", "/n"}, 0, 1, 0, 1, 0, 1, 0},
      {{"/JIS90"}, 1, 0, 1, 1, 0, 1, 0},
      {{"-Jis90"}, 1, 0, 1, 1, 0, 1, 0},
      {{"/jis90", "/jis78"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/i-"}, 1, 0, 0, 0, 0, 1, 0},
      {{"/i-", "/i"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/i-", "-I+"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/m-"}, 1, 0, 0, 1, 0, 0, 0},
      {{"/m-", "/M"}, 1, 0, 0, 1, 0, 1, 0},
      {{"-m-", "/m+"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/u"}, 1, 0, 0, 1, 1, 1, 0},
      {{"/U+"}, 1, 0, 0, 1, 1, 1, 0},
      {{"/u", "-u-"}, 1, 0, 0, 1, 0, 1, 0},
      {{"/t"}, 1, 0, 0, 1, 0, 1, 1},
      {{"/n", "/i-", "/u", "/m-", "/jis90", "/T"}, 0, 1, 1, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Options jikaen;
    std::string shown = Shown(c.args);
    ASSERT_EQ(Parse(jikaen, c.args), 1) << shown;
    EXPECT_EQ(jikaen.toQji, c.toQji) << shown;
    EXPECT_EQ(jikaen.toNew, c.toNew) << shown;
    EXPECT_EQ(jikaen.jis90, c.jis90) << shown;
    EXPECT_EQ(jikaen.exItaiji, c.exItaiji) << shown;
    EXPECT_EQ(jikaen.exUser, c.exUser) << shown;
    EXPECT_EQ(jikaen.message, c.message) << shown;
    EXPECT_EQ(jikaen.showTable, c.showTable) << shown;
  }
}

TEST_F(ParseArgsTest, EncodingAndLineEndOptionsLastOneWins) {
  constexpr std::nullopt_t kNone = std::nullopt;
  const Encoding kSjis = Encoding::kShiftJis, kEuc = Encoding::kEucJp, kUtf8 = Encoding::kUtf8;
  struct Case {
    std::vector<std::string> args;
    std::optional<Encoding> encoding;
    std::optional<LineEnds> lineEnds;
    int16_t messageGiven;
  } cases[] = {
      {{}, kNone, kNone, 0},
      {{"/sjis"}, kSjis, kNone, 0},
      {{"-EUC"}, kEuc, kNone, 0},
      {{"/Utf8"}, kUtf8, kNone, 0},
      {{"/utf8", "-sjis"}, kSjis, kNone, 0},
      {{"/dos"}, kNone, LineEnds::kDos, 0},
      {{"-KEEP"}, kNone, LineEnds::kKeep, 0},
      {{"/keep", "/dos", "/euc"}, kEuc, LineEnds::kDos, 0},
      {{"/m"}, kNone, kNone, 1},
      {{"/m-"}, kNone, kNone, 1},
      {{"/M+"}, kNone, kNone, 1},
  };
  for (const Case& c : cases) {
    Options jikaen;
    ASSERT_EQ(Parse(jikaen, c.args), 1) << Shown(c.args);
    EXPECT_EQ(jikaen.encoding, c.encoding) << Shown(c.args);
    EXPECT_EQ(jikaen.lineEnds, c.lineEnds) << Shown(c.args);
    EXPECT_EQ(jikaen.messageGiven, c.messageGiven) << Shown(c.args);
  }
}

TEST_F(ParseArgsTest, YesInPlaceAndEveryFileNameInOrder) {
  struct Case {
    std::vector<std::string> args;
    int16_t answerYes, inPlace;
    std::vector<std::string> names;
  } cases[] = {
      {{}, 0, 0, {}},
      {{"/y", "a"}, 1, 0, {"a"}},
      {{"a", "--YES", "b"}, 1, 0, {"a", "b"}},
      {{"--in-place", "a", "b", "c"}, 0, 1, {"a", "b", "c"}},
      {{"--In-Place", "-", "x", "/Y"}, 1, 1, {"-", "x"}},
  };
  for (const Case& c : cases) {
    Options jikaen;
    ASSERT_EQ(Parse(jikaen, c.args), 1) << Shown(c.args);
    EXPECT_EQ(jikaen.answerYes, c.answerYes) << Shown(c.args);
    EXPECT_EQ(jikaen.inPlace, c.inPlace) << Shown(c.args);
    std::vector<std::string> names;
    for (int k = 0; k < jikaen.fileNameCount; ++k) names.push_back(jikaen.fileNames[k]);
    EXPECT_EQ(names, c.names) << Shown(c.args);
  }
  // The words have no other form.
  for (const char* word : {"/yes", "/y+", "--y", "--inplace", "/in-place", "-in-place"}) {
    Options jikaen;
    EXPECT_EQ(Parse(jikaen, {word}), 0) << word;
  }
}

TEST_F(ParseArgsTest, ExtendedAndWordsOptionsLastOneWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<bool> extended;
    int16_t words;
  } cases[] = {
      {{}, std::nullopt, 0},
      {{"/e"}, true, 0},
      {{"-E+"}, true, 0},
      {{"/e-"}, false, 0},
      {{"/e-", "/e"}, true, 0},
      {{"/w"}, std::nullopt, 1},
      {{"/W+", "/w-"}, std::nullopt, 0},
      {{"/w", "/e-"}, false, 1},
  };
  for (const Case& c : cases) {
    Options jikaen;
    ASSERT_EQ(Parse(jikaen, c.args), 1) << Shown(c.args);
    EXPECT_EQ(jikaen.extended, c.extended) << Shown(c.args);
    EXPECT_EQ(jikaen.words, c.words) << Shown(c.args);
  }
  for (const char* invalid : {"/e*", "/ee", "/w++", "/words"}) {
    Options jikaen;
    EXPECT_EQ(Parse(jikaen, {invalid}), 0) << invalid;
  }
}

TEST_F(ParseArgsTest, HelpAndVersionEndTheParseWhereTheyStand) {
  struct Case {
    std::vector<std::string> args;
    int result;
    int16_t showHelp, showVersion;
    std::string inName;
  } cases[] = {
      {{"/?"}, 1, 1, 0, kNone},
      {{"-h"}, 1, 1, 0, kNone},
      {{"/H"}, 1, 1, 0, kNone},
      {{"--help"}, 1, 1, 0, kNone},
      {{"--HELP", "/x"}, 1, 1, 0, kNone},    // what follows is not looked at
      {{"in", "--version", "more"}, 1, 0, 1, "in"},
      {{"/x", "--help"}, 0, 0, 0, kNone},    // an invalid option before it still counts
  };
  for (const Case& c : cases) {
    Options jikaen;
    ASSERT_EQ(Parse(jikaen, c.args), c.result) << c.args[0];
    EXPECT_EQ(jikaen.showHelp, c.showHelp) << c.args[0];
    EXPECT_EQ(jikaen.showVersion, c.showVersion) << c.args[0];
    EXPECT_EQ(TextOf(jikaen.inName), c.inName) << c.args[0];
  }
}

TEST_F(ParseArgsTest, FirstFileNameIsTheInputAndTheLastOneTheOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string inName, outName;
  } cases[] = {
      {{}, kNone, kNone},
      {{"/n", "/m-"}, kNone, kNone},
      {{"in.txt"}, "in.txt", kNone},
      {{"a", "b", "c"}, "a", "c"},
      {{"/n", "a", "/m-", "b"}, "a", "b"},
      {{"", "x"}, "", "x"},
      // An absolute path holds a second "/": a file name, not an option,
      // where names may start with "/".
      {{"/home/a/test.txt", "/n"}, "/home/a/test.txt", kNone},
      {{"/tmp/", "//"}, "/tmp/", "//"},
      // "-" alone names standard input or output.
      {{"-"}, "-", kNone},
      {{"-", "-"}, "-", "-"},
      {{"in.txt", "-", "/m"}, "in.txt", "-"},
  };
  for (const Case& c : cases) {
    if (!PlatformNamesMayStartWithSlash() && !c.args.empty() && c.args[0][0] == '/' &&
        c.args[0].find('/', 1) != std::string::npos) {
      // Elsewhere every argument starting with "/" is an option.
      Options jikaen;
      EXPECT_EQ(Parse(jikaen, c.args), 0) << c.args[0];
      continue;
    }
    Options jikaen;
    ASSERT_EQ(Parse(jikaen, c.args), 1);
    EXPECT_EQ(TextOf(jikaen.inName), c.inName);
    EXPECT_EQ(TextOf(jikaen.outName), c.outName);
  }
}

TEST_F(ParseArgsTest, OptionsAreUpperCasedInPlaceAndNamesLeftAlone) {
  Options jikaen;
  Args a("/nonexistent-jikaen-dir/jikaen", {"/jis90", "in.txt", "-m-", "out.q"});
  ASSERT_EQ(ParseArgs(a.argc(), a.argv(), jikaen), 1);
  EXPECT_EQ(a[1], "/JIS90");
  EXPECT_EQ(a[2], "in.txt");
  EXPECT_EQ(a[3], "-M-");
  EXPECT_EQ(a[4], "out.q");
}

TEST_F(ParseArgsTest, InvalidOptionsAreRefused) {
  for (const char* option : {"/x", "/q+", "/T-", "/jis", "/JIS90-", "/N+", "/", "-a/b",
                             "/ n", "/nn", "--n", "/utf-8", "/sjis+", "/keep-", "-help",
                             "/version", "--h", "/??"}) {
    Options jikaen;
    EXPECT_EQ(Parse(jikaen, {option}), 0) << option;
  }
}

TEST_F(ParseArgsTest, InvalidOptionEndsTheParseAtOnce) {
  Options jikaen;
  std::vector<std::string> before = SavedTables::Current();
  Args a("/nonexistent-jikaen-dir/jikaen", {"/n", "in", "/x", "out", "/jis90", "/m-"});
  EXPECT_EQ(ParseArgs(a.argc(), a.argv(), jikaen), 0);
  // What came before is applied, nothing after it is looked at, and the
  // tables are left alone.
  EXPECT_EQ(jikaen.toNew, 1);
  EXPECT_EQ(TextOf(jikaen.inName), "in");
  EXPECT_EQ(TextOf(jikaen.outName), kNone);
  EXPECT_EQ(jikaen.jis90, 0);
  EXPECT_EQ(jikaen.message, 1);
  EXPECT_EQ(a[5], "/jis90");
  EXPECT_EQ(SavedTables::Current(), before);
}

TEST_F(ParseArgsTest, TablesAreAdjustedOnceUnlessJis90IsChosen) {
  std::vector<std::string> original = SavedTables::Current();
  {
    Options jikaen;
    Args a("/nonexistent-jikaen-dir/jikaen", {"/jis90"});
    ASSERT_EQ(ParseArgs(a.argc(), a.argv(), jikaen), 1);
    EXPECT_EQ(SavedTables::Current(), original);
  }
  std::vector<std::string> parsed;
  {
    Options jikaen;
    Args a("/nonexistent-jikaen-dir/jikaen", {"/jis90", "/jis78"});
    ASSERT_EQ(ParseArgs(a.argc(), a.argv(), jikaen), 1);
    parsed = SavedTables::Current();
  }
  tables_.Restore();
  AdjustForJis78();
  EXPECT_EQ(parsed, SavedTables::Current());
}

}  // namespace
