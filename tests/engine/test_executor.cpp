// The program's one pool: every index and task is run once, errors come back by order, nothing
// deadlocks when work fans out inside work, and one thread means everything on the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/executor.h"
#include "engine/os/process_cores.h"
#include "support/environment.h"

namespace tallyport {
namespace {

class Executor : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { set_executor_threads(GetParam()); }
    void TearDown() override { set_executor_threads(0); }
};

// A gate one thread opens and others wait at; the wait has a bound only so that a broken pool
// fails the test instead of hanging it.
class Gate {
public:
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST_P(Executor, ParallelForRunsEveryIndexOnce) {
    for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(1000)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        parallel_for(count, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

TEST_P(Executor, ParallelForRethrowsTheLowestFailingIndex) {
    // The later index fails first in time where there are threads for both.
    Gate later_failed;
    const bool beside = GetParam() > 1;
    try {
        parallel_for(64, [&](size_t i) {
            if (i == 5) {
                if (beside) {
                    EXPECT_TRUE(later_failed.wait());
                }
                throw std::runtime_error("five");
            }
            if (i == 50) {
                later_failed.open();
                throw std::runtime_error("fifty");
            }
        });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "five");
    }
}

TEST_P(Executor, WorkThatFansOutInsideWorkFinishes) {
    std::atomic<size_t> sum{0};
    parallel_for(16, [&](size_t i) {
        parallel_for(16, [&](size_t j) { sum += i * 16 + j; });
        TaskGroup group;
        for (size_t k = 0; k < 4; ++k) group.run([&] { parallel_for(4, [&](size_t) { ++sum; }); });
        group.wait();
    });
    EXPECT_EQ(sum.load(), 255u * 256 / 2 + 16 * 16);
}

TEST_P(Executor, TaskGroupRethrowsTheEarliestTaskError) {
    Gate second_failed;
    const bool beside = GetParam() > 2;  // a thread for each of the two first tasks
    TaskGroup group;
    // The first task's error comes after the second's, where each has a thread.
    group.run([&] {
        if (beside) second_failed.wait();
        throw std::runtime_error("first");
    });
    group.run([&] {
        second_failed.open();
        throw std::runtime_error("second");
    });
    std::atomic<bool> third_ran{false};
    group.run([&] { third_ran = true; });
    try {
        group.wait();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "first");
    }
    EXPECT_TRUE(third_ran.load());
}

TEST_P(Executor, TaskGroupEndsOnlyWhenItsTasksHave) {
    std::vector<int> results(8, 0);
    {
        TaskGroup group;
        for (size_t i = 0; i < results.size(); ++i)
            group.run([&results, i] {
                std::this_thread::yield();
                results[i] = int(i) + 1;
            });
        // No wait(): the group's end waits, and a failure would not escape it.
        group.run([] { throw std::runtime_error("unheard"); });
    }
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], int(i) + 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, Executor, ::testing::Values(1, 2, 3, 8));

TEST(ExecutorThreads, OneThreadRunsEverythingOnTheCaller) {
    set_executor_threads(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> seen(100);
    parallel_for(seen.size(), [&](size_t i) { seen[i] = std::this_thread::get_id(); });
    TaskGroup group;
    std::thread::id task_thread;
    group.run([&] { task_thread = std::this_thread::get_id(); });
    group.wait();
    for (const std::thread::id& id : seen) EXPECT_EQ(id, caller);
    EXPECT_EQ(task_thread, caller);
    EXPECT_FALSE(lend_thread([] {}));
    set_executor_threads(0);
}

TEST(ExecutorThreads, ALentThreadIsOnlyAFreeOne) {
    set_executor_threads(3);  // two threads beside the caller
    Gate release;
    std::atomic<int> running{0};
    const auto stage = [&] {
        ++running;
        release.wait();
        --running;
    };
    EXPECT_TRUE(lend_thread(stage));
    EXPECT_TRUE(lend_thread(stage));
    EXPECT_FALSE(lend_thread(stage));  // none is left: the caller would do the work itself
    // Meanwhile other work still finishes, on the caller.
    std::atomic<int> done{0};
    parallel_for(10, [&](size_t) { ++done; });
    EXPECT_EQ(done.load(), 10);
    release.open();
    set_executor_threads(0);  // waits for the stages
    EXPECT_EQ(running.load(), 0);
}

TEST(ExecutorThreads, AThreadBusyWhenALoopStartsJoinsItOnceFree) {
    set_executor_threads(2);  // one thread beside the caller
    Gate loop_started, second_index_done;
    TaskGroup busy;
    busy.run([&] { loop_started.wait(); });
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id second_index_thread;
    parallel_for(2, [&](size_t i) {
        if (i == 0) {
            // The busy thread is freed now; the loop's other index must not wait for the caller.
            loop_started.open();
            EXPECT_TRUE(second_index_done.wait());
        } else {
            second_index_thread = std::this_thread::get_id();
            second_index_done.open();
        }
    });
    busy.wait();
    EXPECT_NE(second_index_thread, caller);
    set_executor_threads(0);
}

// What a thread keeps for itself (as Qt keeps a font cache) is let go when the pool's threads
// are ended, and the pool, the same size, starts threads again for later work.
std::atomic<int> threads_ended{0};
struct EndOfThread {
    bool worked = false;
    ~EndOfThread() {
        if (worked) ++threads_ended;
    }
};
thread_local EndOfThread end_of_thread;

TEST(ExecutorThreads, EndingTheThreadsLetsThemGoAndLaterWorkStartsThemAgain) {
    set_executor_threads(2);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Gate done;
        ASSERT_TRUE(lend_thread([&] {
            end_of_thread.worked = true;
            done.open();
        }));
        ASSERT_TRUE(done.wait());
        end_executor_threads();
        EXPECT_EQ(threads_ended.load(), round);
        EXPECT_EQ(executor_threads(), 2u);
    }
    set_executor_threads(0);
}

TEST(ExecutorThreads, TheEnvironmentSetsTheNumber) {
    const struct {
        const char* value;
        size_t threads;  // 0: the machine's
    } cases[] = {{"1", 1}, {"3", 3}, {"12", 12}, {"0", 0}, {"two", 0}, {"3x", 0}, {"", 0}};
    fixture::unset_env("TALLYPORT_THREADS");
    set_executor_threads(0);
    const size_t machine = executor_threads();
    EXPECT_GE(machine, 1u);
    EXPECT_LE(machine, MAX_EXECUTOR_THREADS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        fixture::set_env("TALLYPORT_THREADS", c.value);
        set_executor_threads(0);
        EXPECT_EQ(executor_threads(), c.threads ? c.threads : machine);
    }
    fixture::unset_env("TALLYPORT_THREADS");
    set_executor_threads(0);
}

// A background task's end asks its work to stop and waits for it, whatever the pool's size.
TEST(BackgroundTasks, TheTasksEndStopsItsWorkAndWaitsForIt) {
    set_executor_threads(1);
    std::atomic<bool> started{false}, saw_stop{false};
    Gate running;
    {
        BackgroundTask task([&](const std::atomic<bool>& stop) {
            started = true;
            running.open();
            while (!stop.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // late, yet waited for
            saw_stop = true;
        });
        ASSERT_TRUE(running.wait());
        EXPECT_FALSE(task.finished());
    }
    EXPECT_TRUE(started.load());
    EXPECT_TRUE(saw_stop.load());
    set_executor_threads(0);
}

// Keeping the process to fewer cores (taskset, Task Manager's affinity) keeps the pool to them;
// the cores come back when the limit goes.
TEST(ExecutorThreads, TheNumberFollowsTheCoresTheProcessMayUse) {
    fixture::unset_env("TALLYPORT_THREADS");
    const size_t all = process_cores();
    for (const size_t cores : {size_t(1), size_t(2)}) {
        if (cores > all) continue;
        SCOPED_TRACE(cores);
        {
            const CoreLimit limit(cores);
            ASSERT_TRUE(limit.applied());
            EXPECT_EQ(process_cores(), cores);
            set_executor_threads(0);
            EXPECT_EQ(executor_threads(), cores);
        }
        EXPECT_EQ(process_cores(), all);
        set_executor_threads(0);
        EXPECT_EQ(executor_threads(), std::min(all, MAX_EXECUTOR_THREADS));
    }
}

}  // namespace
}  // namespace tallyport
