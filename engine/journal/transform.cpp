/*
 * Turns a billing export into Sales Journal rows, order by order. The converting entry points all
 * lead to convert_rows, which checks the columns, sets voided rows aside, indexes the mapping
 * tables, groups the kept rows by order and hands the groups to a loop. Only the loop differs: one
 * converts the orders in turn and passes their cells to a sink, the other converts them in parts
 * into held rows while checking Sage's limits. The indexes are locals of convert_rows, so a loop
 * must be done with them when it returns.
 */
#include "engine/journal/transform.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "engine/journal/journal_parts.h"
#include "engine/journal/journal_rows.h"
#include "engine/journal/lookup_index.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/void_status.h"
#include "engine/table/error.h"
#include "engine/table/key_groups.h"
#include "engine/table/number_text.h"
#include "engine/table/row_selection.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {

namespace {

// "Status" and "Ticket" are left out on purpose of this check: split_voided_rows does without the
// first, and asks for the second only once it has found a voided row.
const char* const REQUIRED_COLUMNS[] = {"Order",        "Customer", "Dispatch Date", "Product ID",
                                        "Product Name", "Quantity", "Unit Price",    "Subtotal",
                                        "City",         "State"};

}  // namespace

// The missing names are gathered before the text is made, so a single error lists them together.
std::optional<std::string> conversion_columns_problem(const DataTable& cmd) {
    std::vector<std::string> missing;
    for (const char* name : REQUIRED_COLUMNS)
        if (!cmd.has_column(name)) missing.emplace_back(name);
    if (missing.empty()) return std::nullopt;
    return "CMD file is missing required columns: " + join(missing, ", ") +
           "\n\nThis doesn't look like a valid CMD billing export.";
}

