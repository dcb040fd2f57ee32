#include "engine/journal/transform.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "engine/csv/read_csv.h"
#include "engine/journal/journal_rows.h"
#include "engine/journal/lookup_index.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/void_status.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/row_selection.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {

namespace {

const char* const REQUIRED_COLUMNS[] = {"Order",        "Customer", "Dispatch Date", "Product ID",
                                        "Product Name", "Quantity", "Unit Price",    "Subtotal",
                                        "City",         "State"};

void check_required_columns(const DataTable& cmd) {
    std::vector<std::string> missing;
    for (const char* name : REQUIRED_COLUMNS)
        if (!cmd.has_column(name)) missing.emplace_back(name);
    if (!missing.empty()) {
        throw Error("CMD file is missing required columns: " + join(missing, ", ") +
                    "\n\nThis doesn't look like a valid CMD billing export.");
    }
}

struct VoidSplit {
    RowPositions kept;
    std::vector<CellValue> voided_tickets;  // distinct, ascending
};

VoidSplit split_voided_rows(const DataTable& cmd, const std::vector<std::string>& skipped_orders) {
    VoidSplit split;
    split.kept.reserve(cmd.row_count());
    const size_t* status = cmd.find_column("Status");
    const std::unordered_set<std::string> skipped(skipped_orders.begin(), skipped_orders.end());
    const size_t order_column = cmd.column_index("Order");
    RowPositions voided;
    for (size_t r = 0; r < cmd.row_count(); ++r) {
        if (!skipped.empty() && !cmd.at(r, order_column).is_empty() &&
            skipped.count(text_form(cmd.at(r, order_column))))
            continue;
        if (status && is_void_status(cmd.at(r, *status)))
            voided.push_back(r);
        else
            split.kept.push_back(r);
    }
    if (voided.empty()) return split;

    const size_t* ticket = cmd.find_column("Ticket");
    if (!ticket) throw Error("The CMD file has voided rows but no 'Ticket' column to name their tickets.");
    split.voided_tickets = distinct_non_empty_at(cmd, voided, *ticket);
    std::stable_sort(split.voided_tickets.begin(), split.voided_tickets.end(),
                     [](const CellValue& a, const CellValue& b) { return compare_values(a, b) < 0; });

    if (split.kept.empty()) {
        std::vector<std::string> listed;
        for (size_t i = 0; i < split.voided_tickets.size() && i < 10; ++i) {
            const CellValue& t = split.voided_tickets[i];
            const auto whole = to_whole_number(t);
            listed.push_back(whole ? std::to_string(*whole) : text_form(t));
        }
        throw Error("All tickets in this file are voided!\n\nVoided tickets: " + join(listed, ", ") +
                    (split.voided_tickets.size() > 10 ? "..." : "") + "\n\nNothing to import.");
    }
    return split;
}

bool names_existing_file(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

TransformResult transform_cmd_to_sage(const std::filesystem::path& cmd_file,
                                      const std::filesystem::path& customer_file,
                                      const std::filesystem::path& tax_mapping_file,
                                      const std::filesystem::path& item_file,
                                      const std::function<void(const std::string&)>& progress_callback,
                                      const std::vector<std::string>& skipped_orders) {
    const auto report = [&](const std::string& text) {
        if (progress_callback) progress_callback(text);
    };

    report("Loading CMD billing data...");
    const DataTable cmd = read_workbook(cmd_file);
    check_required_columns(cmd);
    VoidSplit split = split_voided_rows(cmd, skipped_orders);

    report("Loading Sage customer list...");
    const DataTable customers = read_csv_table(customer_file, CsvRead::Strict);
    report("Loading tax mapping...");
    const DataTable tax_mapping = read_workbook(tax_mapping_file);
    std::optional<DataTable> items;
    if (names_existing_file(item_file)) {
        report("Loading item master...");
        try {
            items = read_csv_table(item_file, CsvRead::Lenient);
        } catch (const std::exception&) {
            // An unreadable item list only costs the items their own G/L accounts.
            items.reset();
        }
    }

    report("Processing orders...");
    const CustomerIndex customer_index(customers);
    const TaxIndex tax_index(tax_mapping);
    std::optional<ItemIndex> item_index;
    if (items) item_index.emplace(*items);
    const MasterData master{customer_index, tax_index, item_index ? &*item_index : nullptr};

    const ExportColumns columns(cmd);
    const size_t order_key[] = {columns.order};
    const std::vector<RowPositions> orders =
        group_positions(cmd, split.kept, order_key, GroupOrder::Ascending, EmptyKeys::Drop);
    split.kept = {};

    // The journal's cells are built in one block sized for the most rows the orders can make
    // (every row a product line, two tax rows each), then handed to the table whole.
    std::vector<CellValue> journal_cells;
    journal_cells.reserve((cmd.row_count() + 2 * orders.size()) * SAGE_COLUMN_COUNT);
    const size_t total_orders = orders.size();
    for (size_t processed = 1; processed <= total_orders; ++processed) {
        if (processed % 10 == 0)
            report("Processing order " + std::to_string(processed) + " of " + std::to_string(total_orders) +
                   "...");
        append_order_rows(cmd, columns, orders[processed - 1], int64_t(processed), master, journal_cells);
    }
    TransformResult result{DataTable(sage_column_names()), std::move(split.voided_tickets)};
    result.journal.append_rows(std::move(journal_cells));
    return result;
}

}  // namespace tallyport
