#include "engine/journal/journal_parts.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/os/executor.h"

namespace tallyport {

namespace {

// Below this many orders a part is not worth a thread's start.
constexpr size_t ORDERS_PER_PART = 256;
// Parts per thread: a thread that finds no part left waits for the others' last ones, so the
// parts are small enough to even the threads out.
constexpr size_t PARTS_PER_THREAD = 4;

static_assert(SAGE_COLUMN_COUNT <= 64, "a journal row's columns fit one mask word");

uint64_t columns_mask(std::span<const size_t> columns) {
    uint64_t mask = 0;
    for (size_t c : columns) mask |= uint64_t(1) << c;
    return mask;
}

struct Part {
    Part(size_t first, size_t last, const std::vector<std::string>& names)
        : begin(first), end(last), rows(names), check(names) {}
    const size_t begin, end;  // order positions [begin, end)
    HeldRows rows;
    SageFieldCheck check;
    size_t converted = 0;  // orders converted; short of the part's when one failed
    std::exception_ptr failure;
    std::atomic<bool> done{false};
};

class PartsRun {
public:
    PartsRun(const DataTable& cmd, const ExportColumns& columns, const OrderGroups& orders,
             const MasterData& master, const std::function<void(const std::string&)>& report,
             size_t part_count, const std::vector<std::string>& names)
        : cmd_(cmd), columns_(columns), orders_(orders), master_(master), report_(report) {
        const size_t count = std::clamp<size_t>(part_count, 1, std::max<size_t>(orders.size(), 1));
        for (size_t p = 0; p < count; ++p)
            parts_.push_back(
                std::make_unique<Part>(orders.size() * p / count, orders.size() * (p + 1) / count, names));
    }

    // Each part is joined to `journal` and `check` as soon as the parts before it are, by the
    // thread that finished the last of them, while the others go on converting.
    void run(HeldRows& journal, SageFieldCheck& check) {
        journal_ = &journal;
        check_ = &check;
        const std::thread::id caller = std::this_thread::get_id();
        const size_t threads = std::min(executor_threads(), parts_.size());
        parallel_for(threads, [&](size_t) {
            const bool reports = std::this_thread::get_id() == caller;
            try {
                convert_parts(reports, threads > 1);
            } catch (...) {
                // Only the progress texts can fail here; the parts left are not needed then.
                stop_after(0);
                throw;
            }
        });
        report_ready();
    }

    // The parts joined in order; the error of the earliest failing order.
    void join_into(HeldRows& journal, SageFieldCheck& check) {
        join_ready(journal, check);
        for (const auto& part : parts_)
            if (part->failure) std::rethrow_exception(part->failure);
        if (join_failure_) std::rethrow_exception(join_failure_);
    }

private:
    // Takes parts until none is left; the calling thread gives the texts of the orders done
    // between its parts. `beside_others` when more than one thread converts.
    void convert_parts(bool reports, bool beside_others) {
        OrderRows order;
        order.beside_others = beside_others;
        for (;;) {
            const size_t p = next_part_.fetch_add(1);
            if (p >= parts_.size()) return;
            Part& part = *parts_[p];
            if (p <= first_failed_.load()) convert(part, p, order);
            part.done.store(true, std::memory_order_release);
            join_ready(*journal_, *check_);
            if (reports) report_ready();
        }
    }

    // The rows are looked at where they lie, not copied: only the cells that differ from the
    // row above are kept.
    // An order's rows differ from each other only in their own cells (those of the row and of
    // the row above), so only these are compared and checked after its first row.
    void convert(Part& part, size_t p, OrderRows& order) {
        const CellValue* cells[SAGE_COLUMN_COUNT];
        try {
            for (size_t o = part.begin; o < part.end; ++o) {
                make_order_rows(cmd_, columns_, orders_[o], int64_t(o) + 1, master_, order);
                uint64_t own_above = 0;
                for (size_t r = 0; r < order.rows.size(); ++r) {
                    order.cells_of(r, cells);
                    const uint64_t own = columns_mask(order.rows[r].columns);
                    const uint64_t may_differ = own | own_above;
                    part.check.take_row(cells, r ? &may_differ : nullptr);
                    part.rows.append_row(cells, r ? &may_differ : nullptr);
                    own_above = own;
                }
                ++part.converted;
            }
        } catch (...) {
            part.failure = std::current_exception();
            stop_after(p);
        }
    }

    // Joins the parts done, in order, up to the first one not done or failed.
    void join_ready(HeldRows& journal, SageFieldCheck& check) {
        const std::lock_guard lock(join_mutex_);
        for (; next_join_ < parts_.size() && !join_failure_; ++next_join_) {
            Part& part = *parts_[next_join_];
            if (!part.done.load(std::memory_order_acquire) || part.failure) return;
            try {
                const bool first = journal.row_count() == 0;
                journal.append_held(std::move(part.rows));
                check.take_issues(std::move(part.check));
                // Room for the parts to come, guessed from the first, so that the masks do not
                // grow by steps.
                if (first) journal.reserve(journal.row_count() * parts_.size() * 9 / 8);
            } catch (...) {
                join_failure_ = std::current_exception();
            }
        }
    }

    // The parts after `p` are not converted: an error comes before them.
    void stop_after(size_t p) {
        size_t seen = first_failed_.load();
        while (p < seen && !first_failed_.compare_exchange_weak(seen, p)) {
        }
    }

    // The texts of the orders up to the first part not yet done, or up to the failing order.
    void report_ready() {
        while (next_report_part_ < parts_.size() && !reports_ended_) {
            const Part& part = *parts_[next_report_part_];
            if (!part.done.load(std::memory_order_acquire)) return;
            // The failing order's text comes before it fails.
            const size_t last = part.failure ? part.begin + part.converted + 1 : part.end;
            for (; reported_ < last; ++reported_)
                if (has_order_progress_text(reported_ + 1))
                    report_(order_progress_text(reported_ + 1, orders_.size()));
            if (part.failure) reports_ended_ = true;
            ++next_report_part_;
        }
    }

    const DataTable& cmd_;
    const ExportColumns& columns_;
    const OrderGroups& orders_;
    const MasterData& master_;
    const std::function<void(const std::string&)>& report_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::atomic<size_t> next_part_{0};
    std::atomic<size_t> first_failed_{size_t(-1)};
    HeldRows* journal_ = nullptr;
    SageFieldCheck* check_ = nullptr;
    std::mutex join_mutex_;
    size_t next_join_ = 0;  // the next part to join
    std::exception_ptr join_failure_;
    // The calling thread's alone.
    size_t next_report_part_ = 0;
    size_t reported_ = 0;  // orders whose text is given
    bool reports_ended_ = false;
};

}  // namespace

bool has_order_progress_text(size_t processed) { return processed % 10 == 0; }

std::string order_progress_text(size_t processed, size_t total) {
    return "Processing order " + std::to_string(processed) + " of " + std::to_string(total) + "...";
}

size_t order_part_count(size_t orders) {
    return std::clamp<size_t>(orders / ORDERS_PER_PART, 1, executor_threads() * PARTS_PER_THREAD);
}

void convert_orders_in_parts(const DataTable& cmd, const ExportColumns& columns, const OrderGroups& orders,
                             const MasterData& master, const std::function<void(const std::string&)>& report,
                             size_t parts, HeldRows& journal, SageFieldCheck& check) {
    PartsRun run(cmd, columns, orders, master, report, parts, journal.columns());
    run.run(journal, check);
    run.join_into(journal, check);
}

}  // namespace tallyport
