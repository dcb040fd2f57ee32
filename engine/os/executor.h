#pragma once
// The program's one pool of threads. It is made on first use, its size taken once from the cores
// the process may run on (or TALLYPORT_THREADS, or --threads), and its threads are started only
// as work comes for them. Work given to it never waits for a thread that is not free: whatever no
// free thread takes is done by the one that asked, so work that fans out inside work cannot
// deadlock, and with one thread everything runs on the caller, in order.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tallyport {

// The most threads the pool is sized for, however many cores there are: the program shares the
// office PC with the user's other work, and more do not pay.
inline constexpr size_t MAX_EXECUTOR_THREADS = 8;

// A table of fewer rows has its steps done one after another on the caller: for it, a thread's
// start and the hand-over cost about what a step beside it would save.
inline constexpr size_t ROWS_WORTH_A_THREAD = 4096;

// Threads that work may use at once, the caller's included; 1 means everything on the caller.
size_t executor_threads();
// That number, in place of the one taken from the machine; 0 goes back to the machine's. Only
// while no work is under way (the program's start, a test between its cases).
void set_executor_threads(size_t threads);
// Ends the pool's threads and waits for them; later work starts them again. For the program's
// end, while the libraries the work used still stand: Qt frees the font cache of a thread that
// laid out text only when the thread ends before Qt's own end.
void end_executor_threads();
// The machine's number: a whole number in TALLYPORT_THREADS, else the cores the process may run
// on, at most MAX_EXECUTOR_THREADS.
size_t machine_executor_threads();

// Runs work(i) for each i in [0, count) on the caller and on the pool's free threads, and returns
// when every one is done. The error of the lowest index that failed is rethrown; the indexes
// after it may be left undone.
void parallel_for(size_t count, const std::function<void(size_t)>& work);

// Hands `job` to a pool thread of its own, for work that waits on others (a stage of a
// pipeline); false, with `job` not run, when no thread is free for it now: the caller then does
// that work itself. The job must not throw.
bool lend_thread(const std::function<void()>& job);

// Tasks run beside the caller's own work. Each waits in the pool's queue until a free thread
// takes it, or until wait() runs it on the caller: a task is never left waiting for a thread.
class TaskGroup {
public:
    // `beside` false (work too small to pay for a thread): every task runs at once on the caller.
    explicit TaskGroup(bool beside = true);
    // Waits for every task; an error no wait() rethrew is not heard of.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void run(std::function<void()> task);
    // Waits for every task run so far, and rethrows the error of the earliest that failed.
    void wait();

    struct Task;

private:
    bool beside_;
    std::vector<std::shared_ptr<Task>> tasks_;
    void join() noexcept;
};

// Work that waits rather than computes (an answer from the network, a file on a slow share), on a
// thread of its own beside the pool's, so that it holds up neither the pool nor the interface.
// The task's end sets the flag handed to the work and waits for the work to return.
class BackgroundTask {
public:
    // std::system_error when the system gives no thread; the work is not run then.
    explicit BackgroundTask(std::function<void(const std::atomic<bool>& stop)> work);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    bool finished() const { return finished_->load(); }

    // For work that cannot stop when asked (a read blocked on the file): the program's end, not
    // the caller's, waits for it.
    static void finish_at_exit(std::unique_ptr<BackgroundTask> task);

private:
    std::shared_ptr<std::atomic<bool>> stop_, finished_;
    std::thread thread_;
};

}  // namespace tallyport
