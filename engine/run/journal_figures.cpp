/*
 * Counts the invoices and adds up the amount of a finished journal. Rows held in memory and a
 * table read back both feed the same FigureCount row by row, so the two sources are counted by one
 * rule. The rows have to come in journal order.
 */
#include "engine/run/journal_figures.h"

#include <cstddef>

#include "engine/journal/sage_columns.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace {

constexpr size_t AMOUNT = sage_column("Amount");
// Each invoice's rows share one transaction number, counted up from invoice to invoice.
constexpr size_t TRANSACTION = sage_column("Transaction Number");

class FigureCount {
public:
    void take(const CellValue& transaction, const CellValue& amount) {
        // Only neighbouring rows are compared: transactions 7, 7, 8 count as 2 invoices, but 7, 8,
        // 7 would count as 3. `first_` makes the first row count even if its cell equals the empty
        // start value.
        if (first_ || !values_equal(transaction, last_transaction_)) ++figures_.invoices;
        first_ = false;
        last_transaction_ = transaction;
        // Amounts of -100 and -50 give a total of 150; a cell that is not a number adds nothing.
        if (amount.is_number()) figures_.total -= amount.as_double();
    }
    JournalFigures figures() const {
        JournalFigures figures = figures_;
        if (figures.total == 0) figures.total = 0;  // no "$-0.00" for an invoice of nothing
        return figures;
    }

private:
    JournalFigures figures_;
    CellValue last_transaction_;
    bool first_ = true;
};

}  // namespace

JournalFigures held_journal_figures(const HeldRows& journal) {
    FigureCount count;
    journal.for_each_change([&](const CellValue* const* cells, const uint64_t*) {
        count.take(*cells[TRANSACTION], *cells[AMOUNT]);
    });
    return count.figures();
}

JournalFigures journal_table_figures(const DataTable& journal) {
    FigureCount count;
    const size_t transaction = journal.column_index("Transaction Number");
    const size_t amount = journal.column_index("Amount");
    for (size_t r = 0; r < journal.row_count(); ++r)
        count.take(journal.at(r, transaction), journal.at(r, amount));
    return count.figures();
}

std::string journal_figures_text(int64_t invoices, double total) {
    return std::to_string(invoices) + " invoice(s), " + format_dollars(total);
}

std::string voided_figures_text(int64_t tickets, double total) {
    return std::to_string(tickets) + " ticket(s), " + format_dollars(total);
}

}  // namespace tallyport
