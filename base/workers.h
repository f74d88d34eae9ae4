// The pool of worker threads that share a piece of work: the parts of a
// task run side by side on the calling thread and on worker threads, which
// are started once and wait for more work until the program ends. It is
// written once for every system, above the platform's threads
// (PlatformStartThread) and its count of processors.
#ifndef JIKAEN_BASE_WORKERS_H_
#define JIKAEN_BASE_WORKERS_H_

#include <cstddef>

// The stack of a worker thread, whatever the process's stack limit: a task
// keeps its locals small and holds any large area elsewhere.
constexpr size_t kWorkerStackSize = 256 * 1024;

// Runs task(context, part) for every part from 0 to parts - 1 and returns
// when all are done; the parts run side by side, on the calling thread and
// on worker threads started at the first call that has more than one part
// (fewer, or none, when the system starts fewer), else one after another on
// the calling thread. At most WorkerCount() threads run parts of one call.
// A task touches nothing that another part, or the calling thread
// meanwhile, touches. A thread that waits for work or for the parts of
// others sleeps. Not to be called from within a task, nor from two threads
// at once.
void RunParts(void (*task)(void* context, int part), void* context, int parts);

// RunParts with other work for the calling thread: once the parts are handed
// to the workers, beside(context) runs on the calling thread, which then
// joins the workers on the parts left. The parts touch nothing that beside
// touches.
void RunPartsBeside(void (*task)(void* context, int part), void* context, int parts,
                    void (*beside)(void* context));

// The most parts that RunParts runs side by side: the processors the
// program may run on, the calling one included, at most 8, unless
// SetWorkerCount has fixed it. At least 1.
int WorkerCount();

// Fixes WorkerCount at count (1 to 8; more counts as 8) from now on, whatever
// the processors; 0 (or less) goes back to counting them. For tests that
// compare the work of one thread with that of many, on any machine.
void SetWorkerCount(int count);

#endif  // JIKAEN_BASE_WORKERS_H_
