// The conversion engine: turns a span of the input file's bytes into the
// output file's bytes, the report text and a count of lines, by the
// exchange rules of the run. It reads the bytes as the file holds them and
// applies the text mode (see base/textmode.h) itself, asking it about
// every byte that it does not take plainly: in DOS text mode every CR is
// dropped, a line feed goes out as CR LF and counts a line, a NUL is
// dropped, the first Ctrl-Z ends the text; with the line ends kept every
// byte goes out as it is and every line feed counts a line; in both the
// first bytes of a character before a line feed, a NUL, a Ctrl-Z, a kept CR
// or the end stand alone. What a character is comes from its encoding
// (charset/charset.h). What each character becomes is worked out once,
// when the engine is built, by asking the rules about every character that
// they may change. The engine does no I/O and keeps no state of its own
// between calls: the caller holds an EngineState per stream of bytes, so
// that parts of one input can be converted side by side. A character whose
// exchange depends on the text after or around it (a variation selector
// that may follow it, words that may cover it) is left by the faster ways
// to the stepper, which has it wait in the state for the units it needs.
#ifndef JIKAEN_CONVERT_ENGINE_H_
#define JIKAEN_CONVERT_ENGINE_H_

#include <cstddef>
#include <cstdint>

#include "base/textmode.h"
#include "charset/encoding.h"
#include "convert/rules.h"

// Where a conversion stands between two spans of one input.
struct EngineState {
  uint64_t line = 1;       // the input line being read, from 1
  uint64_t shownLine = 0;  // the line of the last report header; 0 for none
  // The first bytes of a character whose last bytes have not come yet.
  unsigned char pending[kMaxCharBytes] = {};
  uint8_t pendingLength = 0;
  uint8_t pendingNeed = 0;  // the bytes of the whole character
  // Units waiting for the ones after them: where a character and the
  // variation selector after it form one unit, a character that changes
  // (or that such a unit may change) waits for the next; a character that
  // words decide waits for the units a word may cover, and every unit
  // after a waiting one waits behind it.
  ContextUnit waiting[kMaxWaiting] = {};
  uint8_t waitingCount = 0;
  // Where words decide characters: the units of the run before the first
  // waiting one, the nearest last, as they stand in the input...
  ContextUnit before[kWordReach] = {};
  uint8_t beforeCount = 0;
  // ... up to this place of the bytes being converted (within one Convert
  // call only), from where the run is read again when it is needed.
  const unsigned char* beforeAt = nullptr;
  // Where the character in `pending` started in the bytes of this call, or
  // nullptr when it started in an earlier one.
  const unsigned char* pendingStart = nullptr;
  int16_t ended = 0;        // the Ctrl-Z mark was met: the text is over
  // In UTF-8 text, the line of the first bytes that formed no character (a
  // stray byte, a sequence cut short); 0 for none yet, and always 0 in the
  // other encodings.
  uint64_t firstBrokenLine = 0;
};

// The areas a conversion writes to; length grows by what it stores.
struct EngineOutput {
  unsigned char* bytes = nullptr;  // the output file's bytes
  size_t capacity = 0;
  size_t length = 0;
  char* reports = nullptr;  // report text, each line started by a line feed (or CR LF)
  size_t reportCapacity = 0;
  size_t reportLength = 0;
};

