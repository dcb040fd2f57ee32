#include "engine/xlsx/background_inflater.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/os/executor.h"
#include "engine/xlsx/part_checksum.h"

namespace tallyport {

namespace {
constexpr size_t kSlots = 12;
constexpr size_t kSlotSize = 256 * 1024;
constexpr size_t kMaxWorkedAhead = 4;
// Up to this size the reader inflates the part itself: at a sheet of 1,000 rows (700 KB, or
// 1.1 MB with a text of its own in every row) the threads cost more time than they saved.
constexpr uint64_t kInlineBytes = (3 << 20) / 2;
}  // namespace

BackgroundInflater::BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream, PieceCut cut)
    : stream_(std::move(stream)),
      cut_(cut),
      small_(stream_->stated_size() <= kSlotSize),
      slots_(small_ ? 1 : kSlots) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].bytes.resize(kSlotSize);
        free_.push_back(i);
    }
    if (cut_ && !small_) carry_.resize(kSlotSize);
    if (small_ || stream_->stated_size() <= kInlineBytes) return;
    // The inflating waits until it is known whether a thread checks its bytes: only then may the
    // stream be told to leave the checksum to it.
    inflating_lent_ = lend_job([this] { inflate(); }, false);
    if (inflating_lent_) checking_lent_ = lend_job([this] { check(); }, false);
    if (checking_lent_) stream_->leave_checksum_to_caller();
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
    }
    free_changed_.notify_all();
}

BackgroundInflater::~BackgroundInflater() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    for (std::condition_variable* cv : {&free_changed_, &inflated_changed_, &work_changed_, &ready_changed_})
        cv->notify_all();
    ended_.wait(lock, [this] { return jobs_ == 0; });
}

bool BackgroundInflater::lend_job(const std::function<void()>& job, bool worker) noexcept {
    {
        const std::lock_guard lock(mutex_);
        ++jobs_;
        if (worker) ++workers_;
    }
    bool lent = false;
    try {
        lent = lend_thread(job);
    } catch (...) {
        // No memory for the job: the reader does that work itself.
    }
    if (!lent) job_ended(worker);
    return lent;
}

// The last thing a job does with the inflater: the notice goes under the lock, for the inflater
// may go as soon as the lock is free.
void BackgroundInflater::job_ended(bool worker) noexcept {
    const std::lock_guard lock(mutex_);
    --jobs_;
    if (worker) --workers_;
    ended_.notify_all();
}

void BackgroundInflater::inflate() noexcept {
    for (;;) {
        size_t slot = 0;
        {
            std::unique_lock lock(mutex_);
            // Ahead of the reader, with every slot full: the inflating thread works on a piece
            // meanwhile, as a piece worker would.
            free_changed_.wait(lock,
                               [this] { return stop_ || (started_ && (!free_.empty() || work_ready())); });
            if (stop_) break;
            if (free_.empty()) {
                work_piece(lock);
                continue;
            }
            slot = free_.front();
            free_.pop_front();
        }
        if (!inflate_slot(slot)) break;
    }
    job_ended(false);
}

bool BackgroundInflater::work_ready() const {
    return work_ && !work_stopped_ && !to_work_.empty() && worked_ahead_ < kMaxWorkedAhead;
}

BackgroundInflater::WorkDone BackgroundInflater::work_on(const Slot& s) const noexcept {
    WorkDone done;
    try {
        done.result = work_->work(std::string_view(s.bytes.data(), s.size));
    } catch (...) {
        done.failure = std::current_exception();
    }
    return done;
}

void BackgroundInflater::work_piece(std::unique_lock<std::mutex>& lock) noexcept {
    const size_t slot = to_work_.front();
    to_work_.pop_front();
    Slot& s = slots_[slot];
    s.work = Work::Running;
    ++working_;
    lock.unlock();
    WorkDone done = work_on(s);
    lock.lock();
    s.result = std::move(done.result);
    s.failure = done.failure;
    s.work = Work::Done;
    s.ahead = true;
    ++worked_ahead_;
    --working_;
    ready_changed_.notify_all();
    ended_.notify_all();
}

bool BackgroundInflater::inflate_slot(size_t slot) noexcept {
    Slot& s = slots_[slot];
    try {
        s.at_cut = carried_ > 0;
        if (carried_) std::memcpy(s.bytes.data(), carry_.data(), carried_);
        s.size = carried_;
        carried_ = 0;
        while (s.size < s.bytes.size()) {
            size_t n = stream_->read(s.bytes.data() + s.size, s.bytes.size() - s.size);
            if (n == 0) break;
            s.size += n;
        }
        s.last = s.size < s.bytes.size();
        if (!s.last && cut_ && !small_) {
            const size_t at = cut_(std::string_view(s.bytes.data(), s.size));
            if (at > 0 && at < s.size) {
                carried_ = s.size - at;
                std::memcpy(carry_.data(), s.bytes.data() + at, carried_);
                s.size = at;
            }
        }
    } catch (...) {
        // The bytes of the slot being filled are dropped: the reader gets the failure instead.
        {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            free_.push_back(slot);
            inflated_all_ = true;
            if (!checking_lent_) done_ = true;
        }
        (checking_lent_ ? inflated_changed_ : ready_changed_).notify_all();
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        if (s.size) {
            (checking_lent_ ? inflated_ : filled_).push_back(slot);
            if (s.at_cut && work_ && !work_stopped_) queue_work(slot);
        } else {
            free_.push_back(slot);
        }
        if (s.last) {
            inflated_all_ = true;
            if (!checking_lent_) done_ = true;  // checksummed by the stream already
        }
    }
    (checking_lent_ ? inflated_changed_ : ready_changed_).notify_all();
    if (s.at_cut) work_changed_.notify_one();
    return !s.last;
}

