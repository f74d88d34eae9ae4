#include "base/workers.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Ten seconds from now: how long a test waits for what a pool that runs the
// parts one after another never brings about.
Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(10); }

// Waits until the condition holds, or until the deadline. True when it held.
template <typename Condition>
bool Eventually(Condition condition, Clock::time_point deadline = Deadline()) {
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Each part counts its own runs; beside counts its runs and its thread.
struct Tally {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> besideRuns{0};
  std::thread::id besideThread;
  explicit Tally(int parts) : runs(static_cast<size_t>(parts > 0 ? parts : 0)) {}
};

void CountRun(void* context, int part) {
  static_cast<Tally*>(context)->runs[static_cast<size_t>(part)]++;
}

void CountBeside(void* context) {
  Tally& tally = *static_cast<Tally*>(context);
  tally.besideRuns++;
  tally.besideThread = std::this_thread::get_id();
}

// Every part runs exactly once before the call returns, for any count of
// threads and parts, call after call (a wake-up lost between two calls
// would hang here).
TEST(WorkersTest, EveryPartRunsOnceBeforeTheCallReturns) {
  for (int threads : {1, 2, 3, 8}) {
    SetWorkerCount(threads);
    for (int parts : {0, 1, 2, 7, 8, 9, 100}) {
      for (int round = 0; round < 50; ++round) {
        Tally tally(parts);
        bool beside = round % 2 == 1;
        if (beside) {
          RunPartsBeside(CountRun, &tally, parts, CountBeside);
        } else {
          RunParts(CountRun, &tally, parts);
        }
        for (int k = 0; k < parts; ++k) {
          ASSERT_EQ(tally.runs[static_cast<size_t>(k)].load(), 1)
              << threads << " threads, part " << k << " of " << parts;
        }
        ASSERT_EQ(tally.besideRuns.load(), beside ? 1 : 0) << threads << " threads";
        if (beside) {
          EXPECT_EQ(tally.besideThread, std::this_thread::get_id());
        }
      }
    }
  }
  SetWorkerCount(0);
}

// Parts that each wait until all have started: they finish only when they
// run on as many threads at once. All wait up to the same deadline.
struct Meeting {
  int parts = 0;
  Clock::time_point deadline = Deadline();
  std::atomic<int> arrived{0};
  std::atomic<int> met{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

void MeetTheOthers(void* context, int) {
  Meeting& meeting = *static_cast<Meeting*>(context);
  {
    std::lock_guard<std::mutex> hold(meeting.mutex);
    meeting.threads.insert(std::this_thread::get_id());
  }
  meeting.arrived++;
  if (Eventually([&] { return meeting.arrived.load() == meeting.parts; }, meeting.deadline)) {
    meeting.met++;
  }
}

TEST(WorkersTest, PartsRunSideBySideOnAsManyThreadsAsTheCount) {
  for (int threads : {2, 4, 8}) {
    SetWorkerCount(threads);
    Meeting meeting;
    meeting.parts = threads;
    RunParts(MeetTheOthers, &meeting, threads);
    EXPECT_EQ(meeting.met.load(), threads) << threads << " threads";
    EXPECT_EQ(meeting.threads.size(), static_cast<size_t>(threads));
    EXPECT_EQ(meeting.threads.count(std::this_thread::get_id()), 1u);
  }
  SetWorkerCount(0);
}

// Once the count is lowered, the workers started before do not all join:
// no more threads than the count run the parts of one call.
struct Crowd {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

void JoinTheCrowd(void* context, int) {
  Crowd& crowd = *static_cast<Crowd*>(context);
  {
    std::lock_guard<std::mutex> hold(crowd.mutex);
    crowd.threads.insert(std::this_thread::get_id());
  }
  int now = ++crowd.running;
  int most = crowd.most.load();
  while (now > most && !crowd.most.compare_exchange_weak(most, now)) {
  }
  // Long enough for every waiting worker to wake and take a part.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  crowd.running--;
}

TEST(WorkersTest, NoMoreThreadsThanTheCountAfterItIsLowered) {
  SetWorkerCount(8);
  Meeting meeting;
  meeting.parts = 8;
  RunParts(MeetTheOthers, &meeting, 8);
  ASSERT_EQ(meeting.met.load(), 8);
  for (int threads : {1, 2, 3}) {
    SetWorkerCount(threads);
    Crowd crowd;
    RunParts(JoinTheCrowd, &crowd, 24);
    EXPECT_LE(crowd.most.load(), threads) << threads << " threads";
    EXPECT_LE(crowd.threads.size(), static_cast<size_t>(threads)) << threads << " threads";
  }
  SetWorkerCount(0);
}

// beside runs on the calling thread while the workers take the parts; a
// single part runs on the calling thread.
struct Handover {
  std::atomic<int> done{0};
  bool partsDoneMeanwhile = false;
  std::thread::id besideThread;
  std::thread::id partThreads[2];
};

void FinishPart(void* context, int part) {
  Handover& handover = *static_cast<Handover*>(context);
  handover.partThreads[part] = std::this_thread::get_id();
  handover.done++;
}

void WaitForTheParts(void* context) {
  Handover& handover = *static_cast<Handover*>(context);
  handover.besideThread = std::this_thread::get_id();
  handover.partsDoneMeanwhile = Eventually([&] { return handover.done.load() == 2; });
}

TEST(WorkersTest, BesideRunsOnTheCallingThreadWhileTheWorkersTakeTheParts) {
  SetWorkerCount(3);
  Handover handover;
  RunPartsBeside(FinishPart, &handover, 2, WaitForTheParts);
  EXPECT_TRUE(handover.partsDoneMeanwhile);
  EXPECT_EQ(handover.besideThread, std::this_thread::get_id());
  EXPECT_NE(handover.partThreads[0], std::this_thread::get_id());
  EXPECT_NE(handover.partThreads[1], std::this_thread::get_id());

  Handover single;
  RunParts(FinishPart, &single, 1);
  EXPECT_EQ(single.done.load(), 1);
  EXPECT_EQ(single.partThreads[0], std::this_thread::get_id());
  SetWorkerCount(0);
}

TEST(WorkersTest, CountIsFixedWithinOneToEightOrCounted) {
  SetWorkerCount(0);
  int counted = WorkerCount();
  EXPECT_GE(counted, 1);
  EXPECT_LE(counted, 8);
  struct {
    int fixed;
    int count;  // 0: the counted one
  } cases[] = {{1, 1}, {3, 3}, {8, 8}, {9, 8}, {100, 8}, {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    SetWorkerCount(c.fixed);
    EXPECT_EQ(WorkerCount(), c.count > 0 ? c.count : counted) << "fixed at " << c.fixed;
  }
  SetWorkerCount(0);
}

}  // namespace
