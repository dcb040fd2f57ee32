#pragma once
// What the written journal itself holds, beside the report's figures over every row of the
// export: the invoices and the amount the user will find in Sage after the import, and what the
// voided rows left out. The two totals differ by the voided rows, so both are shown.
#include <cstdint>
#include <string>

#include "engine/csv/held_rows.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct JournalFigures {
    int64_t invoices = 0;
    double total = 0;  // what the customers owe: the journal's Amount column with the sign turned
};

// The figures of journal rows as the conversion holds them, or as a table read back.
JournalFigures held_journal_figures(const HeldRows& journal);
JournalFigures journal_table_figures(const DataTable& journal);

// "{n} invoice(s), ${total:,.2f}": the journal's figures as every outcome names them.
std::string journal_figures_text(int64_t invoices, double total);
// "{k} ticket(s), ${voided:,.2f}": the voided tickets and their amount.
std::string voided_figures_text(int64_t tickets, double total);

}  // namespace tallyport
