#include "engine/xlsx/background_inflater.h"

#include <algorithm>
#include <cstring>

namespace tallyport {

namespace {
constexpr size_t kSlots = 4;
constexpr size_t kSlotSize = 1 << 20;
}  // namespace

BackgroundInflater::BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream)
    : stream_(std::move(stream)), slots_(kSlots) {
    for (size_t i = 0; i < kSlots; ++i) {
        slots_[i].bytes.resize(kSlotSize);
        free_.push_back(i);
    }
    thread_ = std::thread([this] { run(); });
}

BackgroundInflater::~BackgroundInflater() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundInflater::run() noexcept {
    try {
        for (;;) {
            size_t slot;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
                if (stop_) return;
                slot = free_.front();
                free_.pop_front();
            }
            Slot& s = slots_[slot];
            s.size = 0;
            while (s.size < s.bytes.size()) {
                size_t n = stream_->read(s.bytes.data() + s.size, s.bytes.size() - s.size);
                if (n == 0) break;
                s.size += n;
            }
            bool last = s.size < s.bytes.size();
            {
                std::lock_guard lock(mutex_);
                if (s.size)
                    filled_.push_back(slot);
                else
                    free_.push_back(slot);
                if (last) done_ = true;
            }
            changed_.notify_all();
            if (last) return;
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            done_ = true;
        }
        changed_.notify_all();
    }
}

size_t BackgroundInflater::read(char* buffer, size_t capacity) {
    if (current_ != SIZE_MAX && offset_ == slots_[current_].size) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(current_);
        }
        changed_.notify_all();
        current_ = SIZE_MAX;
    }
    if (current_ == SIZE_MAX) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !filled_.empty() || done_; });
        if (filled_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return 0;
        }
        current_ = filled_.front();
        filled_.pop_front();
        offset_ = 0;
    }
    const Slot& s = slots_[current_];
    size_t n = std::min(capacity, s.size - offset_);
    std::memcpy(buffer, s.bytes.data() + offset_, n);
    offset_ += n;
    return n;
}

}  // namespace tallyport
