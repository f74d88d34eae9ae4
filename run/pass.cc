// The conversion pass of the run object: the driver around the engine. It
// reads the input file in blocks as they are stored, has the engine convert
// them (a large block in parts side by side, on the worker threads), writes
// the output and the reports, and ends with the completion message or what
// failed.
#include <cstdint>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "convert/engine.h"
#include "convert/rules.h"
#include "run/jikaen.h"
#include "run/usage.h"
#include "textio/console.h"
#include "textio/console_encoding.h"
#include "textio/textfile.h"

namespace {

// "処理中...."
const char kProcessing[] = "\x8f\x88\x97\x9d\x92\x86....";
// "に出力しました。\n"
const char kWrittenTo[] = "\x82\xc9\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";
// "ファイルが読み込めません。--> "
const char kCannotRead[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
// "ファイルに書き込めません。--> "
const char kCannotWrite[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B--> ";
const char kNewLine[] = "\n";

// The input is read in blocks that start small, so that a small file costs
// a small read and a failing read or write is met as early as ever, and
// double up to kLargestBlock, so that on a large file the system calls and
// the hand-over to the worker threads cost little beside the work.
constexpr size_t kFirstBlock = 512;
constexpr size_t kLargestBlock = 1 << 20;
constexpr size_t kLargestSingleBlock = 128 * 1024;

// A block of at least kMinPartsBlock bytes is cut into parts of at least
// kMinPartBytes, at most kMaxParts, for the worker threads.
constexpr size_t kMinPartsBlock = 256 * 1024;
constexpr size_t kMinPartBytes = 64 * 1024;
constexpr int kMaxParts = 8;

// The report room of a part, unless one change needs more.
constexpr size_t kPartReportRoom = 128 * 1024;

// Report texts for a console that shows UTF-8.
size_t MapReportsToUtf8(const char* text, size_t length, char* out, size_t room) {
  SjisToUtf8 converter(text, length);
  size_t used = 0;
  for (;;) {
    if (room - used < kMaxUtf8CharBytes) return room + 1;
    size_t got = converter.Next(out + used, room - used);
    if (got == 0) return used;
    used += got;
  }
}

// One part of a block, converted on a thread of its own into areas of its
// own. startLine is the line state.line started on.
struct Part {
  const Engine* engine;
  const unsigned char* in;
  size_t count;
  EngineState state;
  uint64_t startLine;
  EngineOutput out;
  size_t taken;
};

class PassDriver {
 public:
  PassDriver(Jikaen& run, const Engine& engine) : run_(run), engine_(engine) {}
  ~PassDriver() {
    delete[] in_;
    delete[] out_;
    delete[] reports_;
  }
  PassDriver(const PassDriver&) = delete;
  PassDriver& operator=(const PassDriver&) = delete;

  // Allocates the areas; returns 0 when memory is exhausted.
  int Allocate();

  // Converts the whole input, or up to the first failed read or write.
  void Run();

 private:
  // Converts a block just read; returns 0 once the text has ended.
  int ConvertBlock(size_t count);
  // Converts as much of the block as the parts side by side take; returns
  // the count of bytes converted and written.
  size_t ConvertInParts(size_t count);
  // Cuts the block into parts after line feeds and gives each its areas;
  // returns the count of parts.
  int CutIntoParts(size_t count);
  // The areas of the whole, for the single way.
  EngineOutput Whole() const;
  // Writes the output and the reports an engine call made.
  void Write(const EngineOutput& out);

  static void ConvertPartTask(void* context, int part);
  static void CountLinesTask(void* context, int part);

  Jikaen& run_;
  const Engine& engine_;
  EngineState state_;
  unsigned char* in_ = nullptr;
  unsigned char* out_ = nullptr;
  size_t outCapacity_ = 0;
  char* reports_ = nullptr;
  size_t partReportRoom_ = 0;
  Part parts_[kMaxParts];
};

int PassDriver::Allocate() {
  outCapacity_ = engine_.MaxOutputPerByte() * kLargestBlock + kMaxParts * Engine::kOutputSlack;
  partReportRoom_ = kPartReportRoom;
  if (partReportRoom_ < 4 * engine_.MaxReportPerChange()) {
    partReportRoom_ = 4 * engine_.MaxReportPerChange();
  }
  in_ = new (std::nothrow) unsigned char[kLargestBlock];
  out_ = new (std::nothrow) unsigned char[outCapacity_];
  reports_ = new (std::nothrow) char[kMaxParts * partReportRoom_];
  return in_ != nullptr && out_ != nullptr && reports_ != nullptr;
}

EngineOutput PassDriver::Whole() const {
  EngineOutput out;
  out.bytes = out_;
  out.capacity = outCapacity_;
  out.reports = reports_;
  out.reportCapacity = kMaxParts * partReportRoom_;
  return out;
}

void PassDriver::Write(const EngineOutput& out) {
  if (out.reportLength > 0) run_.reportsTo->WritePrepared(out.reports, out.reportLength);
  if (out.length > 0) run_.outFile.WriteRaw(out.bytes, out.length);
}

void PassDriver::Run() {
  state_.line = run_.line;
  state_.shownLine = run_.shownLine;
  size_t block = kFirstBlock;
  // One thread alone works best on blocks that stay in the processor's
  // cache between the read, the conversion and the write.
  size_t largest = PlatformWorkerCount() > 1 ? kLargestBlock : kLargestSingleBlock;
  // Once the output has failed nothing more can reach it: stop reading.
  while (!run_.outFile.Fails()) {
    long got = run_.inFile.ReadRaw(in_, block);
    if (got <= 0) break;
    if (block < largest) block *= 2;
    if (!ConvertBlock(static_cast<size_t>(got))) break;
  }
  EngineOutput out = Whole();
  engine_.Finish(state_, out);
  Write(out);
  run_.line = state_.line;
  run_.shownLine = state_.shownLine;
}

int PassDriver::ConvertBlock(size_t count) {
  size_t done = 0;
  if (PlatformWorkerCount() > 1 && count >= kMinPartsBlock) done = ConvertInParts(count);
  while (done < count && !state_.ended && !run_.outFile.Fails()) {
    EngineOutput out = Whole();
    done += engine_.Convert(state_, in_ + done, count - done, out);
    Write(out);
  }
  return state_.ended ? 0 : 1;
}

int PassDriver::CutIntoParts(size_t count) {
  int most = PlatformWorkerCount();
  if (most > kMaxParts) most = kMaxParts;
  if (static_cast<size_t>(most) > count / kMinPartBytes) most = static_cast<int>(count / kMinPartBytes);
  size_t perByte = engine_.MaxOutputPerByte();
  size_t start = 0;
  int parts = 0;
  while (start < count && parts < most) {
    // After the first line feed from the even share on; the last part
    // takes the rest.
    size_t end = count;
    size_t cut = start + (count - start) / static_cast<size_t>(most - parts);
    if (parts + 1 < most && cut < count) {
      const void* found = std::memchr(in_ + cut, '\n', count - cut);
      if (found != nullptr) end = static_cast<size_t>(static_cast<const unsigned char*>(found) - in_) + 1;
    }
    Part& part = parts_[parts];
    part.engine = &engine_;
    part.in = in_ + start;
    part.count = end - start;
    part.out = EngineOutput();
    part.out.bytes = out_ + perByte * start + static_cast<size_t>(parts) * Engine::kOutputSlack;
    part.out.capacity = perByte * part.count + Engine::kOutputSlack;
    part.out.reports = reports_ + static_cast<size_t>(parts) * partReportRoom_;
    part.out.reportCapacity = partReportRoom_;
    ++parts;
    start = end;
  }
  return parts;
}

void PassDriver::CountLinesTask(void* context, int index) {
  Part& part = static_cast<Part*>(context)[index];
  uint64_t lines = 0;
  for (size_t i = 0; i < part.count; ++i) lines += part.in[i] == '\n';
  part.startLine = lines;
}

void PassDriver::ConvertPartTask(void* context, int index) {
  Part& part = static_cast<Part*>(context)[index];
  part.taken = part.engine->Convert(part.state, part.in, part.count, part.out);
}

size_t PassDriver::ConvertInParts(size_t count) {
  int parts = CutIntoParts(count);
  if (parts < 2) return 0;
  // Each part after the first starts after a line feed, on a line that no
  // report has shown yet. Its line is known before it starts only from the
  // line feeds of the parts before it, counted when there are reports.
  if (run_.message) {
    PlatformRunParts(CountLinesTask, parts_, parts);
  }
  uint64_t line = state_.line;
  for (int k = 0; k < parts; ++k) {
    Part& part = parts_[k];
    uint64_t lineFeeds = part.startLine;
    part.state = EngineState();
    if (k == 0) part.state = state_;
    part.state.line = line;
    part.startLine = line;
    line += run_.message ? lineFeeds : 0;
  }
  PlatformRunParts(ConvertPartTask, parts_, parts);
  // The parts are taken in order, up to and with the first that stopped
  // short: the bytes after it are for the single way.
  size_t done = 0;
  for (int k = 0; k < parts; ++k) {
    Part& part = parts_[k];
    uint64_t shownLine = state_.shownLine;
    uint64_t line = state_.line;
    state_ = part.state;
    state_.line = line + (part.state.line - part.startLine);
    if (k > 0 && part.state.shownLine == 0) state_.shownLine = shownLine;
    Write(part.out);
    done += part.taken;
    if (part.taken < part.count || state_.ended) break;
  }
  return done;
}

// Closes the output and tells how the pass ended: the completion message,
// or what could not be read or written. Returns 1 when the whole input
// reached the output.
int EndPass(Jikaen& run, int converted) {
  int16_t written = run.outFile.Close() && converted ? 1 : 0;
  int16_t readAll = run.inFile.State().bad ? 0 : 1;
  // No completion message follows a filter's reports to end their line.
  if (run.toStdOut && run.message && run.shownLine != 0) StdErr.Write(kNewLine);
  if (run.CommitOutput(written && readAll)) {
    if (run.toStdOut) return 1;  // a filter says nothing when it succeeds
    StdErr.Write(kNewLine);
    StdErr.WriteName(run.outName);
    StdErr.Write(kWrittenTo);
    return 1;
  }
  if (written && readAll) return 0;  // CommitOutput has said why
  if (!readAll) {
    StdErr.Write(kCannotRead);
    StdErr.WriteName(run.inName);
    StdErr.Write(kNewLine);
  }
  if (!written && run.toStdOut) {
    StdErr.Write(kCannotWriteStdOut);
  } else if (!written) {
    StdErr.Write(kCannotWrite);
    StdErr.WriteName(run.outName);
    StdErr.Write(kNewLine);
  }
  run.status = kExitFileFailed;
  return 0;
}

}  // namespace

int Jikaen::Convert() {
  // With the output on standard output, standard error shows only what
  // went wrong.
  if (!toStdOut) {
    StdErr.Write(BannerText);
    StdErr.Write(kProcessing);
  }
  RuleSettings settings;
  settings.exItaiji = exItaiji;
  settings.toQji = toQji;
  settings.toNew = toNew;
  settings.exUser = exUser;
  settings.notExchange = notExchange;
  settings.userExFrom = userExFrom;
  settings.userExTo = userExTo;
  // Rules whose indexes could not be made scan the texts instead.
  ExchangeRules rules;
  rules.Build(settings);
  Engine engine;
  ReportTextMapper mapper = message && reportsTo->WritesUtf8() ? MapReportsToUtf8 : nullptr;
  int converted = engine.Build(rules, outName != nullptr ? outName : "", message != 0, mapper);
  if (converted) {
    PassDriver driver(*this, engine);
    converted = driver.Allocate();
    if (converted) driver.Run();
  }
  return EndPass(*this, converted);
}
