/*
 * Supplies the current local time to its callers. A request first looks, under a mutex, for an
 * installed replacement clock and otherwise converts the system clock to local calendar fields.
 * Installing a replacement takes the same mutex, so the two never overlap.
 */
#include "data/local_clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace tallyport {
namespace {

std::mutex clock_mutex;
std::function<DateTime()> test_clock;

DateTime system_local_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto since_epoch = duration_cast<microseconds>(now.time_since_epoch());
    // Cut to whole seconds before the conversion, so that a library whose to_time_t rounds cannot
    // disagree with the microseconds taken separately below.
    const std::time_t seconds = system_clock::to_time_t(system_clock::time_point(
        duration_cast<system_clock::duration>(duration_cast<std::chrono::seconds>(since_epoch))));
    const int micros = int(since_epoch.count() % 1000000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // A leap second (60) is stored as 59, and the negative remainder of a time before 1970 as 0.
    auto value =
        DateTime::from_fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, micros < 0 ? 0 : micros);
    return value.value_or(DateTime{});
}

}  // namespace

DateTime local_now() {
    {
        std::lock_guard lock(clock_mutex);
        // The replacement runs with the mutex held, so it must not call local_now or the setter
        // itself.
        if (test_clock) return test_clock();
    }
    return system_local_now();
}

void set_local_clock_for_testing(std::function<DateTime()> clock) {
    std::lock_guard lock(clock_mutex);
    test_clock = std::move(clock);
}

}  // namespace tallyport
