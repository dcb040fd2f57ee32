#pragma once
// The pool's thread counts a result must not depend on: everything on the caller, one thread
// beside it, an odd number, and more than most office PCs have.
#include <cstddef>

#include "engine/os/executor.h"

namespace tallyport::fixture {

inline constexpr size_t POOL_THREADS[] = {1, 2, 3, 8};

// The pool at `threads` for the scope, then back at the machine's.
class PoolThreads {
public:
    explicit PoolThreads(size_t threads) { set_executor_threads(threads); }
    ~PoolThreads() { set_executor_threads(0); }
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;
};

}  // namespace tallyport::fixture
