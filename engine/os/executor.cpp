#include "engine/os/executor.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/os/process_cores.h"

namespace tallyport {

namespace {

// More than this is a typing slip, not a machine.
constexpr size_t kMostThreadsAsked = 64;

size_t threads_asked_in_environment() {
    const char* text = std::getenv("TALLYPORT_THREADS");
    if (!text) return 0;
    const std::string_view s(text);
    size_t n = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error != std::errc() || end != s.data() + s.size() || n == 0) return 0;
    return std::min(n, kMostThreadsAsked);
}

class Pool {
public:
    ~Pool() { stop_all(); }

    static Pool& instance() {
        static Pool pool;
        return pool;
    }

    size_t threads() {
        const std::lock_guard lock(mutex_);
        return threads_locked();
    }

    void set_threads(size_t threads) {
        stop_all();
        const std::lock_guard lock(mutex_);
        asked_ = std::min(threads, kMostThreadsAsked);
        machine_ = 0;  // taken again: the environment may have changed
        stopping_ = false;
    }

    void end_threads() {
        stop_all();
        const std::lock_guard lock(mutex_);
        stopping_ = false;
    }

    // Queues up to `most` copies of `job`, as many as there are threads free to take them now,
    // starting threads as needed; how many were queued. They go before the jobs queued for any
    // thread: a free thread takes them next.
    size_t offer(size_t most, const std::function<void()>& job) {
        const std::lock_guard lock(mutex_);
        size_t queued = 0;
        for (; queued < most; ++queued) {
            if (queue_.size() < waiting_) {
                queue_.push_front(job);
                ready_.notify_one();
            } else if (workers_.size() + 1 < threads_locked()) {
                try {
                    queue_.push_front(job);
                    workers_.emplace_back([this] { work(); });
                } catch (...) {
                    // A thread the system will not give is work the caller does itself.
                    queue_.pop_front();
                    break;
                }
            } else {
                break;
            }
        }
        return queued;
    }

    // Queued whether or not a thread is free now: whoever waits for it runs it if none came.
    void queue(std::function<void()> job) {
        if (offer(1, job) == 1) return;
        queue_behind(std::move(job));
    }

    // Queued after the jobs already waiting, for a thread that becomes free later; not queued
    // when the pool has no thread, which would never come.
    void queue_behind(std::function<void()> job) {
        const std::lock_guard lock(mutex_);
        if (workers_.empty()) return;
        queue_.push_back(std::move(job));
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    size_t waiting_ = 0;  // workers waiting for a job
    size_t asked_ = 0;    // the threads set, 0 for the machine's
    size_t machine_ = 0;  // the machine's, once taken
    bool stopping_ = false;

    size_t threads_locked() {
        if (asked_) return asked_;
        if (!machine_) machine_ = machine_executor_threads();
        return machine_;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (queue_.empty() && !stopping_) {
                ++waiting_;
                ready_.wait(lock);
                --waiting_;
            }
            if (queue_.empty()) return;
            std::function<void()> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job();  // never throws: every job catches its own errors
            job = nullptr;
            lock.lock();
        }
    }

    void stop_all() {
        std::vector<std::thread> workers;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            workers.swap(workers_);
        }
        ready_.notify_all();
        for (std::thread& worker : workers) worker.join();
    }
};

struct ForState {
    ForState(size_t n, const std::function<void(size_t)>& w) : count(n), work(w) {}
    const size_t count;
    const std::function<void(size_t)>& work;  // called only while the caller waits
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed_at{SIZE_MAX};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;
    std::exception_ptr failure;

    void take_indexes() noexcept {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            std::exception_ptr fault;
            if (i < failed_at.load()) {
                try {
                    work(i);
                } catch (...) {
                    fault = std::current_exception();
                }
            }
            const std::lock_guard lock(mutex);
            if (fault && i < failed_at.load()) {
                failed_at = i;
                failure = fault;
            }
            if (++done == count) finished.notify_all();
        }
    }
};

