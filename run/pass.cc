#include "run/pass.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "base/strutil.h"
#include "base/textmode.h"
#include "base/workers.h"

namespace {

// The input is read in blocks that start small, so that a small file costs
// a small read and a failing read or write is met as early as ever, and
// grow eightfold up to kLargestBlock, so that on a large file the system
// calls and the hand-over to the worker threads cost little beside the
// work, and the worker threads start after the first few hundred KiB.
constexpr size_t kFirstBlock = 512;
constexpr size_t kGrowth = 8;
constexpr size_t kLargestBlock = 2 << 20;
constexpr size_t kLargestSingleBlock = 128 * 1024;

// A block of at least kMinPartsBlock bytes is cut into parts of at least
// kMinPartBytes, at most kMaxParts, for the worker threads.
constexpr size_t kMinPartsBlock = 256 * 1024;
constexpr size_t kMinPartBytes = 64 * 1024;
constexpr int kMaxParts = 8;

// The report room of a part, unless one change needs more.
constexpr size_t kPartReportRoom = 128 * 1024;

// The line feeds among count bytes.
uint64_t CountLineFeeds(const unsigned char* bytes, size_t count) {
  return CountBytes(bytes, count, '\n');
}

// One part of a block, converted on a thread of its own into areas of its
// own. startLine is the line state.line started on; lineFeeds the count of
// line feeds in the part, known before it is converted when there are
// reports.
struct Part {
  const Engine* engine;
  const unsigned char* in;
  size_t count;
  EngineState state;
  uint64_t startLine;
  uint64_t lineFeeds;
  EngineOutput out;
  size_t taken;
  LostLineEndScan lostLineEnds;  // of the part's bytes alone
};

// What one block in parts is converted into: a region of the output and
// report areas per part, and one more for the rest of the block after the
// last part, which the single way converts.
struct BlockAreas {
  unsigned char* out = nullptr;
  char* reports = nullptr;
  Part parts[kMaxParts + 1];
  int first = 0;  // the first part not yet written
  int count = 0;  // the parts to be written, the rest included
};

class PassDriver {
 public:
  PassDriver(const Engine& engine, const PassSource& source, const PassSinks& sinks)
      : engine_(engine), source_(source), sinks_(sinks) {}
  ~PassDriver() {
    for (int k = 0; k < 2; ++k) {
      delete[] inAreas_[k];
      delete[] areas_[k].out;
      delete[] areas_[k].reports;
    }
  }
  PassDriver(const PassDriver&) = delete;
  PassDriver& operator=(const PassDriver&) = delete;

  // Allocates the areas; returns 0 when memory is exhausted.
  int Allocate();

  // Converts the whole input, or up to the first failed read or write,
  // and tells how it ended.
  void Run(PassResult& result);

  // After a Ctrl-Z ended the text: whether bytes other than further
  // Ctrl-Z bytes follow it in the input (a file is read on to tell; of a
  // pipe or a terminal only the bytes already read are looked at).
  bool TextFollowsMark();

 private:
  // The next block of a regular file, from offset on, is read in parts side
  // by side into area: StartReadParts sets the parts up, ReadPartTask reads
  // one (run alone or beside the parts of the block before), and
  // TakeReadParts returns the count read, as ReadRaw would.
  void StartReadParts(unsigned char* area, uint64_t offset);
  // The next block of a stream (a pipe) is read ahead into area as one
  // part, beside the parts of the block before, with what its writer has
  // ready.
  void StartStreamRead(unsigned char* area);
  static void ReadPartTask(void* context, int part);
  long TakeReadParts();

  // Converts a block just read; returns 0 once the text has ended.
  int ConvertBlock(size_t count);
  // Converts as much of the block as the parts side by side take, and the
  // rest when the parts all took theirs; returns the count of bytes done.
  // Their output is pending: it is written while the next block is
  // converted, or by WritePending.
  size_t ConvertInParts(size_t count);
  // Cuts the block into parts after line feeds and gives each its regions
  // of areas; returns the count of parts.
  int CutIntoParts(size_t count, BlockAreas& areas);
  // Goes on with a part that stopped because its reports had no more room
  // (state_ is where it stopped): writes everything before it and what it
  // made, then converts the rest of it here into its own regions.
  void FinishStalledPart(BlockAreas& areas, Part& part);
  // Converts the rest of a block after its parts, from done on, into the
  // last region; returns 1 when it took all of it.
  int ConvertRest(size_t done, size_t count, BlockAreas& areas, int parts);
  // The areas of the whole, for the single way.
  EngineOutput Whole() const;
  // Writes the output and the reports an engine call made, or one of them.
  void Write(const EngineOutput& out, bool output = true, bool reports = true);
  // Writes the output and the reports, or one of them, of the parts of a
  // block, in order.
  void WriteParts(const BlockAreas& areas, bool output, bool reports);
  // Writes the pending parts, if any.
  void WritePending();

