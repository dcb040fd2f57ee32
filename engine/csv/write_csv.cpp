// Writing a table as a CSV file: the one dialect of every CSV file the program writes.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>

#include "engine/csv/write_csv.h"
#include "engine/os/atomic_file.h"
#include "engine/os/executor.h"
#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

constexpr size_t FLUSH_SIZE = size_t(1) << 20;

// Settled over the values as they are (texts stay texts). In a real column the integers are
// written as the equal reals; every other value is written by its text form.
std::vector<bool> real_columns(const std::vector<ColumnKind>& kinds) {
    std::vector<bool> real(kinds.size());
    for (size_t c = 0; c < kinds.size(); ++c) real[c] = kinds[c] == ColumnKind::Real;
    return real;
}

// True when a byte of the word is `c`: the word less ones borrows into a byte's high bit only
// where that byte was zero.
constexpr uint64_t has_byte(uint64_t word, char c) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const uint64_t x = word ^ (ones * uint8_t(c));
    return (x - ones) & ~x & highs;
}

bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// Looked at eight bytes at a time: most fields are plain words of some length.
bool needs_quotes(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 8; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        if (has_byte(word, ',') | has_byte(word, '"') | has_byte(word, '\r') | has_byte(word, '\n'))
            return true;
    }
    for (; at < end; ++at)
        if (is_special(*at)) return true;
    return false;
}

// The bytes of a CSV file being made, written in place: each piece first makes room for its
// longest form, then is written with no check per character. The string is kept as long as its
// room, `used` telling how much of it holds bytes.
class Bytes {
public:
    explicit Bytes(std::string buffer = {}) : buffer_(std::move(buffer)) {
        buffer_.resize(buffer_.capacity());
    }

    size_t size() const { return used_; }
    std::string_view view() const { return {buffer_.data(), used_}; }

    // Room for at least `n` more bytes, before the first not yet written.
    char* room(size_t n) {
        if (buffer_.size() - used_ < n) buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
        return buffer_.data() + used_;
    }
    // The bytes up to `end` (a place in the last room made) are written.
    void written(const char* end) { used_ = size_t(end - buffer_.data()); }

    void reserve(size_t n) { room(n); }
    void clear() { used_ = 0; }
    void push_back(char c) { *room(1) = c, ++used_; }
    void append(std::string_view text) {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        used_ += text.size();
    }
    // Bytes already held, from `from`, once more at the end.
    void append_held(size_t from, size_t length) {
        char* at = room(length);
        std::memcpy(at, buffer_.data() + from, length);
        used_ += length;
    }
    // Drops the first `n` bytes.
    void drop_front(size_t n) {
        std::memmove(buffer_.data(), buffer_.data() + n, used_ - n);
        used_ -= n;
    }
    std::string take() {
        buffer_.resize(used_);
        used_ = 0;
        return std::move(buffer_);
    }

private:
    std::string buffer_;
    size_t used_ = 0;
};

// Enclosed in double quotes only when it holds a comma, a double quote, CR or LF.
void append_field(Bytes& out, std::string_view text) {
    if (!needs_quotes(text)) {
        out.append(text);
        return;
    }
    char* at = out.room(2 * text.size() + 2);
    *at++ = '"';
    for (char c : text) {
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    out.written(at);
}

// The longest text form of an integer, and of a real on the short road.
constexpr size_t NUMBER_ROOM = 32;

char* put_integer(char* at, int64_t v) { return std::to_chars(at, at + NUMBER_ROOM, v).ptr; }

void append_integer(Bytes& out, int64_t v) { out.written(put_integer(out.room(NUMBER_ROOM), v)); }

// The text form of a real. Whole values and those written without exponent take a short road
// over std::to_chars; the rest goes through real_text_form. Both give the same characters:
// below 1e15 a whole value is its integer digits and ".0", and from 1e-4 up a fraction's
// shortest fixed notation has the shortest round-trip digits.
void append_real(Bytes& out, double v) {
    const double magnitude = std::fabs(v);
    if (magnitude < 1e15 && v == std::trunc(v)) {
        char* at = out.room(NUMBER_ROOM + 3);
        if (v == 0 && std::signbit(v)) *at++ = '-';
        at = put_integer(at, int64_t(v));
        *at++ = '.';
        *at++ = '0';
        out.written(at);
        return;
    }
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        char* at = out.room(NUMBER_ROOM);
        const auto [end, ec] = std::to_chars(at, at + NUMBER_ROOM, v, std::chars_format::fixed);
        if (ec == std::errc()) {
            out.written(end);
            return;
        }
    }
    out.append(real_text_form(v));
}

