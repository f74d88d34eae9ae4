// The text-mode rules in one place: what each byte of a text does when the
// text is read and written in DOS text mode, or with its line ends kept.
// In DOS text mode a CR is dropped wherever it stands, a NUL gives nothing,
// the first Ctrl-Z ends the text and a line feed is written as CR LF; with
// the line ends kept every byte is written as it is. In both a line feed
// ends a line, and the first bytes of a character before a line feed, a
// NUL, a Ctrl-Z or a kept CR stand alone (a dropped CR is not there, so a
// character waits across it). Every reader and writer of text asks a
// TextMode, and every faster way of converting a text hands each byte that
// it does not take plainly to the way that asks it byte by byte.
#ifndef JIKAEN_BASE_TEXTMODE_H_
#define JIKAEN_BASE_TEXTMODE_H_

#include <cstddef>
#include <cstdint>

enum class LineEnds : uint8_t { kDos, kKeep };

// What a byte does.
enum ByteRole : uint8_t {
  kTextByte,      // a byte of the text, written as it is
  kLineFeedByte,  // ends a line; written as the mode's line feed
  kAbsentByte,    // as if it were not there (a CR in DOS mode)
  kEmptyByte,     // stands for nothing: written as nothing (a NUL in DOS mode)
  kEndByte,       // ends the text, itself and all after it unread (a Ctrl-Z in DOS mode)
};

class TextMode {
 public:
  explicit TextMode(LineEnds lineEnds);

  LineEnds Ends() const { return lineEnds_; }
  ByteRole Role(unsigned char byte) const { return static_cast<ByteRole>(roles_[byte]); }

  // Whether the first bytes of a character before this byte stand alone:
  // the byte never continues a character.
  bool BreaksCharacter(unsigned char byte) const { return breaks_[byte] != 0; }

  // Whether the text mode treats the byte apart in any way: its role is not
  // kTextByte, or it breaks a character.
  bool IsSpecial(unsigned char byte) const { return Role(byte) != kTextByte || BreaksCharacter(byte); }

  // What a line feed of the text is written as: CR LF in DOS mode, the line
  // feed itself with the line ends kept.
  const char* LineFeedText() const { return lineEnds_ == LineEnds::kDos ? "\r\n" : "\n"; }
  size_t LineFeedLength() const { return lineEnds_ == LineEnds::kDos ? 2 : 1; }

  // Stores the line feed as written at out; returns its length.
  // REQUIRES: room for 2 bytes.
  size_t PutLineFeed(unsigned char* out) const {
    out[0] = '\r';
    out[lineEnds_ == LineEnds::kDos ? 1 : 0] = '\n';
    return LineFeedLength();
  }

  // Copies the length bytes of text to out with each line feed written as
  // LineFeedText; returns the count stored. REQUIRES: room for twice the
  // length at out.
  size_t WriteLineFeeds(const char* text, size_t length, char* out) const;

  // The text modes of the two kinds, made once.
  static const TextMode& Dos();
  static const TextMode& Keep();
  static const TextMode& Of(LineEnds lineEnds) { return lineEnds == LineEnds::kDos ? Dos() : Keep(); }

 private:
  LineEnds lineEnds_;
  uint8_t roles_[256];
  uint8_t breaks_[256];
};

// Looks through a text read in DOS text mode for a line end that the mode
// loses: a CR (or a run of them) that no line feed follows, as old Mac text
// ends its lines. DOS text mode drops the CR, so the two lines become one. A
// CR before the text's end (its Ctrl-Z, or the end of the input) loses
// nothing, nor does one in the bytes after the Ctrl-Z, which are not text.
class LostLineEndScan {
 public:
  // Takes the next bytes of the input, as they are stored; does nothing
  // once a lost line end or the Ctrl-Z was met.
  void Add(const unsigned char* bytes, size_t count);

  // The line (from 1) of the first lost line end, 0 while none was met.
  uint64_t Line() const { return foundLine_; }

  // True when the bytes taken end in a CR that waits for the next byte.
  bool Waits() const { return pendingCr_; }

  // Takes the result of a scan of the bytes that follow those taken here,
  // as if they had been added here. REQUIRES: !Waits().
  void Join(const LostLineEndScan& next);

 private:
  // Takes one byte.
  void Step(unsigned char byte);

  uint64_t lineFeeds_ = 0;  // the line feeds before the next byte
  uint64_t foundLine_ = 0;
  bool pendingCr_ = false;  // the bytes so far end in CRs
  bool ended_ = false;      // the Ctrl-Z was met
};

#endif  // JIKAEN_BASE_TEXTMODE_H_
