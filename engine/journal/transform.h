#pragma once
// The billing export and the mapping files turned into Sales Journal rows.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/csv/held_rows.h"
#include "engine/journal/mapping_tables.h"
#include "engine/journal/sage_field_limits.h"
#include "engine/table/data_table.h"

namespace tallyport {

struct TransformResult {
    DataTable journal;                      // columns SAGE_COLUMNS, one row per journal row
    std::vector<CellValue> voided_tickets;  // distinct, ascending
};

// The error the conversion fails with when the export lacks a column it needs; none when it has
// them all.
std::optional<std::string> conversion_columns_problem(const DataTable& cmd);

// item_file may be empty or name nothing: then there is no item list. The rows of the orders
// named in `skipped_orders` (by the Order's text form) are left out as if they were not there.
TransformResult transform_cmd_to_sage(const std::filesystem::path& cmd_file,
                                      const std::filesystem::path& customer_file,
                                      const std::filesystem::path& tax_mapping_file,
                                      const std::filesystem::path& item_file,
                                      const std::function<void(const std::string&)>& progress_callback = {},
                                      const std::vector<std::string>& skipped_orders = {});

// The same conversion of an export already read, with mapping files already read; the progress
// texts are the same.
TransformResult transform_export(const DataTable& cmd, const MappingTables& mapping,
                                 const std::function<void(const std::string&)>& progress_callback = {},
                                 const std::vector<std::string>& skipped_orders = {});

// Takes the journal cells of one order (SAGE_COLUMN_COUNT to a row) as they are made; it may
// move from them.
using JournalRowsSink = std::function<void(std::vector<CellValue>& order_cells)>;

// The conversion handing the journal's rows to `sink` order by order instead of keeping them;
// gives the voided tickets (distinct, ascending). Its texts follow "Loading CMD billing data...",
// which the caller gives before it reads the export.
std::vector<CellValue> transform_export_rows(const DataTable& cmd, const MappingTables& mapping,
                                             const std::function<void(const std::string&)>& progress_callback,
                                             const JournalRowsSink& sink,
                                             const std::vector<std::string>& skipped_orders = {});

struct ConvertedJournal {
    HeldRows journal;                            // columns SAGE_COLUMNS
    std::vector<SageFieldIssue> sage_shortened;  // the journal's values that Sage would cut
    std::vector<CellValue> voided_tickets;       // distinct, ascending
};

// The conversion of transform_export_rows with its rows held compactly and checked against
// Sage's limits, its orders converted on several threads; the rows, issues, texts and errors
// are the same. `parts` says into how many parts the orders are cut; 0 lets their number decide.
ConvertedJournal convert_export_journal(const DataTable& cmd, const MappingTables& mapping,
                                        const std::function<void(const std::string&)>& progress_callback,
                                        const std::vector<std::string>& skipped_orders = {},
                                        size_t parts = 0);

}  // namespace tallyport