namespace {

// Must run before split_voided_rows and ExportColumns, which look up columns without this
// explanation for the user.
void check_required_columns(const DataTable& cmd) {
    if (auto problem = conversion_columns_problem(cmd)) throw Error(*problem);
}

struct VoidSplit {
    RowPositions kept;
    std::vector<CellValue> voided_tickets;  // distinct, ascending
};

// Sends each row one of three ways: rows of skipped orders go nowhere, voided rows give only their
// tickets, and the rest are kept in the export's order.
VoidSplit split_voided_rows(const DataTable& cmd, const std::vector<std::string>& skipped_orders) {
    VoidSplit split;
    split.kept.reserve(cmd.row_count());
    const size_t* status = cmd.find_column("Status");
    const std::unordered_set<std::string> skipped(skipped_orders.begin(), skipped_orders.end());
    const size_t order_column = cmd.column_index("Order");
    RowPositions voided;
    for (size_t r = 0; r < cmd.row_count(); ++r) {
        // Skipping is tested before the status, so voided tickets of a skipped order are not
        // reported either. A row with an empty Order never matches a skipped name and goes on to
        // the status test.
        if (!skipped.empty() && !cmd.at(r, order_column).is_empty() &&
            skipped.count(text_form(cmd.at(r, order_column))))
            continue;
        if (status && is_void_status(cmd.at(r, *status)))
            voided.push_back(r);
        else
            split.kept.push_back(r);
    }
    // Leaving here means an export without voided rows needs no Ticket column. The kept rows may
    // be empty too, when the export has no rows or its orders are all skipped; that is not an
    // error here.
    if (voided.empty()) return split;

    const size_t* ticket = cmd.find_column("Ticket");
    if (!ticket) throw Error("The CMD file has voided rows but no 'Ticket' column to name their tickets.");
    split.voided_tickets = distinct_non_empty_at(cmd, voided, *ticket);
    std::stable_sort(split.voided_tickets.begin(), split.voided_tickets.end(),
                     [](const CellValue& a, const CellValue& b) { return compare_values(a, b) < 0; });

    // Skipped rows count as absent: if the only order that is not voided is skipped, this error
    // still comes. With 12 voided tickets it names the ten lowest and ends the list with "...".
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

// The kept rows grouped by order, ascending, as group_positions groups them (rows without an
// order left out). An export lists an order's rows one after the other, and in order: sorted
// groups are not sorted again.
OrderGroups orders_of(const DataTable& cmd, const RowPositions& kept, size_t order_column) {
    const size_t key[] = {order_column};
    KeyGroups keys(cmd, key);
    std::vector<uint32_t> group_of;  // of each kept row with an order, in turn
    group_of.reserve(kept.size());
    std::vector<size_t> counts;
    for (size_t row : kept) {
        if (cmd.at(row, order_column).is_empty()) continue;
        const size_t group = keys.group_of(row);
        // This relies on KeyGroups numbering new keys 0, 1, 2 and so on as they appear: a number
        // equal to the size of counts is a key not met before.
        if (group == counts.size()) counts.push_back(0);
        ++counts[group];
        group_of.push_back(uint32_t(group));
    }
    // The groups in ascending order of their keys, those of equal keys as they came.
    const std::vector<size_t>& first_rows = keys.first_rows();
    // Only the group numbers are sorted, each compared by the Order value of its first row, so the
    // rows themselves are placed later in a single pass.
    std::vector<uint32_t> sorted(counts.size());
    for (size_t g = 0; g < sorted.size(); ++g) sorted[g] = uint32_t(g);
    const auto before = [&](uint32_t a, uint32_t b) {
        return compare_values(cmd.at(first_rows[a], order_column), cmd.at(first_rows[b], order_column)) < 0;
    };
    if (!std::is_sorted(sorted.begin(), sorted.end(), before))
        std::stable_sort(sorted.begin(), sorted.end(), before);

    OrderGroups orders;
    // Counting sort by group. Rows 0 to 4 with orders B, A, B, empty, A give B group 0 and A group
    // 1, two rows each. A sorts first, so next is 0 for A and 2 for B, ends is {2, 4} and rows
    // becomes {1, 4, 0, 2}.
    std::vector<size_t> next(counts.size());  // where each group's next row goes
    size_t at = 0;
    for (uint32_t g : sorted) {
        next[g] = at;
        at += counts[g];
        orders.ends.push_back(at);
    }
    orders.rows.resize(at);
    // The index i moves only on rows with an order, in step with how group_of was filled, so the
    // empty test here must match the one in the first loop. Rows of an order keep their export
    // order.
    size_t i = 0;
    for (size_t row : kept)
        if (!cmd.at(row, order_column).is_empty()) orders.rows[next[group_of[i++]]++] = row;
    return orders;
}

}  // namespace

namespace {

// The conversion's steps before the orders are converted one by one.
using OrderLoop =
    std::function<void(const ExportColumns& columns, const OrderGroups& orders, const MasterData& master)>;

// The conversion after the export's rows are read: the texts and errors come in the order in
// which the files used to be read one after the other. Gives the voided tickets.
std::vector<CellValue> convert_rows(const DataTable& cmd, const MappingTables& mapping,
                                    const std::function<void(const std::string&)>& report,
                                    const std::vector<std::string>& skipped_orders, const OrderLoop& loop) {
    // The column check and the voided rows come before the mapping tables, so their errors win
    // over a problem with a mapping file.
    check_required_columns(cmd);
    VoidSplit split = split_voided_rows(cmd, skipped_orders);

    report("Loading Sage customer list...");
    const DataTable& customers = mapping.customers.get();
    report("Loading tax mapping...");
    const DataTable& tax_mapping = mapping.tax_mapping.get();
    // With only items_unreadable set the text is still given, but the conversion goes on with a
    // null item index, as it does without an item list.
    if (mapping.items || mapping.items_unreadable) report("Loading item master...");

    report("Processing orders...");
    const CustomerIndex customer_index(customers);
    const TaxIndex tax_index(tax_mapping);
    // Declared outside the condition because master points into it; the pointer must hold until
    // the loop has returned.
    std::optional<ItemIndex> item_index;
    if (mapping.items) item_index.emplace(*mapping.items);
    const MasterData master{customer_index, tax_index, item_index ? &*item_index : nullptr};

    const ExportColumns columns(cmd);
    const OrderGroups orders = orders_of(cmd, split.kept, columns.order);
    split.kept = {};
    loop(columns, orders, master);
    // A member of a local is not moved on return by itself, so without std::move the tickets would
    // be copied.
    return std::move(split.voided_tickets);
}

// Supplies the loop that converts orders one after the other on the calling thread. If an order
// throws, the sink has already been given the orders before it, so a caller that writes as it goes
// is left with a partial journal.
std::vector<CellValue> convert_rows(const DataTable& cmd, const MappingTables& mapping,
                                    const std::function<void(const std::string&)>& report,
                                    const JournalRowsSink& sink,
                                    const std::vector<std::string>& skipped_orders) {
    return convert_rows(
        cmd, mapping, report, skipped_orders,
        [&](const ExportColumns& columns, const OrderGroups& orders, const MasterData& master) {
            std::vector<CellValue> order_cells;
            const size_t total_orders = orders.size();
            // Counts from 1 because the number goes into the progress text and to
            // append_order_rows; the group itself is at processed - 1.
            for (size_t processed = 1; processed <= total_orders; ++processed) {
                if (has_order_progress_text(processed)) report(order_progress_text(processed, total_orders));
                // One vector serves all orders. It is cleared before each because the sink may
                // leave moved-from cells behind, which would otherwise come out again as rows of
                // the next order.
                order_cells.clear();
                append_order_rows(cmd, columns, orders[processed - 1], int64_t(processed), master,
                                  order_cells);
                sink(order_cells);
            }
        });
}

TransformResult collect_journal(const DataTable& cmd, const MappingTables& mapping,
                                const std::function<void(const std::string&)>& report,
                                const std::vector<std::string>& skipped_orders) {
    // The journal's cells are gathered in one block, then handed to the table whole.
    std::vector<CellValue> journal_cells;
    // An estimate of one journal row per export row: 2 export rows reserve 128 cells. If the
    // orders make more, the block grows.
    journal_cells.reserve(cmd.row_count() * SAGE_COLUMN_COUNT);
    std::vector<CellValue> voided = convert_rows(
        cmd, mapping, report,
        [&](std::vector<CellValue>& order_cells) {
            journal_cells.insert(journal_cells.end(), std::make_move_iterator(order_cells.begin()),
                                 std::make_move_iterator(order_cells.end()));
        },
        skipped_orders);
    TransformResult result{DataTable(sage_column_names()), std::move(voided)};
    result.journal.append_rows(std::move(journal_cells));
    return result;
}

// The callback is optional and defaults to an empty std::function, which would throw if called.
void post_to(const std::function<void(const std::string&)>& progress_callback, const std::string& text) {
    if (progress_callback) progress_callback(text);
}

}  // namespace

TransformResult transform_cmd_to_sage(const std::filesystem::path& cmd_file,
                                      const std::filesystem::path& customer_file,
                                      const std::filesystem::path& tax_mapping_file,
                                      const std::filesystem::path& item_file,
                                      const std::function<void(const std::string&)>& progress_callback,
                                      const std::vector<std::string>& skipped_orders) {
    const auto report = [&](const std::string& text) { post_to(progress_callback, text); };
    report("Loading CMD billing data...");
    const DataTable cmd = read_workbook(cmd_file);
    // The mapping tables are a temporary that lives until collect_journal returns, long enough for
    // the indexes built on them.
    return collect_journal(cmd, read_mapping_tables(customer_file, tax_mapping_file, item_file), report,
                           skipped_orders);
}

TransformResult transform_export(const DataTable& cmd, const MappingTables& mapping,
                                 const std::function<void(const std::string&)>& progress_callback,
                                 const std::vector<std::string>& skipped_orders) {
    const auto report = [&](const std::string& text) { post_to(progress_callback, text); };
    // Nothing is read here; the text is given so that a listener sees the same sequence as from
    // transform_cmd_to_sage.
    report("Loading CMD billing data...");
    return collect_journal(cmd, mapping, report, skipped_orders);
}

std::vector<CellValue> transform_export_rows(const DataTable& cmd, const MappingTables& mapping,
                                             const std::function<void(const std::string&)>& progress_callback,
                                             const JournalRowsSink& sink,
                                             const std::vector<std::string>& skipped_orders) {
    const auto report = [&](const std::string& text) { post_to(progress_callback, text); };
    // Passing the sink in fourth place picks the overload that converts order by order; the one
    // taking a loop has the skipped orders there.
    return convert_rows(cmd, mapping, report, sink, skipped_orders);
}

ConvertedJournal convert_export_journal(const DataTable& cmd, const MappingTables& mapping,
                                        const std::function<void(const std::string&)>& progress_callback,
                                        const std::vector<std::string>& skipped_orders, size_t parts) {
    const auto report = [&](const std::string& text) { post_to(progress_callback, text); };
    ConvertedJournal converted{HeldRows(sage_column_names()), {}, {}};
    // The check finds its columns by position, so it has to be built from the same column list as
    // the rows it will take.
    SageFieldCheck check(converted.journal.columns());
    converted.voided_tickets =
        convert_rows(cmd, mapping, report, skipped_orders,
                     [&](const ExportColumns& columns, const OrderGroups& orders, const MasterData& master) {
                         // The part count is settled inside the loop because the number of orders
                         // is known only after voided and skipped rows are gone and the rest are
                         // grouped.
                         convert_orders_in_parts(cmd, columns, orders, master, report,
                                                 parts ? parts : order_part_count(orders.size()),
                                                 converted.journal, check);
                     });
    // This moves the list out of the check, so it must come after convert_rows has returned and be
    // the check's last use.
    converted.sage_shortened = std::move(check).issues();
    return converted;
}

}  // namespace tallyport