// How the reports are made, if at all.
struct ReportForm {
  bool reports = false;
  const char* outName = "";  // named in every header
  // The encoding of the console that shows the reports: the report groups
  // are made in it (a character it lacks shows as "?" in Shift-JIS).
  Encoding shownIn = Encoding::kShiftJis;
  // The line ends of the report text, the output name's included: with
  // kDos every line feed is CR LF, the bytes as a console file takes them,
  // to be written as they are.
  LineEnds lineEnds = LineEnds::kKeep;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Works out what every character becomes under the rules (for text in
  // the rules' encoding, read and written with the line ends given), and
  // its report groups in the form given. Returns 1, or 0 when memory is
  // exhausted. REQUIRES: rules and form.outName outlive the engine.
  int Build(const ExchangeRules& rules, LineEnds lineEnds, const ReportForm& form);

  // Has the report headers name outName from now on, so that one engine
  // serves the files of a run one after another. Returns 1, or 0 when
  // memory is exhausted (the engine is then not to be used). REQUIRES: the
  // engine is built; outName outlives its use.
  int RenameOutput(const char* outName);

  // Converts the count bytes at in, which follow what state has seen of the
  // input, appending to out. Returns the count of bytes taken: all of them,
  // or fewer when the Ctrl-Z mark ended the text (state.ended is set; the
  // mark is not taken), when the output area has less room than
  // MaxOutputPerByte() times the bytes and kOutputSlack, or when the report
  // area has no room for the next change's reports. The first bytes of a
  // character at the end of the bytes are taken and wait in state for the
  // rest. Output bytes and reports are those of the bytes taken.
  size_t Convert(EngineState& state, const unsigned char* in, size_t count,
                 EngineOutput& out) const;

  // Ends the input: a character waiting for the one after it is written
  // with its change, and then the first bytes of a character that wait for
  // the rest alone, as they are. REQUIRES: room for MaxOutputPerByte() times
  // kMaxWaiting * kMaxUnitBytes bytes and for MaxReportPerChange() report
  // bytes per waiting unit.
  void Finish(EngineState& state, EngineOutput& out) const;

  // The most output bytes that one input byte can give (a line feed gives
  // two, a character may become a longer one), at least 2.
  size_t MaxOutputPerByte() const { return maxOutputPerByte_; }

  // Whether the engine makes reports.
  bool Reports() const { return form_.reports; }

  // The most report bytes that one change can give, its header included.
  size_t MaxReportPerChange() const;

  // Room that an output area needs beyond MaxOutputPerByte() per byte.
  static constexpr size_t kOutputSlack = 256;

  // From now on scans 16 bytes at a time, as on a processor without AVX2,
  // even where this one could take 32: for the tests of that way.
  void ScanNarrow() { wide_ = false; }

 private:
  struct Change;
  int AddCandidate(const char* character, int length);
  static int AddCandidateOf(void* engine, const char* character, int length);
  int AddChange(size_t fromLength, const char* to, size_t toLength, const char* groupsText,
                size_t groupsLength);
  int MakeHeaderStart();
  int Allocate(size_t sourceBytes);
  void ChooseWays();
  size_t ConvertBlocks(EngineState& state, const unsigned char* in, size_t count,
                       EngineOutput& out, bool& stalled) const;
  template <bool kEuc, bool kWide, bool kKeep>
  size_t BlocksOf(EngineState& state, const unsigned char* in, size_t count, EngineOutput& out,
                  bool& stalled) const;
  template <bool kEuc, bool kWide, bool kKeep>
  size_t Blocks(EngineState& state, const unsigned char* in, size_t count, EngineOutput& out,
                bool& stalled) const;
  size_t Spread(const unsigned char* b, unsigned char* o, uint64_t events, uint64_t bareLineFeeds,
                uint64_t lineFeeds, size_t& taken, EngineState& state, EngineOutput& out,
                bool& stalled) const;
  int ReportInBlock(const unsigned char* b, uint64_t found, uint64_t lineFeeds, size_t& taken,
                    EngineState& state, EngineOutput& out) const;
  // Reports the change on the line; returns 0, reporting nothing, when the
  // report area has no room for it.
  int Report(const Change& change, uint64_t line, EngineState& state, EngineOutput& out) const;
  // Writes the report header of the line when it is not the line of the
  // last one, and returns where groups of groupsLength bytes go after it;
  // nullptr, writing nothing, when the report area has no room for both.
  char* StartReport(size_t groupsLength, uint64_t line, EngineState& state,
                    EngineOutput& out) const;
  // Reports the change and stores its output at bytes + length; returns 0,
  // storing nothing, when its reports have no room.
  int PutChange(const Change& change, uint64_t line, EngineState& state, unsigned char* bytes,
                size_t& length, EngineOutput& out) const;
  // The change of the whole character (count bytes at bytes), or nullptr.
  const Change* ChangeOf(const unsigned char* bytes, size_t count) const;
  // The change of the code point of a UTF-8 character, or nullptr.
  const Change* ChangeOfCodePoint(uint32_t code) const;
  // Where selectors join the character before them: whether the whole
  // character (count bytes) must wait for the one after it.
  bool WaitsForNext(const unsigned char* bytes, size_t count) const;
  // Whether what the whole character becomes depends on the units around
  // it: words decide it, or a word of the user's starts with it.
  bool LooksAround(const unsigned char* bytes, size_t count) const;
  // The change of a character and the selector after it, or nullptr.
  const Change* ChangeOfSequence(const unsigned char* base, size_t baseLength,
                                 const unsigned char* selector, size_t selectorLength) const;
  int AddSequence(const char* unit, int length);
  // Has the faster ways leave the character to the stepper, which looks at
  // the units around it.
  void MarkLooksAround(const unsigned char* bytes, size_t length);
  static int AddSequenceOf(void* engine, const char* unit, int length);
  // Writes the waiting units that have what they wait for (all of them
  // with `all`, at the end of a run); returns 0 where the reports of one
  // have no room (those before it are written).
  int Settle(EngineState& state, bool all, unsigned char* bytes, size_t& length,
             EngineOutput& out) const;
  // Writes one unit with what it becomes, the units after it given for the
  // words; returns 0, writing nothing, when its reports have no room.
  int PutUnit(EngineState& state, const ContextUnit& unit, const ContextUnit* after,
              int afterCount, unsigned char* bytes, size_t& length, EngineOutput& out) const;
  // Writes a whole character that the stepper completed (from start to end
  // in the bytes of this call; start nullptr for one that began in an
  // earlier call), or has it wait. Returns 1; 0, the character not taken,
  // when reports have no room (waiting units before it may have been
  // written); 2 when it was taken but the reports of the waiting units it
  // lets go have no room.
  int PutCharacter(const unsigned char* character, size_t count, const unsigned char* start,
                   const unsigned char* end, EngineState& state, unsigned char* bytes,
                   size_t& length, EngineOutput& out) const;
  // The end of a run of characters (a line end, a byte of no character, the
  // end of the text) at `after`: every waiting unit is written. Returns 0
  // when reports have no room.
  int EndRun(EngineState& state, const unsigned char* after, unsigned char* bytes, size_t& length,
             EngineOutput& out) const;
  // Brings the units before up to `to`, a boundary of units in the bytes of
  // this call, reading the bytes from beforeAt (or the last line feed).
  template <class Shape>
  void Recall(EngineState& state, const unsigned char* to) const;
  void RecallIn(EngineState& state, const unsigned char* to) const;
  // A unit to the units before (a selector joining the last one).
  void AddBefore(EngineState& state, const unsigned char* bytes, size_t count) const;
  // Reports a text of report groups made for the text's encoding.
  int ReportGroupsText(const char* text, size_t length, uint64_t line, EngineState& state,
                       EngineOutput& out) const;
  size_t Utf8Characters(EngineState& state, const unsigned char* in, size_t end,
                        EngineOutput& out, bool& stalled, size_t most) const;
  size_t Utf8Blocks(EngineState& state, const unsigned char* in, size_t count,
                    EngineOutput& out, bool& stalled) const;
  template <class Shape>
  size_t Units(EngineState& state, const unsigned char* in, size_t end, EngineOutput& out,
               bool& stalled) const;

  Encoding encoding_ = Encoding::kShiftJis;
  const TextMode* mode_ = &TextMode::Dos();
  const ExchangeRules* rules_ = nullptr;  // consulted while it converts
  ReportForm form_;
  // "\n" (or CR LF), the output name and " (": how every header starts,
  // with room for whole runs of 16 bytes.
  char* headerStart_ = nullptr;
  size_t headerStartLength_ = 0;
  // What the block path writes for the two-byte character whose two bytes,
  // loaded as 16 bits in the machine's order, index it: itself, its
  // partner, or a mark (a first byte of 0) for a change that the path
  // makes piece by piece through changeOf_ (a change of length, or into a
  // pair holding a line feed).
  uint16_t* written_ = nullptr;
  // 1 for each two-byte character with an entry in changeOf_, 0 for the
  // others, indexed by first byte * 256 + second byte: the kanji then take
  // a few kilobytes of it, which stay in the processor's nearest cache, and
  // spare the block path most lookups. For UTF-8 text, a bit per code point
  // below U+10000 instead, set for those with an entry in codePages_.
  uint8_t* changing_ = nullptr;
  // Index + 1 in changes_ of the change of each two-byte character
  // (indexed as written_) and of each byte as a one-byte character; 0 for
  // none.
  uint16_t* changeOf_ = nullptr;
  uint16_t byteChangeOf_[256] = {};
  uint8_t byteLooks_[256] = {};  // 1 for a one-byte character that words look around
  // For UTF-8: index + 1 in changes_ of the change of each code point
  // from U+0080, by pages of 256 code points (nullptr for a page of none).
  uint16_t** codePages_ = nullptr;
  Change* changes_ = nullptr;
  // Where selectors join the character before them: the units of a
  // character and a selector that change, by code points.
  struct Sequence {
    uint32_t base;
    uint32_t selector;
    uint16_t change;  // index + 1 in changes_
  };
  Sequence* sequences_ = nullptr;
  int sequenceCount_ = 0;
  int sequenceCapacity_ = 0;
  bool joins_ = false;
  bool words_ = false;  // words decide some characters
  // For UTF-8: a bit per code point below U+10000 that words decide.
  uint8_t* decidedBits_ = nullptr;
  int changeCount_ = 0;
  int changeCapacity_ = 0;
  char* reportArena_ = nullptr;  // the report groups of the changes
  size_t reportArenaLength_ = 0;
  size_t reportArenaCapacity_ = 0;
  size_t maxGroups_ = 0;  // the longest report groups of a change
  size_t maxOutputPerByte_ = 2;
  // The ways that take whole blocks, when the text mode and the changes
  // allow them: the block path of the two-byte encodings (blocks_, in DOS
  // or Keep form) and the runs of UTF-8 text (utf8Blocks_).
  bool blocks_ = false;
  bool keepBlocks_ = false;
  bool utf8Blocks_ = false;
  bool marks_ = false;  // some two-byte character has kChangeMark in written_
  bool wide_ = false;   // the processor scans 32 bytes at once
  unsigned char lowestChangingLead_ = 0xFF;
  unsigned char highestChangingLead_ = 0xFF;  // for UTF-8 runs: the last first byte that may change
};

#endif  // JIKAEN_CONVERT_ENGINE_H_
