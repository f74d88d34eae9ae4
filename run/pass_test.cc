#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/strutil.h"
#include "base/workers.h"
#include "run/jikaen.h"
#include "tests/support/support.h"
#include "textio/console.h"

namespace {

struct Console {
  std::string out;
  std::string err;
};

// Runs the action with standard output and standard error sent to files and
// returns what reached them.
Console Captured(const std::function<void()>& action) {
  ScopedTempDir dir;
  StdOut.Flush();
  StdErr.Flush();
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = dup(1);
  int savedErr = dup(2);
  int out = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  // The texts are compared as Shift-JIS bytes, whatever the tester's console.
  StdOut.SetEncoding(Encoding::kShiftJis);
  StdErr.SetEncoding(Encoding::kShiftJis);
  action();
  StdOut.Flush();
  StdErr.Flush();
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  return {ReadFile(dir.File("out")), ReadFile(dir.File("err"))};
}

void SetText(char*& field, const std::string& bytes) {
  delete[] field;
  field = StrDup(bytes.c_str());
}

// A run object whose output is shown in reports as "a.q"; the exchanges of
// the built-in tables are switched off unless a test turns them on, so that
// the cases here hold whatever the tables contain.
class PassTest : public ::testing::Test {
 protected:
  PassTest() {
    SetText(run_.options.inName, "in.txt");
    SetText(run_.options.outName, "a.q");
    run_.options.toQji = 0;
    run_.options.exItaiji = 0;
    run_.options.message = 0;
  }

  void UserExchange(const std::string& from, const std::string& to) {
    run_.options.exUser = 1;
    SetText(run_.options.userExFrom, from);
    SetText(run_.options.userExTo, to);
  }

  // Converts the input and returns the bytes of the output file; the console
  // goes to console_, the result of Convert to result_.
  std::string Convert(const std::string& input) {
    WriteFile(dir_.File("in"), input);
    ConvertFile(dir_.File("in"), dir_.File("out"));
    return ReadFile(dir_.File("out"));
  }

  void ConvertFile(const std::string& inPath, const std::string& outPath) {
    run_.inFile.Open(inPath.c_str());
    run_.output.File().Open(outPath.c_str());
    EXPECT_FALSE(run_.inFile.Fails());
    EXPECT_FALSE(run_.output.File().Fails());
    console_ = Captured([this] { result_ = run_.Convert(); });
  }

  // What standard error shows before the pass's last message.
  static std::string Start() { return CrLf(kBannerText) + Sjis("処理中...."); }

  ScopedTempDir dir_;
  Jikaen run_;
  Console console_;
  int result_ = -1;
};

TEST_F(PassTest, EveryUnitReachesTheOutput) {
  struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"", ""},
      {"A\nB", "A\r\nB"},                             // nothing added at the end
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"AB\x88", "AB\x88"},                           // a lead byte at the end
      {"\x88\nA", "\x88\r\nA"},                       // a lead byte before a line feed
      {std::string("A\0B", 3), "AB"},                 // NUL bytes are dropped
      {std::string("\x88\0A", 3), "\x88" "A"},        // a lead byte before a NUL
      {"\x88\x7f\x81\x0a", "\x88\x7f\x81\r\n"},       // an invalid pair passes through
      {"\xa0\xb1\xdf\xfd\xff\x80", "\xa0\xb1\xdf\xfd\xff\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.input), c.output) << "input " << c.input;
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(console_.out, "");
    EXPECT_EQ(console_.err, Start() + CrLf(Sjis("\na.qに出力しました。\n")));
    EXPECT_EQ(run_.status, kExitOk);
  }
}

TEST_F(PassTest, LeadByteBeforeLineFeedDoesNotHideTheLine) {
  // The lone lead bytes are never looked up, even though the source list
  // holds that byte alone; the line feed after one still counts.
  run_.options.message = 1;
  UserExchange("A\x88", "BC");
  EXPECT_EQ(Convert(std::string("A\x88\nA\x88", 5) + std::string("\0A\n\nA\x88", 6)),
            "B\x88\r\nB\x88" "B\r\n\r\nB\x88");
  EXPECT_EQ(console_.out, CrLf("\na.q (1) :(U)A->B:\na.q (2) :(U)A->B:(U)A->B:\na.q (4) :(U)A->B:"));
}

