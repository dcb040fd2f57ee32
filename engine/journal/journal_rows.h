#pragma once
// The journal rows of one order: tax row 1, tax row 2 when the order has two, then one row per
// product line.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/journal/lookup_index.h"
#include "engine/journal/sage_columns.h"
#include "engine/table/data_table.h"
#include "engine/table/row_selection.h"

namespace tallyport {

// Where the columns that the conversion reads sit in the export; optional ones may be missing.
struct ExportColumns {
    size_t order, customer, dispatch_date, product_id, product_name, quantity, unit_price, subtotal, city,
        state;
    std::optional<size_t> location, unit_of_measure, ticket, address_1, address_2, zip, po, project,
        price_source, sales_tax_basis, state_tax, county_tax;

    // The required columns must be there (the caller has checked them).
    explicit ExportColumns(const DataTable& cmd);
};

// The rows of each order (positions in the export), the orders one after the other.
struct OrderGroups {
    std::vector<size_t> rows;
    std::vector<size_t> ends;  // where each order's rows end in `rows`

    size_t size() const { return ends.size(); }
    std::span<const size_t> operator[](size_t order) const {
        const size_t begin = order ? ends[order - 1] : 0;
        return {rows.data() + begin, ends[order] - begin};
    }
};

struct MasterData {
    const CustomerIndex& customers;
    const TaxIndex& taxes;
    const ItemIndex* items;  // null without an item list
};

// The journal rows of one order as the cells they share and the few that are each row's own.
// Cells are pointed at where they lie (in the export, the mapping files, or made here), so
// that making the rows copies almost nothing.
struct OrderRows {
    OrderRows();
    ~OrderRows();
    OrderRows(const OrderRows&) = delete;
    OrderRows& operator=(const OrderRows&) = delete;

    struct Row {
        std::span<const size_t> columns;  // where its own cells go
        size_t first;                     // its own cells in `own`, one for each of the columns
    };
    std::array<const CellValue*, SAGE_COLUMN_COUNT> base{};  // the cells every row of the order has
    std::array<CellValue, SAGE_COLUMN_COUNT> made;           // those of them made for the order
    std::vector<Row> rows;
    std::vector<const CellValue*> own;
    std::vector<CellValue> made_own;  // the rows' own cells made for the order

    // A pointer to each cell of the row.
    void cells_of(size_t row, const CellValue** cells) const;

    // Set while other threads convert orders too: the rows then point at texts of this one's own
    // instead of the export's and the mapping files'. Set it before the first order.
    bool beside_others = false;

    // What make_order_rows keeps from order to order.
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

// The rows of the order made of `rows` (positions in `cmd`, file order); `order` is reused, and
// points into `cmd` and `master`'s tables, which must outlive its use. An Error names the order
// when its data cannot be converted.
void make_order_rows(const DataTable& cmd, const ExportColumns& columns, std::span<const size_t> rows,
                     int64_t trans_number, const MasterData& master, OrderRows& order);

// Appends the rows of the order made of `rows` (positions in `cmd`, file order) to the journal's
// cells, row after row, SAGE_COLUMN_COUNT to a row. An Error names the order when its data
// cannot be converted.
void append_order_rows(const DataTable& cmd, const ExportColumns& columns, std::span<const size_t> rows,
                       int64_t trans_number, const MasterData& master, std::vector<CellValue>& journal_cells);

}  // namespace tallyport
