#pragma once
// Faults in the pages of a large buffer that is being filled from its start, on a thread of its
// own and a little ahead of the filling, so that the filling thread does not wait while the kernel
// zeroes fresh memory. Only a hint: where the system has no such request, nothing happens.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tallyport {

class AheadPrefaulter {
public:
    AheadPrefaulter() = default;
    ~AheadPrefaulter();  // stops the thread and waits for it
    AheadPrefaulter(const AheadPrefaulter&) = delete;
    AheadPrefaulter& operator=(const AheadPrefaulter&) = delete;

    // The buffer of `capacity` bytes at `begin` is filled up to `filled`: its pages up to 8 MiB
    // further are faulted in. A buffer given up may still be touched by a request under
    // way, which only faults in pages; it must not be needed unfaulted.
    void filled(const void* begin, size_t filled, size_t capacity);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* begin_ = nullptr;
    size_t filled_ = 0, capacity_ = 0, faulted_ = 0;
    bool stop_ = false, failed_ = false;
    std::thread thread_;

    void run() noexcept;
};

}  // namespace tallyport
