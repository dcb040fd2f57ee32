/*
 * Counts the cores this process may use and can narrow them for the lifetime of a CoreLimit. Both
 * rest on the same bit words, read from the system's affinity mask and written back to it. On
 * systems other than Windows and Linux the words are empty, so the count falls back to the
 * standard library's and a limit does nothing.
 */
#include "engine/os/process_cores.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace tallyport {

namespace {

constexpr size_t kBitsPerWord = 64;

// The cores the process may run on, one bit per core; empty when the system does not tell.
std::vector<uint64_t> allowed_cores() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return {uint64_t(process)};
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        std::vector<uint64_t> words(CPU_SETSIZE / kBitsPerWord, 0);
        // Core 70, for example, becomes bit 6 of word 1.
        for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) words[cpu / kBitsPerWord] |= uint64_t(1) << (cpu % kBitsPerWord);
        return words;
    }
#endif
    return {};
}

bool allow_cores(const std::vector<uint64_t>& words) {
#ifdef _WIN32
    // One word is enough, as allowed_cores gives no more than one on Windows.
    return !words.empty() && SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(words.front())) != 0;
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t cpu = 0; cpu < CPU_SETSIZE && cpu / kBitsPerWord < words.size(); ++cpu)
        if (words[cpu / kBitsPerWord] >> (cpu % kBitsPerWord) & 1) CPU_SET(cpu, &set);
    // The 0 means the calling thread; threads it starts afterwards inherit the set.
    return sched_setaffinity(0, sizeof set, &set) == 0;
#else
    (void)words;
    return false;
#endif
}

size_t count_of(const std::vector<uint64_t>& words) {
    size_t n = 0;
    for (uint64_t w : words)
        for (; w; w &= w - 1) ++n;
    return n;
}

}  // namespace

size_t process_cores() {
    const size_t n = count_of(allowed_cores());
    if (n > 0) return n;
    // hardware_concurrency may answer 0, and callers need at least one core.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Keeps the lowest `count` allowed cores: from 1101 with a count of 2 it keeps 0101. A count of 0
// or an unknown set leaves everything as it was, and a count above the allowed cores keeps them
// all.
CoreLimit::CoreLimit(size_t count) : former_(allowed_cores()) {
    if (count == 0 || former_.empty()) return;
    std::vector<uint64_t> fewer(former_.size(), 0);
    size_t kept = 0;
    for (size_t word = 0; word < former_.size() && kept < count; ++word)
        for (uint64_t w = former_[word]; w && kept < count; w &= w - 1, ++kept)
            fewer[word] |= w & (~w + 1);  // the lowest core left in the word
    applied_ = allow_cores(fewer);
}

// Restores the set found at construction, so nested limits must end in reverse order.
CoreLimit::~CoreLimit() {
    if (applied_) allow_cores(former_);
}

}  // namespace tallyport
