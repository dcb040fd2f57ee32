#pragma once
// Inflates a part on a second thread and checksums it on a third while the caller scans what is
// already inflated, so that reading a large sheet costs little more than decompressing it.
#include <condition_variable>
#include <cstdint>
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
    ~BackgroundInflater();  // stops both threads and waits for them
    BackgroundInflater(const BackgroundInflater&) = delete;
    BackgroundInflater& operator=(const BackgroundInflater&) = delete;

    // Up to `capacity` bytes; 0 at the end. A failure of the inflating thread, or a checksum that
    // does not match, is rethrown here in place of the part's last bytes.
    size_t read(char* buffer, size_t capacity);

private:
    struct Slot {
        ByteBuffer bytes;
        size_t size = 0;
        bool last = false;  // the part ends in it
    };
    std::unique_ptr<XlsxPackage::PartStream> stream_;
    std::vector<Slot> slots_;
    // A slot goes from free_ to inflated_ (by the inflating thread), to filled_ (checksummed),
    // and back to free_ once read.
    std::deque<size_t> free_, inflated_, filled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inflated_all_ = false;  // the inflating thread is done, at the end or by a failure
    bool done_ = false;          // every slot there will be is in filled_, or failure_ is set
    bool stop_ = false;
    std::exception_ptr failure_;
    size_t current_ = SIZE_MAX, offset_ = 0;
    std::thread inflating_, checking_;

    void inflate() noexcept;
    void check() noexcept;
};

}  // namespace tallyport