// Off the inflating thread, the checksum costs the reading nothing but the last slot's share: that
// slot is handed on only once the whole part has been found sound.
void BackgroundInflater::check() noexcept {
    check_slots();
    job_ended(false);
}

void BackgroundInflater::check_slots() noexcept {
    uint32_t crc = 0;
    for (;;) {
        size_t slot = SIZE_MAX;
        {
            std::unique_lock lock(mutex_);
            inflated_changed_.wait(lock, [this] { return stop_ || !inflated_.empty() || inflated_all_; });
            if (stop_) return;
            if (!inflated_.empty()) {
                slot = inflated_.front();
                inflated_.pop_front();
            }
        }
        if (slot != SIZE_MAX) {
            Slot& s = slots_[slot];
            crc = extend_part_checksum(crc, s.bytes.data(), s.size);
            if (!s.last) {
                {
                    std::lock_guard lock(mutex_);
                    filled_.push_back(slot);
                }
                ready_changed_.notify_all();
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
                stream_->verify_checksum(crc);
            } catch (...) {
                fault = std::current_exception();
            }
        }
        {
            std::unique_lock lock(mutex_);
            if (fault) {
                failure_ = fault;
                if (slot != SIZE_MAX) release(lock, slot);
            } else if (slot != SIZE_MAX) {
                filled_.push_back(slot);
            }
            done_ = true;
        }
        ready_changed_.notify_all();
        return;
    }
}

void BackgroundInflater::start_work(const PieceWork& work, size_t workers) {
    // Without an inflating thread there is no piece ahead of the reader to work on.
    if (small_ || !inflating_lent_ || workers == 0) return;
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        for (const std::deque<size_t>* waiting : {&inflated_, &filled_})
            for (size_t slot : *waiting)
                if (slots_[slot].at_cut) queue_work(slot);
    }
    work_changed_.notify_all();
    // Without a worker of its own, the inflating thread works on pieces when it is ahead.
    size_t lent = 0;
    while (lent < workers && lend_job([this] { do_work(); }, true)) ++lent;
    if (lent == 0) free_changed_.notify_one();
}

void BackgroundInflater::stop_work() noexcept {
    std::unique_lock lock(mutex_);
    work_stopped_ = true;
    for (size_t slot : to_work_) slots_[slot].work = Work::None;
    to_work_.clear();
    work_changed_.notify_all();
    ended_.wait(lock, [this] { return workers_ == 0 && working_ == 0; });
}

void BackgroundInflater::queue_work(size_t slot) {
    slots_[slot].work = Work::Queued;
    to_work_.push_back(slot);
}

void BackgroundInflater::do_work() noexcept {
    work_pieces();
    job_ended(true);
}

void BackgroundInflater::work_pieces() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Work done far ahead of the reader would only hold memory.
        work_changed_.wait(lock, [this] { return stop_ || work_stopped_ || work_ready(); });
        if (stop_ || work_stopped_) return;
        work_piece(lock);
    }
}

// A slot being worked on is freed once the work is done: its bytes are read until then.
void BackgroundInflater::release(std::unique_lock<std::mutex>& lock, size_t slot) {
    Slot& s = slots_[slot];
    if (s.work == Work::Queued) to_work_.erase(std::find(to_work_.begin(), to_work_.end(), slot));
    ready_changed_.wait(lock, [&s] { return s.work != Work::Running; });
    s.work = Work::None;
    s.failure = nullptr;
    take_ahead(s);
    std::unique_ptr<PieceResult> result = std::move(s.result);
    free_.push_back(slot);
    lock.unlock();
    free_changed_.notify_one();
    result.reset();
    lock.lock();
}

void BackgroundInflater::take_ahead(Slot& s) {
    if (!s.ahead) return;
    s.ahead = false;
    --worked_ahead_;
    work_changed_.notify_one();
    free_changed_.notify_one();
}

bool BackgroundInflater::next_piece() {
    std::unique_lock lock(mutex_);
    if (current_ != SIZE_MAX) release(lock, current_);
    current_ = SIZE_MAX;
    while (filled_.empty() && !done_) {
        if (inflating_lent_) {
            ready_changed_.wait(lock);
            continue;
        }
        // No thread inflates: the reader does, a slot at a time. Every slot is free but the
        // one it reads, and that one is released.
        const size_t slot = free_.front();
        free_.pop_front();
        lock.unlock();
        inflate_slot(slot);
        lock.lock();
    }
    if (filled_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }
    current_ = filled_.front();
    filled_.pop_front();
    offset_ = 0;
    return true;
}

size_t BackgroundInflater::read(char* buffer, size_t capacity) {
    if (at_piece_end() && !next_piece()) return 0;
    const Slot& s = slots_[current_];
    size_t n = std::min(capacity, s.size - offset_);
    std::memcpy(buffer, s.bytes.data() + offset_, n);
    offset_ += n;
    return n;
}

std::unique_ptr<PieceResult> BackgroundInflater::take_next_work() {
    if (!next_piece()) return nullptr;
    Slot& s = slots_[current_];
    std::unique_lock lock(mutex_);
    if (s.work == Work::None) return nullptr;
    if (s.work == Work::Queued) {
        // Rather than wait for a worker, the reader does the work itself.
        to_work_.erase(std::find(to_work_.begin(), to_work_.end(), current_));
        s.work = Work::Running;
        lock.unlock();
        WorkDone done = work_on(s);
        lock.lock();
        s.work = Work::Done;
        s.result = std::move(done.result);
        s.failure = done.failure;
    }
    ready_changed_.wait(lock, [&s] { return s.work == Work::Done; });
    take_ahead(s);
    if (s.failure) std::rethrow_exception(std::exchange(s.failure, nullptr));
    return std::move(s.result);
}

}  // namespace tallyport
