// The terminal's settings after the overwrite question on a
// pseudo-terminal: the question switches it to single keys without echo,
// and whether the user answers (Ctrl-D answers N) or the program is ended
// by a signal (SIGTERM, SIGHUP, SIGUSR1, ..., or Ctrl-C, which interrupts
// as SIGINT does) while it waits for the key, the terminal is left as it
// was found.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The program on a new pseudo-terminal, waiting at the overwrite question.
// It may be started with a signal ignored, as nohup starts a program.
class QuestionOnTerminal {
 public:
  explicit QuestionOnTerminal(int ignoredSignal = 0) : ignoredSignal_(ignoredSignal) {
    WriteFile(dir_.File("in.txt"), "abc\r\n");
    WriteFile(dir_.File("in.q"), "existing\r\n");
  }
  ~QuestionOnTerminal() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program and returns once the question is on the screen and
  // the terminal reads single keys. The terminal's settings from before the
  // program ran are kept in `before`.
  ::testing::AssertionResult Start() {
    int gate[2];
    if (pipe(gate) != 0) return ::testing::AssertionFailure() << "pipe";
    struct winsize size = {24, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return ::testing::AssertionFailure() << "forkpty";
    if (pid_ == 0) {
      // Wait until the parent has recorded the terminal as it was.
      char go;
      close(gate[1]);
      if (read(gate[0], &go, 1) != 1) _exit(125);
      Exec();
    }
    close(gate[0]);
    if (tcgetattr(master_, &before) != 0) return ::testing::AssertionFailure() << "tcgetattr";
    if (write(gate[1], "g", 1) != 1) return ::testing::AssertionFailure() << "gate";
    close(gate[1]);

    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    const std::string prompt = "(Y/N)...";
    while (Clock::now() < deadline) {
      struct termios now;
      if (screen_.find(prompt) != std::string::npos && tcgetattr(master_, &now) == 0 &&
          (now.c_lflag & ICANON) == 0) {
        waiting = now;
        return ::testing::AssertionSuccess();
      }
      ReadScreen(10);
    }
    return ::testing::AssertionFailure() << "no question on the screen: " << screen_;
  }

  void Type(char key) { ASSERT_EQ(write(master_, &key, 1), 1); }
  void Send(int signal_number) { ASSERT_EQ(kill(pid_, signal_number), 0); }

  // Reads the screen until the program has ended and returns how it ended:
  // its exit status, or 128 + the signal that ended it.
  int Wait() {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && ReadScreen(50)) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  struct termios After() {
    struct termios now;
    std::memset(&now, 0, sizeof now);
    EXPECT_EQ(tcgetattr(master_, &now), 0);
    return now;
  }

  std::string Existing() const { return ReadFile(dir_.File("in.q")); }

  // The names in the run's folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR* folder = opendir(dir_.path().c_str());
    if (folder == nullptr) return names;
    while (struct dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
  }

  struct termios before;
  struct termios waiting;

 private:
  [[noreturn]] void Exec() {
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    if (ignoredSignal_ != 0) signal(ignoredSignal_, SIG_IGN);
    std::string argv0 = dir_.File("bin/jikaen");
    std::string input = "in.txt";
    char* argv[] = {&argv0[0], &input[0], nullptr};
    std::vector<std::string> envTexts = ProgramEnvironment();
    std::vector<char*> env;
    for (std::string& e : envTexts) env.push_back(&e[0]);
    env.push_back(nullptr);
    std::string program = ProgramPath();
    execve(program.c_str(), argv, env.data());
    _exit(127);
  }

  // Reads what the terminal shows for up to `ms` milliseconds; false once
  // the program's side of the terminal is gone.
  bool ReadScreen(int ms) {
    struct pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int ignoredSignal_;
  ScopedTempDir dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string screen_;
};

void ExpectSameTerminal(const struct termios& before, const struct termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  }
}

TEST(TerminalTest, QuestionReadsSingleKeysWithoutEcho) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  QuestionOnTerminal run;
  ASSERT_TRUE(run.Start());
  EXPECT_NE(run.before.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(run.waiting.c_lflag & (ICANON | ECHO | ISIG), 0u);
  run.Type('n');
  EXPECT_EQ(run.Wait(), 0);
  ExpectSameTerminal(run.before, run.After());
  EXPECT_EQ(run.Existing(), "existing\r\n");
}

TEST(TerminalTest, RestoredWhenEndedBySignalWhileWaiting) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  // Every signal that ends the program, not only the usual ones.
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal_number));
    QuestionOnTerminal run;
    ASSERT_TRUE(run.Start());
    run.Send(signal_number);
    // Ended by the signal itself, as the user asked, once the terminal is
    // put back.
    EXPECT_EQ(run.Wait(), 128 + signal_number);
    ExpectSameTerminal(run.before, run.After());
    EXPECT_EQ(run.Existing(), "existing\r\n");
  }
}

TEST(TerminalTest, SignalIgnoredAtStartStaysIgnoredWhileWaiting) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  // Started with SIGHUP ignored, the program must not be ended by it while
  // the question waits; the answer still comes from the keyboard.
  QuestionOnTerminal run(SIGHUP);
  ASSERT_TRUE(run.Start());
  run.Send(SIGHUP);
  usleep(200 * 1000);
  run.Type('n');
  EXPECT_EQ(run.Wait(), 0);
  ExpectSameTerminal(run.before, run.After());
  EXPECT_EQ(run.Existing(), "existing\r\n");
}

TEST(TerminalTest, CtrlCInterruptsAndCtrlDAnswersNo) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  struct Case {
    char key;
    int status;  // 128 + SIGINT: ended as the interrupt key ends a program
  } cases[] = {{'\x03', 128 + SIGINT}, {'\x04', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    QuestionOnTerminal run;
    ASSERT_TRUE(run.Start());
    run.Type(c.key);
    EXPECT_EQ(run.Wait(), c.status);
    ExpectSameTerminal(run.before, run.After());
    EXPECT_EQ(run.Existing(), "existing\r\n");
    EXPECT_EQ(run.Files(), (std::vector<std::string>{"in.q", "in.txt"}));
  }
}

TEST(TerminalTest, CtrlCIsIgnoredWhenTheInterruptWasIgnoredAtStart) {
  SKIP_THROUGH_LAUNCHER("pseudo-terminals: the launched program's console is no POSIX terminal");
  QuestionOnTerminal run(SIGINT);
  ASSERT_TRUE(run.Start());
  run.Type('\x03');
  usleep(200 * 1000);
  run.Type('n');
  EXPECT_EQ(run.Wait(), 0);
  ExpectSameTerminal(run.before, run.After());
  EXPECT_EQ(run.Existing(), "existing\r\n");
}

}  // namespace