TEST_F(PassTest, UserExchangeReachesEveryWholeCharacter) {
  // Protected characters and the symbols before the kanji are kept from the
  // built-in tables only.
  run_.options.message = 1;
  run_.options.exItaiji = 1;
  run_.options.toQji = 1;
  SetText(run_.options.notExchange, Sjis("亜"));
  UserExchange(Sjis("亜※ｱ"), Sjis("A*ア"));
  EXPECT_EQ(Convert(Sjis("亜\n※ｱ")), Sjis("A\r\n*ア"));
  EXPECT_EQ(console_.out, CrLf(Sjis("\na.q (1) :(U)亜->A:\na.q (2) :(U)※->*:(U)ｱ->ア:")));
}

TEST_F(PassTest, LineNumbersPast65535) {
  run_.options.message = 1;
  UserExchange("A", "B");
  // Compared as a whole without printing it: a diff of 130 KB takes ages.
  std::string output = Convert(std::string(65536, '\n') + "A");
  EXPECT_TRUE(output == CrLf(std::string(65536, '\n')) + "B") << output.size() << " bytes";
  EXPECT_EQ(console_.out, "\r\na.q (65537) :(U)A->B:");
}

TEST_F(PassTest, ReadErrorIsReported) {
  // Reading this file at its start fails with an I/O error.
  ConvertFile("/proc/self/mem", dir_.File("out"));
  EXPECT_EQ(ReadFile(dir_.File("out")), "");
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(run_.status, kExitFileFailed);
  // The system's reason follows the name.
  EXPECT_EQ(SameReasons(console_.err),
            SameReasons(Start() + CrLf(Sjis("ファイルが読み込めません。--> in.txt (Input/output error)\n"))));
}

TEST_F(PassTest, WriteErrorAtCloseIsReported) {
  WriteFile(dir_.File("in"), "short");
  SetText(run_.options.outName, "/dev/full");
  ConvertFile(dir_.File("in"), "/dev/full");
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(run_.status, kExitFileFailed);
  EXPECT_EQ(SameReasons(console_.err),
            SameReasons(Start() + CrLf(Sjis("ファイルに書き込めません。--> /dev/full (No space left on device)\n"))));
}

TEST_F(PassTest, WriteErrorStopsTheReading) {
  WriteFile(dir_.File("in"), std::string(100000, 'A'));
  run_.options.message = 1;
  UserExchange("A", "B");
  ConvertFile(dir_.File("in"), "/dev/full");
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(run_.status, kExitFileFailed);
  EXPECT_FALSE(run_.inFile.State().atEnd);
  EXPECT_LT(console_.out.size(), 100000u);
  EXPECT_EQ(SameReasons(console_.err),
            SameReasons(Start() + CrLf(Sjis("ファイルに書き込めません。--> a.q (No space left on device)\n"))));
}

TEST_F(PassTest, UserExchangeIntoTheSameCharacterIsReported) {
  // The bytes come out as they went in, but an exchange was made.
  run_.options.message = 1;
  UserExchange(Sjis("あa"), Sjis("あa"));
  EXPECT_EQ(Convert(Sjis("あa")), Sjis("あa"));
  EXPECT_EQ(console_.out, CrLf(Sjis("\na.q (1) :(U)あ->あ:(U)a->a:")));
}

