#pragma once
// The cores the process may run on (its affinity, as taskset or Task Manager's "Set affinity"
// leave it), and keeping it to fewer of them: the pool sizes itself from the one, the benchmark
// measures a small office PC with the other.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallyport {

// The cores the process may run on now; at least 1.
size_t process_cores();

// Keeps the process to the first `count` of the cores it may run on, for as long as it lives;
// the cores it had come back when it goes. The programs started meanwhile keep the fewer cores.
// On Linux the affinity is a thread's: the limit is the one of the thread that sets it, and of the
// threads and programs that thread starts meanwhile.
class CoreLimit {
public:
    explicit CoreLimit(size_t count);
    ~CoreLimit();
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

    // False when the system refused the limit (or `count` was 0): the process kept its cores.
    bool applied() const { return applied_; }

private:
    std::vector<uint64_t> former_;  // the cores before, one bit per core
    bool applied_ = false;
};

}  // namespace tallyport
