#pragma once
// Inflates a part on a second thread while the caller scans what is already inflated, so that
// reading a large sheet costs little more than decompressing it.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/table/uninitialized_buffer.h"
#include "engine/xlsx/package.h"

namespace tallyport {

class BackgroundInflater {
public:
    explicit BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream);
    ~BackgroundInflater();  // stops the inflating thread and waits for it
    BackgroundInflater(const BackgroundInflater&) = delete;
    BackgroundInflater& operator=(const BackgroundInflater&) = delete;

    // Up to `capacity` bytes; 0 at the end. A failure of the inflating thread is rethrown here.
    size_t read(char* buffer, size_t capacity);

private:
    struct Slot {
        ByteBuffer bytes;
        size_t size = 0;
    };
    std::unique_ptr<XlsxPackage::PartStream> stream_;
    std::vector<Slot> slots_;
    std::deque<size_t> filled_, free_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false, stop_ = false;
    std::exception_ptr failure_;
    size_t current_ = SIZE_MAX, offset_ = 0;
    std::thread thread_;

    void run() noexcept;
};

}  // namespace tallyport
