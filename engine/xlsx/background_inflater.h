#pragma once
// Inflates a part on a second thread and checksums it on a third while the caller scans what is
// already inflated, so that reading a large sheet costs little more than decompressing it. The
// inflated bytes come in pieces; a caller may have pieces cut where its own work on them can begin
// and that work done on a few more threads, each piece as soon as it is inflated. The threads are
// the pool's, where it has them free: what none does, the caller does itself, in the same order.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/table/uninitialized_buffer.h"
#include "engine/xlsx/package.h"

namespace tallyport {

// What work on a piece gives; the caller knows its kind.
class PieceResult {
public:
    virtual ~PieceResult() = default;
};

class PieceWork {
public:
    virtual ~PieceWork() = default;
    // Runs on several threads at once, each on a piece of its own; null when nothing comes of it.
    // An error is the reading's: it is rethrown where the reader takes the piece.
    virtual std::unique_ptr<PieceResult> work(std::string_view piece) const = 0;
};

// Where the next piece is to begin within these bytes: at the last place where work can begin
// on it; 0 to cut nowhere.
using PieceCut = size_t (*)(std::string_view bytes);

class BackgroundInflater {
public:
    explicit BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream, PieceCut cut = nullptr);
    ~BackgroundInflater();  // stops the work on every thread and waits for it
    BackgroundInflater(const BackgroundInflater&) = delete;
    BackgroundInflater& operator=(const BackgroundInflater&) = delete;

    // Up to `capacity` bytes, never more than the rest of one piece; 0 at the end. A failure of
    // the inflating, or a checksum that does not match, is rethrown here in place of the part's
    // last bytes.
    size_t read(char* buffer, size_t capacity);

    // Does `work` on up to `workers` threads on every piece cut at its start, from the first not
    // yet read on; nothing when no thread is free for it. `work` must outlive the inflater.
    void start_work(const PieceWork& work, size_t workers);
    // Ends the work, waiting for what is under way: the pieces from here on are only read.
    void stop_work() noexcept;
    // True when the bytes read so far end where a piece ends.
    bool at_piece_end() const { return current_ == SIZE_MAX || offset_ == slots_[current_].size; }
    // At a piece's end: goes on to the next piece, and gives the work done on it when it was cut at
    // its start (waiting for the work to finish); null when it was not, or the part has ended.
    // The work's error is rethrown here.
    std::unique_ptr<PieceResult> take_next_work();
    // Passes over bytes of the current piece, as if read.
    void skip(size_t bytes) { offset_ = std::min(slots_[current_].size, offset_ + bytes); }

private:
    enum class Work : uint8_t { None, Queued, Running, Done };
    struct Slot {
        ByteBuffer bytes;
        size_t size = 0;
        bool last = false;    // the part ends in it
        bool at_cut = false;  // it begins where the previous one was cut
        Work work = Work::None;
        bool ahead = false;  // its work is done and not yet taken
        std::unique_ptr<PieceResult> result;
        std::exception_ptr failure;  // of its work
    };
    std::unique_ptr<XlsxPackage::PartStream> stream_;
    PieceCut cut_;
    // A part that fits in one slot is checksummed as it is inflated, never cut, and inflated by
    // the reader: a thread would cost more than it saves (as for any part up to 1.5 MiB).
    bool small_;
    // A pool thread does it; without a checking thread the part's stream checks itself, and
    // without an inflating one the reader inflates each slot as it needs it.
    bool inflating_lent_ = false, checking_lent_ = false;
    size_t carried_ = 0;  // bytes in carry_, the inflating's alone
    std::vector<Slot> slots_;
    ByteBuffer carry_;  // the bytes after the last cut, for the next piece
    // A slot goes from free_ to inflated_ (by the inflating thread), to filled_ (checksummed),
    // and back to free_ once read; a slot cut at its start is worked on meanwhile. Without a
    // checking thread, a slot goes to filled_ at once, checksummed as it was inflated.
    std::deque<size_t> free_, inflated_, filled_, to_work_;
    std::mutex mutex_;
    // Each thread waits on its own: for a free slot, an inflated one, work, a readable one, or
    // the end of the pool's jobs.
    std::condition_variable free_changed_, inflated_changed_, work_changed_, ready_changed_, ended_;
    size_t jobs_ = 0, workers_ = 0;  // pool jobs under way, and of them the piece workers
    bool started_ = false;           // the threads there will be are known: inflating may begin
    bool inflated_all_ = false;      // the inflating thread is done, at the end or by a failure
    bool done_ = false;              // every slot there will be is in filled_, or failure_ is set
    bool stop_ = false, work_stopped_ = false;
    const PieceWork* work_ = nullptr;
    size_t worked_ahead_ = 0;  // slots whose work is done and not yet taken
    size_t working_ = 0;       // pieces being worked on by the pool's threads
    std::exception_ptr failure_;
    size_t current_ = SIZE_MAX, offset_ = 0;

    // A job of the pool's, counted until it ends; false, with the job not run, when none took it.
    bool lend_job(const std::function<void()>& job, bool worker) noexcept;
    void job_ended(bool worker) noexcept;
    void inflate() noexcept;                  // the inflating job
    bool inflate_slot(size_t slot) noexcept;  // false once the part has ended or failed
    void check() noexcept;                    // the checking job
    void check_slots() noexcept;
    void do_work() noexcept;  // a piece worker's job
    void work_pieces() noexcept;
    bool work_ready() const;  // under the lock: a piece to work on, not too far ahead
    // Works on the first piece to work on; the lock is held on entry and on return.
    void work_piece(std::unique_lock<std::mutex>& lock) noexcept;
    // A piece's work, done outside the lock by whoever took it: its result, or the error it
    // ended with, for the reader.
    struct WorkDone {
        std::unique_ptr<PieceResult> result;
        std::exception_ptr failure;
    };
    WorkDone work_on(const Slot& s) const noexcept;
    void queue_work(size_t slot);  // under the lock
    void release(std::unique_lock<std::mutex>& lock, size_t slot);
    bool next_piece();         // false at the end
    void take_ahead(Slot& s);  // under the lock
};

}  // namespace tallyport
