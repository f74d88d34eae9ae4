// Helpers shared by the unit and end-to-end tests: Shift-JIS bytes from the
// readable texts in the tests, fresh temporary folders, whole files, and
// running the built program with chosen arguments, input and environment.
#ifndef JIKAEN_TESTS_SUPPORT_SUPPORT_H_
#define JIKAEN_TESTS_SUPPORT_SUPPORT_H_

#include <cstddef>
#include <string>
#include <vector>

// The program's banner line, as UTF-8 (it is ASCII) with its LF.
extern const char kBannerText[];

// The 21 lines of the program's usage text, banner first, as UTF-8 with LF
// line ends.
extern const char kUsageText[];

// The code page 932 bytes of a UTF-8 text (the system's iconv does the
// conversion; a text that cannot be converted aborts the test program).
std::string Sjis(const std::string& utf8);

// The EUC-JP bytes of a UTF-8 text of JIS X 0208 characters, half-width
// katakana and ASCII (made from its code page 932 bytes, row and cell).
std::string EucJp(const std::string& utf8);

// The bytes in hex ("E5 A0 B4 "), for the messages of failed checks on
// binary texts.
std::string Hex(const std::string& bytes);

// The same text with every "\n" written as "\r\n", as it reaches a file or
// the console.
std::string CrLf(const std::string& text);

// Messages as a test compares them: a message about a file that the system
// refused ends with the system's reason, " (reason)", before its line end.
// Tests write the reasons of a POSIX system (glibc's texts in the C locale,
// such as "No such file or directory"). A program that is another system's
// (started through a launcher, or these tests built for Windows) gives that
// system's texts, so there every " (...)" that ends a line becomes
// " (...)" itself (ReasonsHidden), in the program's output and in the
// expected text alike. Otherwise SameReasons returns the text as it is.
std::string SameReasons(const std::string& text);
std::string ReasonsHidden(const std::string& text);

// A folder made under $TMPDIR (or /tmp) for one test and removed with all
// its contents when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers; ReadFile returns "" for a missing file (test with
// FileExists).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The path of the built program under test: $JIKAEN_PROGRAM when set, else
// the one of this build.
std::string ProgramPath();

// The program that starts the program under test, from $JIKAEN_LAUNCHER
// (for example Wine for a Windows jikaen.exe), or nullptr when it is started
// itself. Through a launcher the program's folder is that of its file, so a
// run with argv0 gets a copy of the program there; and the tests of what a
// launched program cannot show (pseudo-terminals, POSIX signals, devices
// and permissions of the building system, system calls traced on it) skip.
const char* ProgramLauncher();

// True when the program under test is a Windows program (its file name
// ends in ".exe"): it takes "\\" as a separator of folders, every argument
// starting with "/" as an option, and its arguments as Unicode text. Through
// the launcher, an absolute path of the building system passed as an
// argument reaches it as Z:/... and is given back as passed in the result.
bool ProgramTakesWindowsNames();

// Sets an environment variable of this process, or removes it when value
// is nullptr.
void SetEnvironment(const char* name, const char* value);

// Skips the test, with the reason, when the program runs through a
// launcher. (For the tests: it expands to GTEST_SKIP.)
#define SKIP_THROUGH_LAUNCHER(reason) \
  if (ProgramLauncher() != nullptr) GTEST_SKIP() << "through " << ProgramLauncher() << ": " << reason

// The environment a test gives the program: this process's, without the
// locale variables and JIKAEN_CONSOLE (so that the program writes Shift-JIS
// whatever the tester's own settings) and without JIKAEN_INI,
// XDG_CONFIG_HOME and HOME (so that it reads no settings file of the
// tester's), then the given additions.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& added = {});

