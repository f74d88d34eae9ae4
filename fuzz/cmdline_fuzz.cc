// Fuzz target for the command line. The input is an argument vector, its
// texts separated by NUL bytes (the first is argument 0). It runs ParseArgs,
// and unless the tables are to be listed, OpenFiles and the conversion pass,
// in a scratch folder that holds a few files and a settings file. Arguments
// have every "/" after their first byte turned into "_", so that no input
// can name a file outside the scratch folder; standard input is /dev/null,
// so that the overwrite question is answered at once. It checks that the
// settings keep their invariants, that the file names are the arguments they
// must be (every one kept, in order), and that a derived output name is the
// input name with its extension replaced. Give the corpus and
// -artifact_prefix as absolute paths: a finding is written while the scratch
// folder is the working one.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "run/cmdline.h"
#include "run/jikaen.h"
#include "run/showtables.h"

namespace {

constexpr size_t kMaxArgs = 12;

bool IsFlag(int16_t flag) { return flag == 0 || flag == 1; }

bool IsOption(const std::string& arg) {
  return !arg.empty() && (arg[0] == '/' || arg[0] == '-') && arg != "-";
}

// /?, -h, --help or --version (any case, either prefix): the parse ends
// there.
bool EndsTheParse(const std::string& arg) {
  if (!IsOption(arg)) return false;
  std::string word = arg.substr(1);
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word == "?" || word == "H" || word == "-HELP" || word == "-VERSION";
}

// The files every input finds in the scratch folder, the settings file
// among them.
struct Seed {
  const char* name;
  const char* bytes;
};
const Seed kSeeds[] = {
    {"a.txt", "\x88\x9f\x88\xab\r\nabc\r\n"},  // 亜悪
    {"b.txt", "\x89\xa9\x93\x99\x0a\x1a"},
    {"c", "plain\n"},
    {"x.q", "existing output\r\n"},
    {"jikaen.ini",
     "[Jikaen]\r\nExUser=Yes\r\nUserExFrom=\x88\x9f" "ab\r\nUserExTo=\x88\xa0xy\r\n"
     "NotExchange=\x88\xab\r\n"},
};
const char* const kKeep[] = {"a.txt", "b.txt", "c", "x.q", "jikaen.ini", nullptr};

void Reseed() {
  for (const Seed& seed : kSeeds) {
    WriteWholeFile(ScratchFile(seed.name), reinterpret_cast<const uint8_t*>(seed.bytes),
                   std::strlen(seed.bytes));
  }
}

// The output name OpenFiles derives: the input name up to its last "." (or
// whole) and the extension of the first exchange in force.
std::string DerivedName(const Options& o, const std::string& in) {
  const char* ext = o.toQji ? ".q" : o.toNew ? ".n" : o.exItaiji ? ".i" : o.exUser ? ".u" : ".x";
  size_t dot = in.rfind('.');
  if (dot == 0) dot = std::string::npos;  // a leading "." starts no extension
  return (dot == std::string::npos ? in : in.substr(0, dot)) + ext;
}

void CheckSettings(const Options& o) {
  FUZZ_CHECK(IsFlag(o.message) && IsFlag(o.toQji) && IsFlag(o.toNew) && IsFlag(o.exItaiji) &&
             IsFlag(o.exUser) && IsFlag(o.jis90) && IsFlag(o.showTable) && IsFlag(o.answerYes) &&
             IsFlag(o.inPlace));
  FUZZ_CHECK(!(o.toQji && o.toNew));
}

}  // namespace

// The folder the fuzzer was started in, where its corpus and findings are:
// each input runs in the scratch folder and comes back here.
namespace {
int home_folder = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RedirectStandardHandles();
  RestoreTables();
  home_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_folder < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= size && args.size() < kMaxArgs; ++i) {
    if (i == size || data[i] == 0) {
      args.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  // A "/" after the first byte of an argument becomes "_": a file name then
  // names a file of the scratch folder, and no argument is an absolute path
  // (an argument that starts with "/" is then always an option). Argument 0
  // names a program in the scratch folder, whose settings file is read.
  for (std::string& arg : args) {
    for (size_t i = 1; i < arg.size(); ++i) {
      if (arg[i] == '/') arg[i] = '_';
    }
  }
  if (!args[0].empty() && args[0][0] == '/') args[0][0] = '_';
  args[0] = ScratchDir() + "/" + args[0];
  std::vector<std::string> names;  // the file-name arguments, in order
  for (size_t i = 1; i < args.size(); ++i) {
    // Standard input and output are the end-to-end tests' to try: here
    // they would wait for the fuzzer's own input or write to its output.
    if (args[i] == "-") return 0;
  }
  for (size_t i = 1; i < args.size() && !EndsTheParse(args[i]); ++i) {
    if (!IsOption(args[i])) names.push_back(args[i]);
  }
  std::vector<std::vector<char>> texts;
  for (const std::string& arg : args) texts.emplace_back(arg.begin(), arg.end());
  std::vector<char*> argv;
  for (std::vector<char>& text : texts) {
    text.push_back('\0');
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  RestoreTables();
  Reseed();
  if (chdir(ScratchDir().c_str()) != 0) std::abort();
  {
    Jikaen jikaen;
    int parsed = ParseArgs(static_cast<int>(args.size()), argv.data(), jikaen.options);
    FUZZ_CHECK(parsed == 0 || parsed == 1);
    CheckSettings(jikaen.options);
    if (parsed == 1) {
      FUZZ_CHECK((jikaen.options.inName == nullptr) == names.empty());
      if (!names.empty()) FUZZ_CHECK(names.front() == jikaen.options.inName);
      FUZZ_CHECK((jikaen.options.outName == nullptr) == (names.size() < 2));
      if (names.size() >= 2) FUZZ_CHECK(names.back() == jikaen.options.outName);
      // Every file name is kept, in order.
      FUZZ_CHECK(jikaen.options.fileNameCount == static_cast<int>(names.size()));
      for (size_t k = 0; k < names.size(); ++k) FUZZ_CHECK(names[k] == jikaen.options.fileNames[k]);
    }
    if (parsed == 1 && jikaen.options.showTable) {
      ShowTables();
    } else if (parsed == 1) {
      bool given = jikaen.options.outName != nullptr;
      int opened = jikaen.OpenFiles();
      FUZZ_CHECK(opened == 0 || opened == 1);
      if (opened == 1) FUZZ_CHECK(jikaen.options.outName != nullptr);
      if (!given && jikaen.options.outName != nullptr) {
        FUZZ_CHECK(DerivedName(jikaen.options, jikaen.options.inName) == jikaen.options.outName);
      }
      if (jikaen.options.outName != nullptr) FUZZ_CHECK(std::strchr(jikaen.options.outName, '/') == nullptr);
      if (opened == 1) jikaen.Convert();
    }
  }
  TakeStdOut();
  CleanScratch(kKeep);
  if (fchdir(home_folder) != 0) std::abort();
  return 0;
}