// The pass takes whole runs of the input at once; a change must come out the
// same wherever it falls: at any byte of a run of 64, at the end of a read
// (the first reads are 512, 1024 and 2048 bytes), after one-byte or
// two-byte characters, and next to a lead byte that stands alone.
TEST_F(PassTest, ChangesAtEveryOffsetOfTheInput) {
  run_.options.toQji = 1;
  const std::string kNew = Sjis("亜");
  const std::string kOld = Sjis("亞");
  // Each change on a line of its own; the lead byte before a line feed
  // stands alone and the line still counts. After the first change come
  // whole runs of 64 bytes, and the lone lead byte ends the second of them
  // when the change is taken alone (with reports on). The last change comes
  // in the last run of 64 bytes for some offsets.
  const std::string z(126, 'z');
  const std::string tail(40, 'z');
  // A lone CR is dropped, a lone line feed and one after two CRs count.
  const std::string input = kNew + z + "\r\n\x82\r\n" + kNew + "\r\n" + std::string("\x82\0", 2) +
                            kNew + "\r\n" + std::string("\0", 1) + kNew + "\r\n" + kNew + "\rx\n" +
                            kNew + "\r\r\n" + kNew + tail;
  const std::string output = kOld + z + "\r\n\x82\r\n" + kOld + "\r\n\x82" + kOld + "\r\n" +
                             kOld + "\r\n" + kOld + "x\r\n" + kOld + "\r\n" + kOld + tail;
  std::string reports;
  for (int line : {1, 3, 4, 5, 6, 7, 8}) reports += "\na.q (" + std::to_string(line) + ") :(Q)亜->亞:";
  std::vector<size_t> offsets;
  for (size_t n = 0; n <= 66; ++n) offsets.push_back(n);
  for (size_t n : {509, 510, 511, 512, 513, 514, 1533, 1534, 1535, 1536, 1537, 1538, 3581, 3582,
                   3583, 3584, 3585, 3586}) {
    offsets.push_back(n);
  }
  for (size_t n : offsets) {
    // n bytes of ASCII, or of hiragana (whose second bytes look like lead
    // bytes) and one ASCII byte when n is odd.
    std::string hiragana;
    for (size_t i = 0; i < n / 2; ++i) hiragana += Sjis("あ");
    if (n % 2 != 0) hiragana += "a";
    for (const std::string& before : {std::string(n, 'a'), hiragana}) {
      for (int16_t message : {0, 1}) {
        run_.options.message = message;
        ASSERT_EQ(Convert(before + input), before + output)
            << n << " bytes before, message " << message;
        ASSERT_EQ(console_.out, message ? CrLf(Sjis(reports)) : "") << n << " bytes before";
      }
    }
  }
}

// A CR and its line feed on either side of the end of a run of 64 bytes, with
// few bytes after them: the pair comes out whole.
TEST_F(PassTest, LineEndAtTheEndOfARun) {
  for (size_t n : {61, 62, 63, 64, 65, 125, 126, 127, 128, 129}) {
    std::string input = std::string(n, 'a') + "\r\n" + std::string(30, 'b');
    EXPECT_EQ(Convert(input), input) << n;
  }
}

// A large input is converted in parts side by side, as many as there are
// threads; the parts are cut at line ends and each must come out as the
// whole pass would make it: with the changes and reports of every line,
// across the ends of runs of 64 bytes, of parts and of reads, with the text
// rules that stop the parts (a CR or a line feed alone, a NUL, a lead byte
// before a line end or a NUL), with runs of changes whose reports outgrow
// a part's room, and with a Ctrl-Z mark that ends the input.
TEST_F(PassTest, LargeInputsComeOutTheSameWithAnyNumberOfThreads) {
  run_.options.toQji = 1;
  const std::string kNew[] = {Sjis("亜"), Sjis("学")};
  const std::string kOld[] = {Sjis("亞"), Sjis("學")};
  const std::string kReport[] = {Sjis("(Q)亜->亞:"), Sjis("(Q)学->學:")};
  const std::string kKept[] = {"abc ", Sjis("あい"), Sjis("山川"), Sjis("ｱｲ"), "7", Sjis("、")};
  std::string input;
  std::string output;
  std::string reports;
  uint32_t line = 1;
  uint32_t shown = 0;
  std::mt19937 random(20261220);
  auto chance = [&random](unsigned in) { return random() % in == 0; };
  // One line of n pieces; dense: every piece a change.
  auto addLine = [&](int n, bool dense) {
    for (int i = 0; i < n; ++i) {
      if (dense || chance(4)) {
        int k = static_cast<int>(random() % 2);
        input += kNew[k];
        output += kOld[k];
        if (line != shown) reports += "\na.q (" + std::to_string(line) + ") :";
        shown = line;
        reports += kReport[k];
      } else {
        const std::string& kept = kKept[random() % 6];
        input += kept;
        output += kept;
      }
    }
    // The line end, now and then one that stops the parts.
    if (chance(400)) {
      input += "\r";  // a CR alone is dropped
    } else if (chance(400)) {
      input += std::string("\0", 1);  // so is a NUL
    } else if (chance(400)) {
      input += std::string("\x82\0", 2);  // a lead byte before a NUL stands alone
      output += "\x82";
    } else if (chance(400)) {
      input += "\x82\r\n";  // a lead byte before a line end too
      output += "\x82\r\n";
      ++line;
    } else if (chance(400)) {
      input += "\n";
      output += "\r\n";
      ++line;
    } else {
      input += "\r\n";
      output += "\r\n";
      ++line;
    }
  };
  while (input.size() < 700 * 1024) addLine(static_cast<int>(5 + random() % 30), false);
  // About 100 KB where the reports take five bytes a byte.
  while (input.size() < 800 * 1024) addLine(200, true);
  while (input.size() < 1600 * 1024) addLine(static_cast<int>(5 + random() % 30), false);
  addLine(7, false);
  input += "end";
  output += "end";
  std::string afterMark = "\x1a" + kNew[0] + "\r\n";
  std::string expected = CrLf(reports);
  for (int threads : {1, 2, 3, 8}) {
    SetWorkerCount(threads);
    for (int16_t message : {0, 1}) {
      run_.options.message = message;
      // Compared as wholes without printing them: a diff of megabytes takes ages.
      std::string converted = Convert(input + afterMark);
      EXPECT_TRUE(converted == output) << threads << " threads, message " << message;
      EXPECT_TRUE(console_.out == (message ? expected : ""))
          << threads << " threads, message " << message << ": " << console_.out.size()
          << " bytes of reports, expected " << (message ? expected.size() : 0);
      EXPECT_EQ(run_.line, line);
      EXPECT_EQ(result_, 1);
    }
  }
  SetWorkerCount(0);
}