struct RunOptions {
  std::vector<std::string> args;  // arguments after argument 0
  // Argument 0 as the program sees it; the settings file is looked for in
  // its directory. Empty: a name in a fresh folder with no settings file.
  std::string argv0;
  std::string cwd;  // working folder; empty: a fresh temporary folder
  std::vector<std::string> env;  // "NAME=value" added to the environment
  std::string stdinData;          // fed to standard input (a pipe)
  bool stdinClosed = false;       // start with handle 0 closed
  bool stdoutClosed = false;      // start with handle 1 closed
  std::string stdoutPath;         // send standard output to this file (also from a pty)
  bool stdoutAppend = false;      // ... appending to it, not emptying it
  std::string stderrPath;         // append standard error to this file
  std::string stdinPath;          // standard input from this file (on a pty too)
  long stdinOffset = 0;           // ... with its first bytes already read: from this offset
  bool newSession = false;        // start without a controlling terminal
  long fileSizeLimit = 0;         // RLIMIT_FSIZE in bytes; 0: none
  bool stdoutBrokenPipe = false;  // standard output is a pipe nobody reads
  // Run on a pseudo-terminal (handles 0, 1 and 2 all on it). Each key of
  // ptyKeys is typed once the output so far contains waitFor (or at once
  // when it is empty); the terminal's output is captured in `terminal`.
  bool usePty = false;
  std::string waitFor;
  std::string ptyKeys;
  int ptyKeyGapMicroseconds = 20000;  // pause after each typed key
  int timeoutSeconds = 60;
  // The stack limit (RLIMIT_STACK) the program starts with, in bytes; 0
  // keeps the one this process has.
  size_t stackLimitBytes = 0;
  // Run as a user whom permissions bind: the tester, or the test user (see
  // GiveToTestUser) when the tester is the superuser.
  bool unprivileged = false;
};

// For the tests of permissions, which CI runs as the superuser: when this
// process is the superuser, gives the file or folder at path (and all below
// it) to the user that an unprivileged run is started as ("nobody"), so that
// it owns them as the tester would; otherwise does nothing. Returns false
// when that cannot be done, or that user could not run the program (a
// folder above it that others may not search): the test then skips.
bool GiveToTestUser(const std::string& path);

struct RunResult {
  std::string out;       // standard output (empty with stdoutPath or pty)
  std::string err;       // standard error (empty with pty)
  std::string terminal;  // everything the pty showed
  int status = -1;       // exit status, or 128 + signal
  bool timedOut = false;
};

// Runs the built program and waits for it. The program is killed after
// timeoutSeconds (timedOut is then set).
RunResult RunProgram(const RunOptions& options);

// What a conversion of one file made: the bytes of the output file and how
// the program ran.
struct Conversion {
  std::string output;  // the bytes of out.txt
  RunResult run;
};

// Runs "jikaen <options> in.txt out.txt" in a fresh folder on the input;
// the settings file's bytes, when given, are jikaen.ini beside the program;
// env is added to the program's environment. (With the program runner: for
// the end-to-end tests.)
Conversion ConvertInFolder(const std::string& input, const std::vector<std::string>& options,
                           const std::string& iniBytes = "",
                           const std::vector<std::string>& env = {});

// The built program running with its three standard handles on pipes (as
// RunProgram starts it, with the same options but the pty, the stdin data
// and the stdout redirections), so that a test can act while it runs.
class StartedProgram {
 public:
  explicit StartedProgram(const RunOptions& options);
  ~StartedProgram();  // kills the program if it still runs
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Reads standard output and error until standard error holds the text.
  // False when the program ended or 20 seconds passed first.
  bool WaitForErr(const std::string& text);
  // Writes the bytes to standard input; CloseInput closes it.
  void Input(const std::string& bytes);
  void CloseInput();
  void Signal(int signal_number);
  // Reads what is left, waits for the end and returns the whole result.
  RunResult Finish();

 private:
  // Reads what is ready within ms milliseconds; false once both are closed.
  bool ReadOutput(int ms);

  ScopedTempDir scratch_;
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  RunResult result_;
};

#endif  // JIKAEN_TESTS_SUPPORT_SUPPORT_H_