// The tasks handed on to the program's end, joined when it comes.
class TasksAtExit {
public:
    static TasksAtExit& instance() {
        static TasksAtExit tasks;
        return tasks;
    }
    void keep(std::unique_ptr<BackgroundTask> task) {
        const std::lock_guard lock(mutex_);
        std::erase_if(tasks_, [](const std::unique_ptr<BackgroundTask>& t) { return t->finished(); });
        tasks_.push_back(std::move(task));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<BackgroundTask>> tasks_;
};

}  // namespace

BackgroundTask::BackgroundTask(std::function<void(const std::atomic<bool>& stop)> work)
    : stop_(std::make_shared<std::atomic<bool>>(false)),
      finished_(std::make_shared<std::atomic<bool>>(false)) {
    thread_ = std::thread([work = std::move(work), stop = stop_, finished = finished_] {
        try {
            work(*stop);
        } catch (...) {
            // The work reports its own failures; one that escapes ends only the task.
        }
        finished->store(true);
    });
}

BackgroundTask::~BackgroundTask() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
}

void BackgroundTask::finish_at_exit(std::unique_ptr<BackgroundTask> task) {
    if (task && !task->finished()) TasksAtExit::instance().keep(std::move(task));
}

size_t machine_executor_threads() {
    if (const size_t asked = threads_asked_in_environment()) return asked;
    return std::clamp<size_t>(process_cores(), 1, MAX_EXECUTOR_THREADS);
}

size_t executor_threads() { return Pool::instance().threads(); }

void set_executor_threads(size_t threads) { Pool::instance().set_threads(threads); }

void end_executor_threads() { Pool::instance().end_threads(); }

void parallel_for(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    if (count == 1 || executor_threads() == 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    const auto state = std::make_shared<ForState>(count, work);
    // A helper that starts after every index is taken finds none left; the state outlives it.
    const std::function<void()> helper = [state] { state->take_indexes(); };
    Pool& pool = Pool::instance();
    const size_t helpers = std::min(count, pool.threads()) - 1;
    // Threads busy now join when they are free, so that a long loop started while they were busy
    // is not left to the caller alone.
    for (size_t offered = pool.offer(helpers, helper); offered < helpers; ++offered)
        pool.queue_behind(helper);
    state->take_indexes();
    std::unique_lock lock(state->mutex);
    state->finished.wait(lock, [&] { return state->done == count; });
    // Taken out: a helper may hold the state a while longer, and the error must not go with it.
    if (std::exception_ptr failure = std::exchange(state->failure, nullptr)) std::rethrow_exception(failure);
}

bool lend_thread(const std::function<void()>& job) { return Pool::instance().offer(1, job) == 1; }

struct TaskGroup::Task {
    enum State : uint8_t { Queued, Running, Done };
    explicit Task(std::function<void()> f) : body(std::move(f)) {}
    std::function<void()> body;
    std::atomic<uint8_t> state{Queued};
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable done;

    // Runs the task unless another thread has taken it.
    void run_unless_taken() noexcept {
        uint8_t queued = Queued;
        if (!state.compare_exchange_strong(queued, Running)) return;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        body = nullptr;  // what it holds goes with its run
        const std::lock_guard lock(mutex);
        state = Done;
        done.notify_all();
    }

    void await() noexcept {
        run_unless_taken();
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return state == Done; });
    }
};

TaskGroup::TaskGroup(bool beside) : beside_(beside && executor_threads() > 1) {}

TaskGroup::~TaskGroup() { join(); }

void TaskGroup::run(std::function<void()> task) {
    auto held = std::make_shared<Task>(std::move(task));
    tasks_.push_back(held);
    if (!beside_) return held->run_unless_taken();
    Pool::instance().queue([held] { held->run_unless_taken(); });
}

void TaskGroup::join() noexcept {
    for (const std::shared_ptr<Task>& task : tasks_) task->await();
}

void TaskGroup::wait() {
    join();
    std::vector<std::shared_ptr<Task>> tasks;
    tasks.swap(tasks_);
    // Taken out: a pool thread may hold a task a while longer, and the error must not go with it.
    for (const std::shared_ptr<Task>& task : tasks)
        if (std::exception_ptr failure = std::exchange(task->failure, nullptr))
            std::rethrow_exception(failure);
}

}  // namespace tallyport
