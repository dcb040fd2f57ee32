/*
 * Keeps a worker thread asking the kernel for a buffer's pages ahead of the writer. filled() notes
 * how far the buffer is filled, starts the thread when first needed and wakes it; run() works
 * forward in steps until it is 8 MiB ahead, and the destructor stops and joins it. The positions
 * and flags are shared under mutex_.
 */
#include "engine/os/ahead_prefaulter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tallyport {

namespace {

constexpr size_t kAhead = size_t(8) << 20;
constexpr size_t kSmallBuffer = size_t(8) << 20;  // its faults cost less than a thread
constexpr size_t kStep = size_t(2) << 20;
constexpr uintptr_t kPage = 4096;

}  // namespace

AheadPrefaulter::~AheadPrefaulter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AheadPrefaulter::filled(const void* begin, size_t filled, size_t capacity) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    {
        std::lock_guard lock(mutex_);
        if (failed_ || capacity < kSmallBuffer) return;
        if (begin != begin_ || capacity != capacity_) {
            begin_ = static_cast<const char*>(begin);
            capacity_ = capacity;
            faulted_ = filled;
        }
        filled_ = filled;
        // The worker goes 8 MiB ahead but is woken only when less than 4 MiB of that is left,
        // which spares a wake-up per call.
        if (faulted_ >= std::min(capacity_, filled_ + kAhead / 2)) return;  // far enough ahead still
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            std::lock_guard lock(mutex_);
            failed_ = true;  // only a hint
            return;
        }
    }
    changed_.notify_one();
#else
    (void)begin;
    (void)filled;
    (void)capacity;
#endif
}

void AheadPrefaulter::run() noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || faulted_ < std::min(capacity_, filled_ + kAhead); });
        if (stop_) return;
        const char* const begin = begin_;
        const size_t from = faulted_, to = std::min({capacity_, filled_ + kAhead, faulted_ + kStep});
        // Claimed before the lock is released: set afterwards, it could overwrite the position
        // that filled() has meanwhile set for another buffer.
        faulted_ = to;
        lock.unlock();
        const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + from + kPage - 1) & ~(kPage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + to) & ~(kPage - 1);
        int result = 0;
        // Populating leaves the contents as they are, so the writer may fill the same pages
        // meanwhile.
        if (end > first) result = ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
        lock.lock();
        if (result != 0 && errno == EINVAL) failed_ = true;  // a kernel without the request
        if (failed_) return;
    }
#endif
}

}  // namespace tallyport
