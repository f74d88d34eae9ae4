#include "base/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/platform.h"

namespace {

constexpr int kMaxWorkers = 8;

// The worker threads and the parts they share. Every field is read and
// changed under `mutex`. Each call of RunParts is a generation of parts: the
// workers that wait see the count change, and the first `joining` of them
// take parts of it. A waiting thread sleeps on a condition: the parts are
// large enough that waking it costs little beside them.
struct WorkerPool {
  std::mutex mutex;
  std::condition_variable work;      // a new generation of parts
  std::condition_variable finished;  // every part done
  unsigned generation = 0;
  void (*task)(void*, int) = nullptr;
  void* context = nullptr;
  int parts = 0;
  int nextPart = 0;
  int partsDone = 0;
  int joining = 0;           // workers that may still join this generation
  int started = 0;           // worker threads running
  bool startFailed = false;  // the system refused a thread
};

// Made at the first use and never destroyed: the workers wait in it until
// the program ends, and a condition must not go while threads wait on it.
WorkerPool& Pool() {
  static WorkerPool* const pool = new WorkerPool;
  return *pool;
}

// SetWorkerCount, 0 for none. Read without the pool's mutex.
std::atomic<int> fixedCount(0);

// Runs parts of the current generation until none is left. Called and
// returns with the mutex held.
void RunClaimedParts(WorkerPool& pool, std::unique_lock<std::mutex>& lock) {
  while (pool.nextPart < pool.parts) {
    int part = pool.nextPart++;
    void (*task)(void*, int) = pool.task;
    void* context = pool.context;
    lock.unlock();
    task(context, part);
    lock.lock();
    if (++pool.partsDone == pool.parts) pool.finished.notify_one();
  }
}

void WorkerMain(void* context) {
  WorkerPool& pool = *static_cast<WorkerPool*>(context);
  unsigned seen = 0;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work.wait(lock, [&] { return pool.generation != seen; });
    seen = pool.generation;
    if (pool.joining == 0) continue;
    --pool.joining;
    RunClaimedParts(pool, lock);
  }
}

// Starts worker threads until count run; once the system refuses one, no
// more are tried. Called with the mutex held.
void StartWorkers(WorkerPool& pool, int count) {
  while (pool.started < count && !pool.startFailed) {
    if (!PlatformStartThread(WorkerMain, &pool, kWorkerStackSize)) {
      pool.startFailed = true;
      break;
    }
    ++pool.started;
  }
}

// The processors, at most kMaxWorkers.
int UsableProcessors() {
  static const int processors = PlatformProcessorCount();
  return processors < kMaxWorkers ? processors : kMaxWorkers;
}

// Hands the parts to the workers, runs beside on this thread, then the parts
// that no worker has taken, and waits until every part is done.
void RunAllParts(void (*task)(void*, int), void* context, int parts, void (*beside)(void*)) {
  WorkerPool& pool = Pool();
  int workers = WorkerCount() - 1;
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (parts > 1) StartWorkers(pool, workers);
  pool.task = task;
  pool.context = context;
  pool.parts = parts > 0 ? parts : 0;
  pool.nextPart = 0;
  pool.partsDone = 0;
  pool.joining = 0;
  // Without workers, or for one part, this thread runs every part. With
  // more workers started than the count now allows, only that many join.
  if (pool.started > 0 && parts > 1 && workers > 0) {
    pool.joining = workers;
    ++pool.generation;
    pool.work.notify_all();
  }
  if (beside != nullptr) {
    lock.unlock();
    beside(context);
    lock.lock();
  }
  RunClaimedParts(pool, lock);
  pool.finished.wait(lock, [&] { return pool.partsDone >= pool.parts; });
}

}  // namespace

int WorkerCount() {
  int fixed = fixedCount.load(std::memory_order_relaxed);
  return fixed > 0 ? fixed : UsableProcessors();
}

void SetWorkerCount(int count) {
  fixedCount.store(count < 0 ? 0 : count > kMaxWorkers ? kMaxWorkers : count,
                   std::memory_order_relaxed);
}

void RunParts(void (*task)(void* context, int part), void* context, int parts) {
  RunAllParts(task, context, parts, nullptr);
}

void RunPartsBeside(void (*task)(void* context, int part), void* context, int parts,
                    void (*beside)(void* context)) {
  RunAllParts(task, context, parts, beside);
}