  // A task of a block in parts: writes the reports of the block before,
  // converts a part (and looks at it for lost line ends), or reads a part of
  // the block ahead.
  static void PartTask(void* context, int part);
  static void WritePendingTask(void* context);
  static void CountLinesTask(void* context, int part);
  // The line feeds of each part, from those the reads counted: the line
  // feeds of the whole chunks before `at` and of the bytes of its chunk up
  // to it.
  void LinesFromChunks(BlockAreas& areas, int parts);
  uint64_t LineFeedsBefore(size_t at) const;

  const Engine& engine_;
  PassSource source_;
  PassSinks sinks_;
  // In a DOS text: every byte is looked at for a CR that no line feed
  // follows, the bytes of a block from scanFrom_ on after its parts, which
  // look at their own (each afresh after the line feed it starts after)
  // when partsScan_.
  LostLineEndScan lostLineEnds_;
  size_t scanFrom_ = 0;
  bool partsScan_ = false;
  // The engine makes reports: the parts of a block need their lines.
  bool reports_ = engine_.Reports();
  EngineState state_;
  unsigned char* inAreas_[2] = {};  // a block read ahead goes to the other one
  unsigned char* in_ = nullptr;     // the block being converted
  size_t largest_ = kLargestBlock;  // the largest block, which the areas hold
  size_t outCapacity_ = 0;
  size_t partReportRoom_ = 0;
  // Two sets of areas: while the parts of one block are converted into one,
  // the other's are written.
  BlockAreas areas_[2];
  BlockAreas* converting_ = &areas_[0];
  BlockAreas* pending_ = nullptr;
  int convertParts_ = 0;  // the parts of the block being converted
  int readingParts_ = 0;  // the reads ahead beside them
  // While a block in parts is converted: the reports of the block before
  // are written by a task of their own (reportsOf_), not with its output.
  bool reportsApart_ = false;
  const BlockAreas* reportsOf_ = nullptr;
  // A block read in parts: part k reads chunk_ bytes at readAt_ + k *
  // chunk_ into readArea_ + k * chunk_ and leaves the count in
  // readGot_[k]. readParts_ is the count of parts, 0 for no read.
  unsigned char* readArea_ = nullptr;
  int readParts_ = 0;
  uint64_t readAt_ = 0;
  size_t chunk_ = 0;
  long readGot_[kMaxParts] = {};
  // The system's error code of a part whose read failed, taken on the
  // thread that read it.
  int readErrors_[kMaxParts] = {};
  // With reports, each part of a read counts its line feeds too, so that
  // the parts of the block know their lines without a pass of their own:
  // readLines_ of the read, blockLines_ of the block being converted
  // (blockChunks_ chunks of chunk_ bytes, 0 when it was not read in parts).
  uint64_t readLines_[kMaxParts] = {};
  uint64_t blockLines_[kMaxParts] = {};
  int blockChunks_ = 0;
  int readError_ = 0;  // a read of the last block failed after bytes before it
  int readErrorCode_ = 0;  // its system error code
  // Where the block being converted ends in the file, and, once a Ctrl-Z
  // ended the text, the bytes after it in that block.
  uint64_t blockEnd_ = 0;
  const unsigned char* afterMark_ = nullptr;
  size_t afterMarkCount_ = 0;
  bool readingAhead_ = false;  // the reads set up ran beside the parts of a block
  bool streamRead_ = false;    // the read set up is one of a stream, not at offsets
};

int PassDriver::Allocate() {
  bool many = WorkerCount() > 1;
  largest_ = many ? kLargestBlock : kLargestSingleBlock;
  // A regular file smaller than that needs blocks no larger than itself and
  // a byte that finds its end; one that small never goes in parts.
  uint64_t left = source_.file->SizeLeft();
  if (left > 0 && left < largest_) largest_ = left + 1 > kFirstBlock ? left + 1 : kFirstBlock;
  outCapacity_ = engine_.MaxOutputPerByte() * largest_ + (kMaxParts + 1) * Engine::kOutputSlack;
  partReportRoom_ = kPartReportRoom;
  if (partReportRoom_ < 4 * engine_.MaxReportPerChange()) {
    partReportRoom_ = 4 * engine_.MaxReportPerChange();
  }
  int sets = many && largest_ >= kMinPartsBlock ? 2 : 1;
  for (int k = 0; k < sets; ++k) {
    inAreas_[k] = new (std::nothrow) unsigned char[largest_];
    areas_[k].out = new (std::nothrow) unsigned char[outCapacity_];
    areas_[k].reports = new (std::nothrow) char[(kMaxParts + 1) * partReportRoom_];
    if (inAreas_[k] == nullptr || areas_[k].out == nullptr || areas_[k].reports == nullptr) return 0;
  }
  in_ = inAreas_[0];
  return 1;
}

EngineOutput PassDriver::Whole() const {
  EngineOutput out;
  out.bytes = areas_[0].out;
  out.capacity = outCapacity_;
  out.reports = areas_[0].reports;
  out.reportCapacity = (kMaxParts + 1) * partReportRoom_;
  return out;
}

void PassDriver::Write(const EngineOutput& out, bool output, bool reports) {
  if (reports && out.reportLength > 0) sinks_.reports->WriteFinal(out.reports, out.reportLength);
  if (output && out.length > 0) sinks_.out->WriteRaw(out.bytes, out.length);
}

void PassDriver::WriteParts(const BlockAreas& areas, bool output, bool reports) {
  for (int k = areas.first; k < areas.count; ++k) Write(areas.parts[k].out, output, reports);
}

void PassDriver::WritePending() {
  if (pending_ == nullptr) return;
  WriteParts(*pending_, true, true);
  pending_ = nullptr;
}

void PassDriver::WritePendingTask(void* context) {
  PassDriver& driver = *static_cast<PassDriver*>(context);
  if (driver.pending_ == nullptr) return;
  // The reports, if any, may be written meanwhile by a task of their own:
  // another file, which the system copies to side by side.
  driver.WriteParts(*driver.pending_, true, !driver.reportsApart_);
  driver.pending_ = nullptr;
}

void PassDriver::Run(PassResult& result) {
  size_t block = kFirstBlock;
  // One thread alone works best on blocks that stay in the processor's
  // cache between the read, the conversion and the write. With more, the
  // blocks of a regular file are read in parts side by side once they have
  // grown to their largest, so that the copies from the system's cache are
  // shared among the threads too, and the next block is read while the
  // parts of one are converted.
  bool many = WorkerCount() > 1;
  const size_t largest = largest_;
  bool atOffsets = many && source_.file->ReadsAtOffsets() && largest == kLargestBlock;
  uint64_t offset = 0;
  // The first bytes of an input that cannot be read again were read to
  // tell its encoding.
  bool going = true;
  for (size_t held = 0; going && held < source_.heldLength;) {
    size_t piece = source_.heldLength - held < largest ? source_.heldLength - held : largest;
    std::memcpy(in_, source_.held + held, piece);
    held += piece;
    offset = held;
    blockEnd_ = offset;
    going = ConvertBlock(piece) != 0 && !sinks_.out->Fails();
  }
  // Once the output has failed nothing more can reach it: stop reading.
  while (going && !sinks_.out->Fails() && !readError_) {
    long got;
    if (readParts_ > 0) {  // read ahead while the block before was converted
      in_ = readArea_;
      if (!readingAhead_) RunParts(ReadPartTask, this, readParts_);
      got = TakeReadParts();
    } else if (atOffsets && block == largest) {
      StartReadParts(in_, offset);
      RunParts(ReadPartTask, this, readParts_);
      got = TakeReadParts();
    } else {
      got = source_.file->ReadRawReady(in_, block);
      blockChunks_ = 0;
    }
    if (got <= 0) break;
    offset += static_cast<uint64_t>(got);
    blockEnd_ = offset;
    if (block < largest) block = block * kGrowth < largest ? block * kGrowth : largest;
    unsigned char* other = in_ == inAreas_[0] ? inAreas_[1] : inAreas_[0];
    if (atOffsets && block == largest) {
      StartReadParts(other, offset);
    } else if (many && !source_.file->ReadsAtOffsets() &&
               static_cast<size_t>(got) >= kMinPartsBlock) {
      // A writer fast enough to fill a block for the parts: its next block
      // is read while they convert this one.
      StartStreamRead(other);
    }
    if (!ConvertBlock(static_cast<size_t>(got))) break;
  }
  WritePending();
  if (readError_) source_.file->NoteRawEnd(-1, readErrorCode_);
  EngineOutput out = Whole();
  engine_.Finish(state_, out);
  Write(out);
  result.line = state_.line;
  result.shownLine = state_.shownLine;
  result.brokenLine = state_.firstBrokenLine;
  result.markEnded = state_.ended != 0 && TextFollowsMark();
  result.lostLineEnd = lostLineEnds_.Line();
}

void PassDriver::ReadPartTask(void* context, int part) {
  PassDriver& driver = *static_cast<PassDriver*>(context);
  size_t at = driver.chunk_ * static_cast<size_t>(part);
  TextInFile& file = *driver.source_.file;
  long got = driver.streamRead_ ? file.ReadRawReady(driver.readArea_, driver.chunk_)
                                : file.ReadRawAt(driver.readArea_ + at, driver.chunk_,
                                                 driver.readAt_ + at);
  // A stream whose end was met before reads nothing more.
  if (driver.streamRead_ && got < 0 && !file.State().bad) got = 0;
  driver.readGot_[part] = got;
  driver.readErrors_[part] = got < 0 ? PlatformLastError() : 0;
  driver.readLines_[part] =
      driver.reports_ && got > 0 ? CountLineFeeds(driver.readArea_ + at, static_cast<size_t>(got)) : 0;
}

void PassDriver::StartStreamRead(unsigned char* area) {
  readParts_ = 1;
  readArea_ = area;
  chunk_ = largest_;
  readingAhead_ = false;
  streamRead_ = true;
}

void PassDriver::StartReadParts(unsigned char* area, uint64_t offset) {
  readParts_ = WorkerCount() < kMaxParts ? WorkerCount() : kMaxParts;
  readArea_ = area;
  readAt_ = offset;
  chunk_ = kLargestBlock / static_cast<size_t>(readParts_);
  readingAhead_ = false;
  streamRead_ = false;
}

long PassDriver::TakeReadParts() {
  // The block is the chunks up to the first that is short: a short read
  // meets the end of the file, and one that failed comes after the bytes
  // before it, which are converted first.
  int parts = readParts_;
  readParts_ = 0;
  size_t count = 0;
  blockChunks_ = 0;
  for (int k = 0; k < parts; ++k) {
    long got = readGot_[k];
    if (got < 0) {
      readError_ = 1;
      readErrorCode_ = readErrors_[k];
      break;
    }
    count += static_cast<size_t>(got);
    blockLines_[blockChunks_++] = readLines_[k];
    if (static_cast<size_t>(got) < chunk_) break;
  }
  if (count == 0) {
    source_.file->NoteRawEnd(readError_ ? -1 : 0, readErrorCode_);
    readError_ = 0;
    return readGot_[0] < 0 ? -1 : 0;
  }
  return static_cast<long>(count);
}

int PassDriver::ConvertBlock(size_t count) {
  size_t done = 0;
  scanFrom_ = 0;
  if (WorkerCount() > 1 && count >= kMinPartsBlock) done = ConvertInParts(count);
  if (source_.dosText) lostLineEnds_.Add(in_ + scanFrom_, count - scanFrom_);
  if (done < count && !state_.ended) WritePending();
  while (done < count && !state_.ended && !sinks_.out->Fails()) {
    EngineOutput out = Whole();
    done += engine_.Convert(state_, in_ + done, count - done, out);
    Write(out);
  }
  if (!state_.ended) return 1;
  afterMark_ = in_ + done + 1;
  afterMarkCount_ = count - done - 1;
  return 0;
}

int PassDriver::CutIntoParts(size_t count, BlockAreas& areas) {
  int most = WorkerCount();
  if (most > kMaxParts) most = kMaxParts;
  if (static_cast<size_t>(most) > count / kMinPartBytes) most = static_cast<int>(count / kMinPartBytes);
  size_t perByte = engine_.MaxOutputPerByte();
  size_t start = 0;
  int parts = 0;
  while (start < count && parts < most) {
    // Each part ends after the first line feed from its even share on, the
    // last one after the block's last line feed; the bytes after that are
    // the rest.
    size_t cut = start + (count - start) / static_cast<size_t>(most - parts);
    const void* found = nullptr;
    if (parts + 1 == most) {
      for (size_t at = count; at > start && found == nullptr; --at) {
        if (in_[at - 1] == '\n') found = in_ + at - 1;
      }
    } else if (cut < count) {
      found = std::memchr(in_ + cut, '\n', count - cut);
    }
    if (found == nullptr) break;
    size_t end = static_cast<size_t>(static_cast<const unsigned char*>(found) - in_) + 1;
    Part& part = areas.parts[parts];
    part.engine = &engine_;
    part.in = in_ + start;
    part.count = end - start;
    part.out = EngineOutput();
    part.out.bytes = areas.out + perByte * start + static_cast<size_t>(parts) * Engine::kOutputSlack;
    part.out.capacity = perByte * part.count + Engine::kOutputSlack;
    part.out.reports = areas.reports + static_cast<size_t>(parts) * partReportRoom_;
    part.out.reportCapacity = partReportRoom_;
    ++parts;
    start = end;
  }
  return parts;
}

uint64_t PassDriver::LineFeedsBefore(size_t at) const {
  size_t chunk = at / chunk_;
  uint64_t lines = 0;
  for (size_t c = 0; c < chunk && c < static_cast<size_t>(blockChunks_); ++c) lines += blockLines_[c];
  return lines + CountLineFeeds(in_ + chunk * chunk_, at - chunk * chunk_);
}

void PassDriver::LinesFromChunks(BlockAreas& areas, int parts) {
  uint64_t start = LineFeedsBefore(0);
  for (int k = 0; k < parts; ++k) {
    const Part& part = areas.parts[k];
    uint64_t end = LineFeedsBefore(static_cast<size_t>(part.in - in_) + part.count);
    areas.parts[k].lineFeeds = end - start;
    start = end;
  }
}

void PassDriver::CountLinesTask(void* context, int index) {
  Part& part = static_cast<BlockAreas*>(context)->parts[index];
  part.lineFeeds = CountLineFeeds(part.in, part.count);
}

void PassDriver::PartTask(void* context, int index) {
  PassDriver& driver = *static_cast<PassDriver*>(context);
  // The parts are taken in order: first the write of the reports of the
  // block before, the longest task, then the conversions this block waits
  // for, then the reads of the block ahead.
  if (driver.reportsApart_) {
    if (index == 0) {
      driver.WriteParts(*driver.reportsOf_, false, true);
      return;
    }
    --index;
  }
  if (index >= driver.convertParts_) {
    ReadPartTask(context, index - driver.convertParts_);
    return;
  }
  Part& part = driver.converting_->parts[index];
  part.taken = part.engine->Convert(part.state, part.in, part.count, part.out);
  if (driver.partsScan_) part.lostLineEnds.Add(part.in, part.count);
}

void PassDriver::FinishStalledPart(BlockAreas& areas, Part& part) {
  // What came before it goes out first, in order; the parts after it keep
  // what they made, which starts on a line of their own.
  WritePending();
  --areas.count;
  WriteParts(areas, true, true);
  areas.first = areas.count;
  ++areas.count;
  while (part.taken < part.count && !state_.ended && !sinks_.out->Fails()) {
    Write(part.out);
    part.out.length = 0;
    part.out.reportLength = 0;
    part.taken += engine_.Convert(state_, part.in + part.taken, part.count - part.taken, part.out);
  }
}

int PassDriver::ConvertRest(size_t done, size_t count, BlockAreas& areas, int parts) {
  Part& rest = areas.parts[parts];
  size_t perByte = engine_.MaxOutputPerByte();
  rest.out = EngineOutput();
  rest.out.bytes = areas.out + perByte * done + static_cast<size_t>(parts) * Engine::kOutputSlack;
  rest.out.capacity = perByte * (count - done) + Engine::kOutputSlack;
  rest.out.reports = areas.reports + static_cast<size_t>(parts) * partReportRoom_;
  rest.out.reportCapacity = partReportRoom_;
  rest.taken = engine_.Convert(state_, in_ + done, count - done, rest.out);
  areas.count = parts + 1;
  return rest.taken == count - done ? 1 : 0;
}

size_t PassDriver::ConvertInParts(size_t count) {
  BlockAreas& areas = *converting_;
  int parts = CutIntoParts(count, areas);
  if (parts < 2) return 0;
  // Each part after the first starts after a line feed, on a line that no
  // report has shown yet. Its line is known before it starts only from the
  // line feeds of the parts before it, counted when there are reports.
  if (reports_ && blockChunks_ == 0) {
    RunParts(CountLinesTask, &areas, parts);
  } else if (reports_) {
    LinesFromChunks(areas, parts);
  }
  uint64_t line = state_.line;
  for (int k = 0; k < parts; ++k) {
    Part& part = areas.parts[k];
    uint64_t lineFeeds = part.lineFeeds;
    part.state = EngineState();
    if (k == 0) part.state = state_;
    part.state.line = line;
    part.startLine = line;
    line += reports_ ? lineFeeds : 0;
  }
  // The parts, the reads of the block ahead, and meanwhile on this thread
  // the writes of the block before.
  convertParts_ = parts;
  int reads = readParts_;
  readingParts_ = reads;
  readingAhead_ = reads > 0;
  reportsApart_ = pending_ != nullptr && reports_;
  reportsOf_ = pending_;
  partsScan_ = source_.dosText && !lostLineEnds_.Waits();
  for (int k = 0; k < parts; ++k) areas.parts[k].lostLineEnds = LostLineEndScan();
  RunPartsBeside(PartTask, this, parts + reads + (reportsApart_ ? 1 : 0), WritePendingTask);
  reportsApart_ = false;
  if (partsScan_) {
    for (int k = 0; k < parts; ++k) lostLineEnds_.Join(areas.parts[k].lostLineEnds);
    const Part& last = areas.parts[parts - 1];
    scanFrom_ = static_cast<size_t>(last.in - in_) + last.count;
  }
  partsScan_ = false;
  // The parts are taken in order, up to and with the first that stopped
  // short at a Ctrl-Z: the bytes after it are for the single way.
  size_t done = 0;
  areas.first = 0;
  areas.count = 0;
  bool whole = true;
  for (int k = 0; k < parts && whole; ++k) {
    Part& part = areas.parts[k];
    uint64_t shownLine = state_.shownLine;
    uint64_t broken = state_.firstBrokenLine;
    uint64_t before = state_.line;
    state_ = part.state;
    state_.line = before + (part.state.line - part.startLine);
    if (k > 0 && part.state.shownLine == 0) state_.shownLine = shownLine;
    // The part's lines count from its start line: the first broken line
    // is the earliest of all.
    if (broken != 0) {
      state_.firstBrokenLine = broken;
    } else if (part.state.firstBrokenLine != 0) {
      state_.firstBrokenLine = before + (part.state.firstBrokenLine - part.startLine);
    }
    areas.count = k + 1;
    if (part.taken < part.count && !state_.ended) FinishStalledPart(areas, part);
    done += part.taken;
    whole = part.taken == part.count && !state_.ended;
  }
  // The rest after the last part, when every part took its own, joins the
  // block's output; else the parts taken go out now and the single way
  // goes on.
  if (whole && done < count) {
    whole = ConvertRest(done, count, areas, parts) != 0;
    done += areas.parts[parts].taken;
  }
  pending_ = &areas;
  converting_ = converting_ == &areas_[0] ? &areas_[1] : &areas_[0];
  if (!whole) WritePending();
  return done;
}

bool PassDriver::TextFollowsMark() {
  for (size_t i = 0; i < afterMarkCount_; ++i) {
    if (TextMode::Dos().Role(afterMark_[i]) != kEndByte) return true;
  }
  // A pipe or a terminal is not read on: its writer may go on for long, or
  // never close it, and the output waits to be put in place.
  if (!source_.file->ReadsAtOffsets()) return false;
  // The block read ahead, and the rest of the file.
  unsigned char piece[4096];
  uint64_t at = blockEnd_;
  for (;;) {
    long got = source_.file->ReadRawAt(piece, sizeof piece, at);
    if (got <= 0) return false;
    for (long i = 0; i < got; ++i) {
      if (TextMode::Dos().Role(piece[i]) != kEndByte) return true;
    }
    at += static_cast<uint64_t>(got);
  }
}

}  // namespace

int ConvertPass(const Engine& engine, const PassSource& source, const PassSinks& sinks,
                PassResult& result) {
  PassDriver driver(engine, source, sinks);
  if (!driver.Allocate()) return 0;
  driver.Run(result);
  return 1;
}
