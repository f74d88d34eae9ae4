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
  // The int16_t keeps a 0xFF byte (255) apart from the end (-1). A file that cannot be opened
  // gives an empty string too.
  for (int16_t c; (c = in.GetByte()) != -1;) seen += static_cast<char>(c);
  return seen;
}

class TextFileTest : public ::testing::Test {
 protected:
  // The counter gives each call a name of its own, so one test can hold several files at once.
  std::string Make(const std::string& bytes) {
    std::string path = dir_.File("f" + std::to_string(count_++));
    WriteFile(path, bytes);
    return path;
  }
  ScopedTempDir dir_;
  int count_ = 0;
};

TEST_F(TextFileTest, TextModeReadRules) {
  // The literals are split after \x1a because a hex escape would swallow the C and D that follow.
  // The case with a NUL byte passes its length, or the string would end at the NUL.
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
  // 1027 CRs: the first read of 512 bytes leaves nothing after the CRs are dropped, so Fill must
  // read again; the second read brings the other 515 and the text.
  EXPECT_EQ(ReadAllBytes(Make(crs + "X\r\nY")), "X\nY");
  std::string upToMark(kTextBlockSize - 1, 'a');
  EXPECT_EQ(ReadAllBytes(Make(upToMark + "\x1a" + "after")), upToMark);
  std::string crThenMark(kTextBlockSize - 1, 'b');
  // The CR is byte 512, the last of the first block, and the mark opens the second, which then
  // delivers nothing.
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
  // Peeking at the end leaves the flags clear, so the next GetByte still reports the end itself by
  // setting atEnd; the one after finds that flag set and adds failed.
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
  // A buffer of 512 takes 511 characters, so y (index 510) must end the first piece and z (index
  // 511) begin the second, which holds the remaining 89.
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
  // The end of the input finishes a last line without a delimiter: failed stays clear because
  // something was stored.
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
  // Discards "ef" and the line feed, well short of 100, so the next byte is g.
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
  // No handle is open, yet Close returns 0 because the bad flag from the failed open is kept.
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(TextFileTest, OutputWritesLineFeedsAsCrLf) {
  std::string path = dir_.File("out");
  TextOutFile out;
  out.Open(path.c_str());
  out.Write("A\n");
  out.Put('\n');
  // A CR in the text is written as it is and the LF after it still gains its own, giving CR CR LF.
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
  // With blocks of 512 and then 1024 bytes, the buffer is handed over after 512 and 1536 bytes,
  // and Close writes the last 1464.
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
  // Put flushes only when it finds the buffer already full, so exactly kTextBlockSize bytes cause
  // no write yet.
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
  // Five bytes never fill the buffer, so the first write, and its failure, happens inside Close.
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(TextFileTest, RawReadsGiveTheBytesAsStored) {
  TextInFile in;
  // Seven bytes are stored; offset 4 is the C, and offset 7 is the end of the file.
  in.Open(Make("A\r\nBC\x1a" "D").c_str());
  ASSERT_TRUE(in.ReadsAtOffsets());
  unsigned char bytes[16];
  // At an offset, with the stream's own position left alone.
  EXPECT_EQ(in.ReadRawAt(bytes, 3, 4), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "C\x1a" "D");
  EXPECT_EQ(in.ReadRaw(bytes, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "A\r\nB");
  EXPECT_EQ(in.ReadRaw(bytes, sizeof bytes), 3);  // the Ctrl-Z and after it too
  // A short count does not mark the end; only a read that returns 0 sets atEnd.
  EXPECT_FALSE(in.State().atEnd);
  EXPECT_EQ(in.ReadRaw(bytes, sizeof bytes), 0);
  EXPECT_TRUE(in.State().atEnd);
  EXPECT_EQ(in.ReadRawAt(bytes, sizeof bytes, 7), 0);
}

TEST_F(TextFileTest, WriteRawKeepsTheOrderOfTheBytes) {
  std::string path = dir_.File("out");
  TextOutFile out;
  out.Open(path.c_str());
  out.Write("a\n");
  const std::string raw = "b\nc\r";
  // WriteRaw flushes the buffered text first; otherwise the raw bytes would land ahead of "a".
  out.WriteRaw(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  out.Put('\n');
  EXPECT_EQ(out.Close(), 1);
  // The text-mode rule for the text written, none for the raw bytes.
  EXPECT_EQ(ReadFile(path), "a\r\nb\nc\r\r\n");
}

// What is written, CR LF included, is compared with the file byte for
// byte, beyond the buffer too; a shorter or longer text is not the same.
TEST_F(TextFileTest, OutputComparedWithAFile) {
  const std::string big(300000, 'x');
  struct {
    std::string file;
    std::string text;   // written with Write (LF becomes CR LF)
    std::string raw;    // then written with WriteRaw
    bool same;
  } cases[] = {
      {"a\r\nb", "a\nb", "", true},
      {"a\nb", "a\nb", "", false},
      {"a\r\nb", "a\nc", "", false},
      {"a\r\nb", "a\n", "", false},
      {"a\r\n", "a\nb", "", false},
      {"", "", "", true},
      {big + "yz", big, "yz", true},
      {big + "yz", big, "y", false},
      {big + "yz", big + "y", "z", true},
  };
  for (const auto& c : cases) {
    TextInFile reference;
    reference.OpenRegular(Make(c.file).c_str(), UINT64_MAX);
    ASSERT_FALSE(reference.Fails());
    TextOutFile out;
    out.Open(dir_.File("out").c_str());
    out.CompareWith(reference.Handle());
    out.Write(c.text.c_str());
    out.WriteRaw(reinterpret_cast<const unsigned char*>(c.raw.data()), c.raw.size());
    EXPECT_EQ(out.Close(), 1);
    EXPECT_EQ(out.SameAsCompared(), c.same ? 1 : 0) << c.file.size() << " " << c.text.size();
  }
  // Without CompareWith nothing is the same.
  TextOutFile plain;
  plain.Open(dir_.File("plain").c_str());
  plain.Close();
  EXPECT_EQ(plain.SameAsCompared(), 0);
}

TEST_F(TextFileTest, IsSameFileKnowsTheOpenFileUnderAnyName) {
  std::string path = Make("text");
  // The same content in a second file shows that identity is compared, not bytes.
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
  // Spells the same path with an extra "/./" after the directory.
  EXPECT_EQ(in.IsSameFile((dir_.path() + "/./" + path.substr(dir_.path().size() + 1)).c_str()), 1);
  EXPECT_EQ(in.IsSameFile(other.c_str()), 0);
  EXPECT_EQ(in.IsSameFile(dir_.File("missing").c_str()), 0);
  in.Close();
  EXPECT_EQ(in.IsSameFile(path.c_str()), 0);
}

}  // namespace
