#pragma once
// Inflates a part on a second thread and checksums it on a third while the caller scans what is
// already inflated, so that reading a large sheet costs little more than decompressing it. The
// inflated bytes come in pieces; a caller may have pieces cut where its own work on them can begin
// and that work done on a few more threads, each piece as soon as it is inflated.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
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
    virtual std::unique_ptr<PieceResult> work(std::string_view piece) const = 0;
};

// Where the next piece is to begin within these bytes: at the last place where work can begin
// on it; 0 to cut nowhere.
using PieceCut = size_t (*)(std::string_view bytes);

class BackgroundInflater {
public:
    explicit BackgroundInflater(std::unique_ptr<XlsxPackage::PartStream> stream, PieceCut cut = nullptr);
    ~BackgroundInflater();  // stops every thread and waits for them
    BackgroundInflater(const BackgroundInflater&) = delete;
    BackgroundInflater& operator=(const BackgroundInflater&) = delete;

    // Up to `capacity` bytes, never more than the rest of one piece; 0 at the end. A failure of
    // the inflating thread, or a checksum that does not match, is rethrown here in place of the
    // part's last bytes.
    size_t read(char* buffer, size_t capacity);

    // Does `work` on `workers` threads on every piece cut at its start, from the first not yet
    // read on. `work` must outlive the inflater.
    void start_work(const PieceWork& work, size_t workers);
    // Ends the work, waiting for what is under way: the pieces from here on are only read.
    void stop_work() noexcept;
    // True when the bytes read so far end where a piece ends.
    bool at_piece_end() const { return current_ == SIZE_MAX || offset_ == slots_[current_].size; }
    // At a piece's end: goes on to the next piece, and gives the work done on it when it was cut at
    // its start (waiting for the work to finish); null when it was not, or the part has ended.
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
    };
    std::unique_ptr<XlsxPackage::PartStream> stream_;
    PieceCut cut_;
    // A part that fits in one slot is checksummed as it is inflated, and never cut: no more
    // threads than the inflating one.
    bool small_;
    std::vector<Slot> slots_;
    ByteBuffer carry_;  // the bytes after the last cut, for the next piece
    // A slot goes from free_ to inflated_ (by the inflating thread), to filled_ (checksummed),
    // and back to free_ once read; a slot cut at its start is worked on meanwhile.
    std::deque<size_t> free_, inflated_, filled_, to_work_;
    std::mutex mutex_;
    // Each thread waits on its own: for a free slot, an inflated one, work, or a readable one.
    std::condition_variable free_changed_, inflated_changed_, work_changed_, ready_changed_;
    bool inflated_all_ = false;  // the inflating thread is done, at the end or by a failure
    bool done_ = false;          // every slot there will be is in filled_, or failure_ is set
    bool stop_ = false, work_stopped_ = false;
    const PieceWork* work_ = nullptr;
    size_t worked_ahead_ = 0;  // slots whose work is done and not yet taken
    std::exception_ptr failure_;
    size_t current_ = SIZE_MAX, offset_ = 0;
    std::thread inflating_, checking_;
    std::vector<std::thread> working_;

    void inflate() noexcept;
    void check() noexcept;
    void do_work() noexcept;
    void queue_work(size_t slot);  // under the lock
    void release(std::unique_lock<std::mutex>& lock, size_t slot);
    bool next_piece();         // false at the end
    void take_ahead(Slot& s);  // under the lock
};

}  // namespace tallyport