void append_value(Bytes& out, const CellValue& v, bool real_column) {
    switch (v.kind()) {
        case CellValue::Kind::Empty:
            return;
        case CellValue::Kind::Integer:
            if (real_column)
                append_real(out, double(v.as_integer()));
            else
                append_integer(out, v.as_integer());
            return;
        case CellValue::Kind::Real:
            append_real(out, v.as_real());
            return;
        case CellValue::Kind::Text:
            append_field(out, v.as_text());
            return;
        case CellValue::Kind::DateTime:
            out.append(text_form(v));
            return;
    }
}

// What a cell was, as far as its written form goes: a cell of the same kind and key (for a text:
// the same stored characters, which copies of a cell share) is written the same.
struct CellIdentity {
    CellValue::Kind kind = CellValue::Kind::Empty;
    uint64_t key = 0;
    size_t size = 0;

    static CellIdentity of(const CellValue& v) {
        switch (v.kind()) {
            case CellValue::Kind::Integer:
                return {v.kind(), uint64_t(v.as_integer()), 0};
            case CellValue::Kind::Real:
                return {v.kind(), std::bit_cast<uint64_t>(v.as_real()), 0};
            case CellValue::Kind::DateTime:
                return {v.kind(), uint64_t(v.as_date_time().micros), 0};
            case CellValue::Kind::Text: {
                const std::string_view text = v.as_text();
                return {v.kind(), uint64_t(reinterpret_cast<uintptr_t>(text.data())), text.size()};
            }
            case CellValue::Kind::Empty:
                break;
        }
        return {};
    }
    bool operator==(const CellIdentity&) const = default;
};

// The rows as CSV lines into a buffer that is written out in large pieces. A journal repeats
// its per-invoice values from row to row, so that each row is mostly runs of cells that equal
// the row above: such a run is copied from the row above's bytes in one piece.
class RowWriter {
public:
    // Without a file the rows are kept whole in `buffer` (emptied first), to be taken with
    // take_bytes().
    RowWriter(const std::vector<ColumnKind>& kinds, AtomicFile* file, std::string buffer = {})
        : file_(file),
          buffer_(std::move(buffer)),
          real_(real_columns(kinds)),
          above_(kinds.size()),
          start_(kinds.size()),
          end_(kinds.size()) {
        buffer_.clear();
        buffer_.reserve(file_ ? FLUSH_SIZE + (FLUSH_SIZE >> 2) : FIRST_ROOM);
    }

    void header(const std::vector<std::string>& columns) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) buffer_.push_back(',');
            append_field(buffer_, columns[c]);
        }
        buffer_.append(PLATFORM_LINE_END);
    }

    void row(std::span<const CellValue> cells) {
        const size_t row_start = buffer_.size();
        size_t run = NO_RUN;  // first column of the run of cells that equal the row above
        for (size_t c = 0; c < cells.size(); ++c) {
            const CellIdentity identity = CellIdentity::of(cells[c]);
            if (has_row_above_ && identity == above_[c]) {
                if (run == NO_RUN) run = c;
                continue;
            }
            if (run != NO_RUN) copy_from_above(run, c);
            run = NO_RUN;
            start_[c] = buffer_.size();
            if (c) buffer_.push_back(',');
            append_value(buffer_, cells[c], real_[c]);
            end_[c] = buffer_.size();
            above_[c] = identity;
        }
        if (run != NO_RUN) copy_from_above(run, cells.size());
        buffer_.append(PLATFORM_LINE_END);
        above_start_ = row_start;
        has_row_above_ = true;
        if (file_ && buffer_.size() >= FLUSH_SIZE) flush_all_but_last_row();
    }

    // A row given as its cells and which of them differ from the row above (held rows know it):
    // the others are copied from the row above's bytes without looking at them.
    void changed_row(const CellValue* const* cells, const uint64_t* changed) {
        const size_t row_start = buffer_.size();
        const size_t n = real_.size();
        if (!has_row_above_) {
            for (size_t c = 0; c < n; ++c) write_cell(c, *cells[c]);
        } else {
            size_t from = 0;  // the first column not written yet
            for (size_t w = 0; w * 64 < n; ++w) {
                for (uint64_t bits = changed[w]; bits; bits &= bits - 1) {
                    const size_t c = w * 64 + size_t(std::countr_zero(bits));
                    if (from < c) copy_from_above(from, c);
                    write_cell(c, *cells[c]);
                    from = c + 1;
                }
            }
            if (from < n) copy_from_above(from, n);
        }
        buffer_.append(PLATFORM_LINE_END);
        above_start_ = row_start;
        has_row_above_ = true;
        if (file_ && buffer_.size() >= FLUSH_SIZE) flush_all_but_last_row();
    }

    void finish() {
        file_->write(buffer_.view());
        buffer_.clear();
    }

    std::string take_bytes() { return buffer_.take(); }

