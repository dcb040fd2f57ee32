#include "engine/xlsx/background_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tallyport {

namespace {
constexpr size_t kSlots = 6;
constexpr size_t kSlotSize = 1 << 20;
}  // namespace

BackgroundInflater::BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream)
    : stream_(std::move(stream)), slots_(kSlots) {
    stream_->leave_checksum_to_caller();
    for (size_t i = 0; i < kSlots; ++i) {
        slots_[i].bytes.resize(kSlotSize);
        free_.push_back(i);
    }
    inflating_ = std::thread([this] { inflate(); });
    checking_ = std::thread([this] { check(); });
}

BackgroundInflater::~BackgroundInflater() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    inflating_.join();
    checking_.join();
}

void BackgroundInflater::inflate() noexcept {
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
            s.last = s.size < s.bytes.size();
            {
                std::lock_guard lock(mutex_);
                if (s.size)
                    inflated_.push_back(slot);
                else
                    free_.push_back(slot);
                if (s.last) inflated_all_ = true;
            }
            changed_.notify_all();
            if (s.last) return;
        }
    } catch (...) {
        // The bytes of the slot being filled are dropped: the reader gets the failure instead.
        {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            inflated_all_ = true;
        }
        changed_.notify_all();
    }
}

// Off the inflating thread, the checksum costs the reading nothing but the last slot's share: that
// slot is handed on only once the whole part has been found sound.
void BackgroundInflater::check() noexcept {
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        size_t slot = SIZE_MAX;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !inflated_.empty() || inflated_all_; });
            if (stop_) return;
            if (!inflated_.empty()) {
                slot = inflated_.front();
                inflated_.pop_front();
            }
        }
        if (slot != SIZE_MAX) {
            Slot& s = slots_[slot];
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(s.bytes.data()), s.size);
            if (!s.last) {
                {
                    std::lock_guard lock(mutex_);
                    filled_.push_back(slot);
                }
                changed_.notify_all();
                continue;
            }
        }
        // The end of the part: the inflating thread has finished.
        std::exception_ptr fault;
        {
            std::lock_guard lock(mutex_);
            fault = failure_;
        }
        if (!fault) {
            try {
                stream_->verify_checksum(uint32_t(crc));
            } catch (...) {
                fault = std::current_exception();
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (fault) {
                failure_ = fault;
                if (slot != SIZE_MAX) free_.push_back(slot);
            } else if (slot != SIZE_MAX) {
                filled_.push_back(slot);
            }
            done_ = true;
        }
        changed_.notify_all();
        return;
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
