#include "textio/textfile.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// Reads the whole file with GetByte, as the program sees it.
std::string ReadAllBytes(const std::string& path) {
  TextInFile in;
  in.Open(path.c_str());
  std::string seen;
  for (int16_t c; (c = in.GetByte()) != -1;) seen += static_cast<char>(c);
  return seen;
}

class TextFileTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& bytes) {
    std::string path = dir_.File("f" + std::to_string(count_++));
    WriteFile(path, bytes);
    return path;
  }
  ScopedTempDir dir_;
  int count_ = 0;
};

TEST_F(TextFileTest, TextModeReadRules) {
  struct Case {
    std::string file;
    std::string read;
  } cases[] = {
      {"A\r\nB", "A\nB"},
      {"A\rB", "AB"},
      {"\r\r\r", ""},
      {"AB\r", "AB"},
      {"AB\x1a" "CD", "AB"},
      {"AB\r\x1a" "CD\n", "AB"},
      {"\x1a", ""},
      {"", ""},
      {std::string("a\0b\xff", 4), std::string("a\0b\xff", 4)},
      {"\x83\x5c\x95\x5c\r\n", "\x83\x5c\x95\x5c\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAllBytes(Make(c.file)), c.read) << "file: " << c.file;
  }
}

TEST_F(TextFileTest, RulesHoldAcrossBlockBoundaries) {
  // A block of nothing but CRs must not look like the end; a Ctrl-Z that is
  // the last byte of a block ends the input.
  std::string crs(kTextBlockSize * 2 + 3, '\r');
  EXPECT_EQ(ReadAllBytes(Make(crs + "X\r\nY")), "X\nY");
  std::string upToMark(kTextBlockSize - 1, 'a');
  EXPECT_EQ(ReadAllBytes(Make(upToMark + "\x1a" + "after")), upToMark);
  std::string crThenMark(kTextBlockSize - 1, 'b');
  EXPECT_EQ(ReadAllBytes(Make(crThenMark + "\r\x1a" + "after")), crThenMark);
}

TEST_F(TextFileTest, GetSetsFlagsAtTheEnd) {
  TextInFile in;
  in.Open(Make("").c_str());
  EXPECT_FALSE(in.Fails());
  unsigned char c = 'x';
  in.Get(c);
  EXPECT_EQ(c, 0xFF);
  EXPECT_TRUE(in.Fails());
  EXPECT_EQ(in.State().atEnd, 1);
  EXPECT_EQ(in.State().failed, 1);
  c = 'y';
  in.Get(c);
  EXPECT_EQ(c, 'y');  // untouched once a flag is set
}

TEST_F(TextFileTest, PeekAndGetByte) {
  TextInFile in;
  in.Open(Make("\xff").c_str());
  EXPECT_EQ(in.PeekByte(), 255);
  EXPECT_EQ(in.GetByte(), 255);
  EXPECT_EQ(in.PeekByte(), -1);
  EXPECT_FALSE(in.Fails());
  EXPECT_EQ(in.State().atEnd, 0);
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_EQ(in.State().atEnd, 1);
  EXPECT_FALSE(in.Fails());
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_TRUE(in.Fails());
}

TEST_F(TextFileTest, GetLineSplitsLongLines) {
  std::string longLine(600, 'x');
  longLine[510] = 'y';
  longLine[511] = 'z';
  TextInFile in;
  in.Open(Make(longLine + "\r\nlast").c_str());
  char buffer[512];
  in.GetLine(buffer, sizeof buffer, '\n');
  EXPECT_EQ(std::string(buffer), longLine.substr(0, 511));
  EXPECT_FALSE(in.State().AnySet());
  in.GetLine(buffer, sizeof buffer, '\n');
  EXPECT_EQ(std::string(buffer), longLine.substr(511));
  in.GetLine(buffer, sizeof buffer, '\n');
  EXPECT_EQ(std::string(buffer), "last");
  EXPECT_EQ(in.State().atEnd, 1);
  EXPECT_EQ(in.State().failed, 0);
  in.GetLine(buffer, sizeof buffer, '\n');
  EXPECT_EQ(std::string(buffer), "");
  EXPECT_TRUE(in.Fails());
}

TEST_F(TextFileTest, SkipLineStopsAtCountOrDelimiter) {
  TextInFile in;
  in.Open(Make("abcdef\nghi\nj").c_str());
  in.SkipLine(3, '\n');
  EXPECT_EQ(in.GetByte(), 'd');
  in.SkipLine(100, '\n');
  EXPECT_EQ(in.GetByte(), 'g');
  in.SkipLine(100, '\n');
  in.SkipLine(100, '\n');
  EXPECT_EQ(in.State().atEnd, 1);
  EXPECT_FALSE(in.Fails());
}

TEST_F(TextFileTest, OpenFailures) {
  TextInFile in;
  in.Open(dir_.File("missing").c_str());
  EXPECT_TRUE(in.Fails());
  EXPECT_EQ(in.State().bad, 1);
  EXPECT_EQ(in.State().failed, 0);
  in.Open(dir_.path().c_str());  // a directory is no input file
  EXPECT_EQ(in.State().bad, 1);
  TextOutFile out;
  out.Open(dir_.File("no/such/folder").c_str());
  EXPECT_EQ(out.State().bad, 1);
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(TextFileTest, OutputWritesLineFeedsAsCrLf) {
  std::string path = dir_.File("out");
  TextOutFile out;
  out.Open(path.c_str());
  out.Write("A\n");
  out.Put('\n');
  out.Put('\r');
  out.Put('\n');
  out.Put(0x1A);
  out.Write("");
  EXPECT_EQ(out.Close(), 1);
  EXPECT_EQ(ReadFile(path), "A\r\n\r\n\r\r\n\x1a");
}

TEST_F(TextFileTest, OutputLargerThanTheBuffer) {
  std::string path = dir_.File("big");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>(i % 7 == 0 ? '\n' : 'a' + i % 26);
  TextOutFile out;
  out.Open(path.c_str());
  out.Write(text.c_str());
  EXPECT_EQ(out.Close(), 1);
  EXPECT_EQ(ReadFile(path), CrLf(text));
}

TEST_F(TextFileTest, FullDeviceIsReported) {
  TextOutFile out;
  out.Open("/dev/full");
  ASSERT_FALSE(out.Fails());
  for (size_t i = 0; i < kTextBlockSize; ++i) out.Put('a');
  EXPECT_FALSE(out.Fails());  // still in the buffer
  out.Put('b');               // the full buffer goes to the system
  EXPECT_TRUE(out.Fails());
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(TextFileTest, FullDeviceReportedOnClose) {
  TextOutFile out;
  out.Open("/dev/full");
  out.Write("short");
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(TextFileTest, UnreadGivesTheBytesAsReadUpToTheMark) {
  TextInFile in;
  in.Open(Make("A\r\nBC\x1a" "D").c_str());
  size_t count;
  const unsigned char* bytes = in.Unread(count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), "A\r\nBC");
  in.TakeUnread(3);
  EXPECT_EQ(in.GetByte(), 'B');
  in.Unread(count);
  EXPECT_EQ(count, 0u);  // a byte that the rules gave is still to deliver
  EXPECT_EQ(in.GetByte(), 'C');
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_FALSE(in.Fails());
}

TEST_F(TextFileTest, UnreadReadsOnBeforeTheBytesRunOut) {
  // The first read takes kTextBlockSize bytes; fewer than kUnreadReserve
  // left make Unread read the next block after them.
  std::string text;
  for (size_t i = 0; i < 3 * kTextBlockSize; ++i) text += static_cast<char>('a' + i % 26);
  TextInFile in;
  in.Open(Make(text).c_str());
  size_t count;
  in.Unread(count);
  ASSERT_EQ(count, kTextBlockSize);
  in.TakeUnread(kTextBlockSize - kUnreadReserve + 1);
  const unsigned char* bytes = in.Unread(count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count),
            text.substr(kTextBlockSize - kUnreadReserve + 1, kUnreadReserve - 1 + 2 * kTextBlockSize));
}

// A block read ahead joins the bytes left before it, whichever way they are
// taken next (as read, or through the rules), and its end, its mark or its
// read error are met as if it had been read then.
TEST_F(TextFileTest, ReadAheadJoinsTheBytesLeft) {
  std::string text;
  for (size_t i = 0; i < 3 * kTextBlockSize; ++i) text += static_cast<char>('a' + i % 26);
  const size_t kept = kTextBlockSize - kUnreadReserve + 1;  // left: kUnreadReserve - 1
  {
    TextInFile in;
    in.Open(Make(text).c_str());
    size_t count;
    in.Unread(count);
    ASSERT_EQ(count, kTextBlockSize);
    in.ReadAhead();
    in.ReadAhead();  // one block ahead at most
    EXPECT_EQ(in.BlocksRead(), 1u);  // a block read ahead counts once taken
    in.TakeUnread(kept);
    const unsigned char* bytes = in.Unread(count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count),
              text.substr(kept, kUnreadReserve - 1 + 2 * kTextBlockSize));
    EXPECT_EQ(in.BlocksRead(), 2u);
  }
  {
    // Taken through the rules, from a block that holds the mark and ends the
    // file: the bytes up to the mark, then the end.
    TextInFile in;
    in.Open(Make(text.substr(0, kTextBlockSize) + "x\r\ny\x1a" "z").c_str());
    size_t count;
    in.Unread(count);
    in.ReadAhead();
    in.TakeUnread(kTextBlockSize);
    std::string seen;
    for (int16_t c; (c = in.GetByte()) != -1;) seen += static_cast<char>(c);
    EXPECT_EQ(seen, "x\ny");
    EXPECT_FALSE(in.Fails());
  }
  {
    // Ahead of the end of the file: nothing more, and no flag but the end.
    TextInFile in;
    in.Open(Make(text.substr(0, 10)).c_str());
    size_t count;
    in.Unread(count);
    in.ReadAhead();
    in.TakeUnread(4);
    const unsigned char* bytes = in.Unread(count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), text.substr(4, 6));
    in.TakeUnread(6);
    EXPECT_EQ(in.GetByte(), -1);
    EXPECT_FALSE(in.State().bad);
  }
  {
    // A read error ahead is met when the block is taken.
    TextInFile in;
    in.Open("/proc/self/mem");
    in.ReadAhead();
    EXPECT_FALSE(in.Fails());
    EXPECT_EQ(in.GetByte(), -1);
    EXPECT_TRUE(in.State().bad);
  }
}