private:
    static constexpr size_t NO_RUN = size_t(-1);
    // The room a slice's buffer starts with; it grows as needed.
    static constexpr size_t FIRST_ROOM = size_t(1) << 16;

    // The cell with its separator, where the row above's cell was.
    void write_cell(size_t c, const CellValue& cell) {
        start_[c] = buffer_.size();
        if (c) buffer_.push_back(',');
        append_value(buffer_, cell, real_[c]);
        end_[c] = buffer_.size();
    }

    // Columns [first, last) equal the row above: its bytes from the first one's separator on.
    // Their places are still the row above's until they are moved here.
    void copy_from_above(size_t first, size_t last) {
        const size_t from = start_[first];
        const size_t length = end_[last - 1] - from;
        const size_t shift = buffer_.size() - from;
        buffer_.append_held(from, length);
        for (size_t c = first; c < last; ++c) {
            start_[c] += shift;
            end_[c] += shift;
        }
    }

    void flush_all_but_last_row() {
        file_->write(buffer_.view().substr(0, above_start_));
        buffer_.drop_front(above_start_);
        for (size_t c = 0; c < start_.size(); ++c) {
            start_[c] -= above_start_;
            end_[c] -= above_start_;
        }
        above_start_ = 0;
    }

    AtomicFile* file_;
    Bytes buffer_;
    const std::vector<bool> real_;
    std::vector<CellIdentity> above_;  // the row above's cells
    std::vector<size_t> start_, end_;  // where they lie in the buffer, each with its separator
    size_t above_start_ = 0;           // where the row above begins
    bool has_row_above_ = false;
};

void write_rows(const DataTable& table, AtomicFile& file) {
    RowWriter writer(kinds_from_values(table), &file);
    writer.header(table.columns());
    for (size_t r = 0; r < table.row_count(); ++r) writer.row(table.row(r));
    writer.finish();
}

// Rows written by several threads, a slice of rows each, the first row of a slice whole; the
// slices go to the file in order, while later ones are being made. The caller makes a slice
// itself when no pool thread has taken it yet.
constexpr size_t SLICE_ROWS = 1024;
// Slices made ahead of the one being written, for each thread: their bytes are held meanwhile.
constexpr size_t SLICES_AHEAD = 1;

class SlicedWrite {
public:
    SlicedWrite(const HeldRows& rows, const std::vector<ColumnKind>& kinds, size_t threads)
        : rows_(rows), kinds_(kinds), threads_(threads) {
        std::vector<size_t> starts;
        for (size_t r = 0; r < rows.row_count(); r += SLICE_ROWS) starts.push_back(r);
        cursors_ = rows.cursors(starts);
        slices_.resize(starts.size());
    }
    SlicedWrite(const SlicedWrite&) = delete;
    SlicedWrite& operator=(const SlicedWrite&) = delete;
    ~SlicedWrite() { stop(); }

    void write(AtomicFile& file) {
        for (size_t t = 1; t < threads_; ++t) {
            {
                const std::lock_guard lock(mutex_);
                ++makers_;
            }
            bool lent = false;
            try {
                lent = lend_thread([this] { make_slices(); });
            } catch (...) {
                // No memory for the job: the caller makes its slices.
            }
            if (lent) continue;
            const std::lock_guard lock(mutex_);
            --makers_;
            break;
        }
        for (size_t i = 0; i < slices_.size(); ++i) {
            std::string bytes = take_slice(i);
            file.write(bytes);
            give_back(std::move(bytes));
        }
    }

private:
    struct Slice {
        std::string bytes;
        std::exception_ptr failure;
        bool done = false;
    };