// The report headers of a long output name, made by the parts side by side
// up to a name of 1024 bytes and by the pass itself beyond.
TEST_F(PassTest, LongOutputNamesInTheReportsOfALargeInput) {
  run_.options.toQji = 1;
  run_.options.message = 1;
  std::string input;
  std::string output;
  int lines = 0;
  while (input.size() < 400 * 1024) {
    ++lines;
    input += lines % 3 == 0 ? Sjis("山亜\r\n") : Sjis("あい川\r\n");
    output += lines % 3 == 0 ? Sjis("山亞\r\n") : Sjis("あい川\r\n");
  }
  SetWorkerCount(4);
  for (size_t length : {1023, 1024, 1025, 3000}) {
    std::string name(length, 'n');
    SetText(run_.options.outName, name);
    std::string reports;
    for (int line = 3; line <= lines; line += 3) {
      reports += "\n" + name + " (" + std::to_string(line) + ") :" + Sjis("(Q)亜->亞:");
    }
    EXPECT_TRUE(Convert(input) == output) << length;
    EXPECT_TRUE(console_.out == CrLf(reports))
        << length << ": " << console_.out.size() << " bytes of reports, expected "
        << CrLf(reports).size();
  }
  SetWorkerCount(0);
}

// A user list may pair a character with a two-byte one whose second byte is
// a line feed or a CR. The output's text-mode rule still holds for such a
// pair: its line feed goes out as CR LF, its CR as it is, in a large input
// as in a small one, on one thread or on many.
TEST_F(PassTest, PartnersWithLineEndBytesKeepTheTextModeRule) {
  const std::string kLine = Sjis("あ") + "\x9a\xd7" + Sjis("い\r\n");
  std::string input;
  while (input.size() < 1024 * 1024) input += kLine;
  struct {
    const char* partner;
    const char* written;
  } cases[] = {{"\x82\x0a", "\x82\r\n"}, {"\x82\x0d", "\x82\r"}};
  for (const auto& c : cases) {
    UserExchange("\x9a\xd7", c.partner);
    std::string line = Sjis("あ") + c.written + Sjis("い\r\n");
    std::string output;
    for (size_t n = 0; n < input.size(); n += kLine.size()) output += line;
    for (int threads : {1, 4}) {
      SetWorkerCount(threads);
      std::string converted = Convert(input);
      EXPECT_TRUE(converted == output)
          << "partner " << static_cast<int>(c.partner[1]) << ", " << threads << " threads: "
          << converted.size() << " bytes, expected " << output.size();
    }
  }
  SetWorkerCount(0);
}

}  // namespace