TEST_F(TextFileTest, WriteAsIsKeepsTheOrderOfTheBytes) {
  std::string path = dir_.File("out");
  std::string many;
  while (many.size() < kTextBlockLimit) many += "xy\r\n";
  TextOutFile out;
  out.Open(path.c_str());
  out.Write("a\n");
  const std::string few = "b\r\nc";
  out.WriteAsIs(reinterpret_cast<const unsigned char*>(few.data()), few.size());
  out.Put('\n');
  out.WriteAsIs(reinterpret_cast<const unsigned char*>(many.data()), many.size());
  out.Write("d\n");
  EXPECT_EQ(out.Close(), 1);
  EXPECT_EQ(ReadFile(path), "a\r\nb\r\nc\r\n" + many + "d\r\n");
}

TEST_F(TextFileTest, IsSameFileKnowsTheOpenFileUnderAnyName) {
  std::string path = Make("text");
  std::string other = Make("text");
  std::error_code error;
  std::filesystem::create_hard_link(path, dir_.File("hard"), error);
  ASSERT_FALSE(error) << error.message();
  // Not every system lets anyone make a symbolic link.
  std::filesystem::create_symlink(path, dir_.File("soft"), error);
  bool haveSoft = !error;
  TextInFile in;
  EXPECT_EQ(in.IsSameFile(path.c_str()), 0);  // nothing open yet
  in.Open(path.c_str());
  EXPECT_EQ(in.IsSameFile(path.c_str()), 1);
  EXPECT_EQ(in.IsSameFile(dir_.File("hard").c_str()), 1);
  if (haveSoft) {
    EXPECT_EQ(in.IsSameFile(dir_.File("soft").c_str()), 1);
  }
  EXPECT_EQ(in.IsSameFile((dir_.path() + "/./" + path.substr(dir_.path().size() + 1)).c_str()), 1);
  EXPECT_EQ(in.IsSameFile(other.c_str()), 0);
  EXPECT_EQ(in.IsSameFile(dir_.File("missing").c_str()), 0);
  in.Close();
  EXPECT_EQ(in.IsSameFile(path.c_str()), 0);
}

}  // namespace