    // A pool thread's: makes the slices no one has taken, a little ahead of the writing.
    void make_slices() noexcept {
        for (;;) {
            size_t i = 0;
            std::string buffer;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopped_ || next_ == slices_.size() || next_ < written_ + SLICES_AHEAD * threads_;
                });
                if (stopped_ || next_ == slices_.size()) break;
                i = claim(buffer);
            }
            Slice made = make(i, std::move(buffer));
            {
                const std::lock_guard lock(mutex_);
                slices_[i] = std::move(made);
            }
            changed_.notify_all();
        }
        // Under the lock: the write may end as soon as it is free.
        const std::lock_guard lock(mutex_);
        --makers_;
        changed_.notify_all();
    }

    // Under the lock: the next slice to make, and a buffer for it.
    size_t claim(std::string& buffer) {
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        return next_++;
    }

    Slice make(size_t i, std::string buffer) noexcept {
        Slice made;
        try {
            RowWriter writer(kinds_, nullptr, std::move(buffer));
            const size_t end = std::min(rows_.row_count(), cursors_[i].row + SLICE_ROWS);
            rows_.for_each_change(std::move(cursors_[i]), end,
                                  [&](const CellValue* const* cells, const uint64_t* changed) {
                                      writer.changed_row(cells, changed);
                                  });
            made.bytes = writer.take_bytes();
        } catch (...) {
            made.failure = std::current_exception();
        }
        made.done = true;
        return made;
    }

    // A slice's buffer, written, serves a later slice: made anew, each would stay with the
    // thread that made it.
    void give_back(std::string bytes) {
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(bytes));
    }

    std::string take_slice(size_t i) {
        std::unique_lock lock(mutex_);
        if (next_ == i) {
            std::string buffer;
            claim(buffer);
            lock.unlock();
            slices_[i] = make(i, std::move(buffer));
            lock.lock();
        }
        changed_.wait(lock, [&] { return slices_[i].done; });
        if (slices_[i].failure) std::rethrow_exception(slices_[i].failure);
        std::string bytes = std::move(slices_[i].bytes);
        written_ = i + 1;
        lock.unlock();
        changed_.notify_all();
        return bytes;
    }

    // Ends the makers' work and waits for them to leave it.
    void stop() noexcept {
        std::unique_lock lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return makers_ == 0; });
    }

    const HeldRows& rows_;
    const std::vector<ColumnKind>& kinds_;
    const size_t threads_;
    std::vector<HeldRows::Cursor> cursors_;  // before each slice's first row
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slice> slices_;
    std::vector<std::string> spare_;  // buffers written out, for slices to come
    size_t next_ = 0;                 // the next slice to make
    size_t written_ = 0;              // slices taken for the file
    size_t makers_ = 0;               // pool threads making slices
    bool stopped_ = false;
};

void write_rows(const HeldRows& rows, AtomicFile& file) {
    const std::vector<ColumnKind> kinds = rows.kinds();
    RowWriter writer(kinds, &file);
    writer.header(rows.columns());
    const size_t threads = executor_threads();
    if (rows.row_count() <= SLICE_ROWS || threads < 2) {
        rows.for_each_change([&](const CellValue* const* cells, const uint64_t* changed) {
            writer.changed_row(cells, changed);
        });
        writer.finish();
        return;
    }
    writer.finish();
    SlicedWrite(rows, kinds, threads).write(file);
}

}  // namespace

void write_csv_table(const DataTable& table, const std::filesystem::path& path) {
    AtomicFile file(path);
    write_rows(table, file);
    file.commit();
}

std::filesystem::path write_new_csv_table(const DataTable& table, const std::filesystem::path& path,
                                          const NextName& next_name) {
    AtomicFile file(path);
    write_rows(table, file);
    return file.commit_new(next_name);
}

std::filesystem::path write_new_csv_table(const HeldRows& rows, const std::filesystem::path& path,
                                          const NextName& next_name) {
    AtomicFile file(path);
    write_rows(rows, file);
    return file.commit_new(next_name);
}

std::optional<std::filesystem::path> write_new_csv_table(const HeldRows& rows,
                                                         const std::filesystem::path& path,
                                                         const NextName& next_name,
                                                         const BeforePlacing& before_placing) {
    AtomicFile file(path);
    write_rows(rows, file);
    return file.commit_claimed(next_name, before_placing);
}

}  // namespace tallyport
