#include "engine/journal/journal_rows.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/journal/conversion_tables.h"
#include "engine/journal/conversions.h"
#include "engine/journal/order_tax.h"
#include "engine/journal/order_terms.h"
#include "engine/journal/order_tickets.h"
#include "engine/journal/sage_columns.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

std::optional<size_t> optional_column(const DataTable& cmd, std::string_view name) {
    const size_t* c = cmd.find_column(name);
    return c ? std::optional<size_t>(*c) : std::nullopt;
}

bool is_zero(const CellValue& v) {
    return (v.is_integer() && v.as_integer() == 0) || (v.is_real() && v.as_real() == 0.0);
}

CellValue zero_as_integer(const CellValue& v) { return is_zero(v) ? CellValue::integer(0) : v; }

// Minus a sum; negating a real zero keeps its sign (-0.0), as the tax amount shows.
CellValue negated(const CellValue& v) {
    if (v.is_integer()) return CellValue::integer(-v.as_integer());
    if (v.is_real()) return CellValue::real(-v.as_real());
    return v;
}

CellValue integer(int64_t v) { return CellValue::integer(v); }
CellValue text(std::string_view t) { return CellValue::text(t); }

// The cells that are the same in every journal row.
JournalRow invoice_template(const CellValue& empty_text) {
    return [&] {
        JournalRow r(SAGE_COLUMN_COUNT, empty_text);
        const CellValue no = text("FALSE");
        for (size_t c :
             {sage_column("Credit Memo"), sage_column("Progress Billing Invoice"), sage_column("Quote"),
              sage_column("Drop Ship"), sage_column("Note Prints After Line Items"),
              sage_column("Stmt Note Prints Before Ref"), sage_column("Beginning Balance Transaction"),
              sage_column("Apply To Sales Order"), sage_column("Apply to Proposal")})
            r[c] = no;
        for (size_t c :
             {sage_column("Invoice/CM Distribution"), sage_column("Apply to Invoice Distribution"),
              sage_column("Quantity"), sage_column("SO/Proposal Distribution"), sage_column("Unit Price"),
              sage_column("Tax Type"), sage_column("Weight"), sage_column("U/M No. of Stocking Units"),
              sage_column("Stocking Quantity"), sage_column("Stocking Unit Price"),
              sage_column("Transaction Period"), sage_column("Retainage Percent"),
              sage_column("Recur Number"), sage_column("Recur Frequency")})
            r[c] = integer(0);
        r[sage_column("Accounts Receivable Account")] = integer(121);
        return r;
    }();
}

// The cells of its own that each kind of row has, in the order make_order_rows gives them.
constexpr size_t TAX_ROW_COLUMNS[] = {sage_column("Description"), sage_column("G/L Account"),
                                      sage_column("Amount"), sage_column("Sales Tax Agency ID")};
constexpr size_t LINE_ROW_COLUMNS[] = {sage_column("Invoice/CM Distribution"),
                                       sage_column("Quantity"),
                                       sage_column("Item ID"),
                                       sage_column("Description"),
                                       sage_column("G/L Account"),
                                       sage_column("Unit Price"),
                                       sage_column("Tax Type"),
                                       sage_column("Amount"),
                                       sage_column("U/M ID"),
                                       sage_column("U/M No. of Stocking Units"),
                                       sage_column("Stocking Quantity"),
                                       sage_column("Stocking Unit Price")};

constexpr size_t TAX_ROW_CELLS = std::size(TAX_ROW_COLUMNS);
constexpr size_t LINE_ROW_CELLS = std::size(LINE_ROW_COLUMNS);

// A product line: the order's rows that agree in Product ID, Product Name, Unit Price and Location.
// The cells taken from the export are pointed at, not copied.
struct ProductLine {
    const CellValue *product_id, *product_name;
    CellValue quantity, subtotal, unit_price;
    const CellValue *uom, *location;
};

// The first cell that is not empty; an empty cell when there is none.
const CellValue* first_non_empty(const DataTable& cmd, std::span<const size_t> rows, size_t column) {
    static const CellValue none;
    for (size_t row : rows)
        if (!cmd.at(row, column).is_empty()) return &cmd.at(row, column);
    return &none;
}

// Orders of this many rows or fewer are grouped by comparing each row with the lines found
// before it, which gives the groups of group_positions without building its tables.
constexpr size_t FEW_ROWS = 32;

// The rows of each group of `rows` by the cells of `keys` (first appearance, empty keys kept),
// into `groups` (reused): their rows one group after the other, and where each group ends.
struct Groups {
    std::vector<size_t> rows, ends;
    std::vector<uint32_t> group_of;
};

void group_rows(const DataTable& cmd, std::span<const size_t> rows, std::span<const size_t> keys,
                Groups& groups) {
    groups.rows.clear();
    groups.ends.clear();
    if (rows.size() > FEW_ROWS) {
        for (const RowPositions& group :
             group_positions(cmd, rows, keys, GroupOrder::FirstAppearance, EmptyKeys::Keep)) {
            groups.rows.insert(groups.rows.end(), group.begin(), group.end());
            groups.ends.push_back(groups.rows.size());
        }
        return;
    }
    const auto same_key = [&](size_t a, size_t b) {
        for (size_t c : keys)
            if (!values_equal(cmd.at(a, c), cmd.at(b, c))) return false;
        return true;
    };
    std::vector<size_t>& firsts = groups.ends;  // the first row of each group until the end
    groups.group_of.clear();
    for (size_t row : rows) {
        size_t g = 0;
        while (g < firsts.size() && !same_key(firsts[g], row)) ++g;
        if (g == firsts.size()) firsts.push_back(row);
        groups.group_of.push_back(uint32_t(g));
    }
    const size_t count = firsts.size();
    groups.ends.clear();
    for (size_t g = 0; g < count; ++g) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (groups.group_of[i] == g) groups.rows.push_back(rows[i]);
        groups.ends.push_back(groups.rows.size());
    }
}

// The distinct tickets of the order that are not empty, in order of first appearance.
const std::vector<CellValue>& distinct_tickets(const DataTable& cmd, const ExportColumns& col,
                                               std::span<const size_t> rows,
                                               std::vector<CellValue>& tickets) {
    tickets.clear();
    if (!col.ticket) return tickets;
    if (rows.size() > FEW_ROWS) {
        tickets = distinct_non_empty_at(cmd, rows, *col.ticket);
        return tickets;
    }
    for (size_t row : rows) {
        const CellValue& ticket = cmd.at(row, *col.ticket);
        if (ticket.is_empty()) continue;
        if (std::none_of(tickets.begin(), tickets.end(),
                         [&](const CellValue& seen) { return values_equal(seen, ticket); }))
            tickets.push_back(ticket);
    }
    return tickets;
}

std::vector<ProductLine>& product_lines(const DataTable& cmd, const ExportColumns& col,
                                        std::span<const size_t> rows, const std::string& order_text,
                                        Groups& groups, std::vector<ProductLine>& lines) {
    for (const auto& [present, name] : {std::pair{col.location.has_value(), "Location"},
                                        std::pair{col.unit_of_measure.has_value(), "Unit of Measure"}}) {
        if (!present)
            throw Error(std::string("The CMD file has no '") + name +
                        "' column, which the product lines of order " + order_text + " need.");
    }
    const size_t keys[] = {col.product_id, col.product_name, col.unit_price, *col.location};
    const std::string where = "order " + order_text;
    group_rows(cmd, rows, keys, groups);
    lines.clear();
    for (size_t g = 0, begin = 0; g < groups.ends.size(); begin = groups.ends[g++]) {
        const std::span<const size_t> line_rows(groups.rows.data() + begin, groups.ends[g] - begin);
        const size_t first = line_rows.front();
        const CellValue& price = cmd.at(first, col.unit_price);
        lines.push_back({&cmd.at(first, col.product_id), &cmd.at(first, col.product_name),
                         zero_as_integer(sum_positions(cmd, line_rows, col.quantity, where)),
                         zero_as_integer(sum_positions(cmd, line_rows, col.subtotal, where)),
                         is_zero(price) ? integer(0) : price,
                         first_non_empty(cmd, line_rows, *col.unit_of_measure),
                         &cmd.at(first, *col.location)});
    }
    return lines;
}

}  // namespace

ExportColumns::ExportColumns(const DataTable& cmd)
    : order(cmd.column_index("Order")),
      customer(cmd.column_index("Customer")),
      dispatch_date(cmd.column_index("Dispatch Date")),
      product_id(cmd.column_index("Product ID")),
      product_name(cmd.column_index("Product Name")),
      quantity(cmd.column_index("Quantity")),
      unit_price(cmd.column_index("Unit Price")),
      subtotal(cmd.column_index("Subtotal")),
      city(cmd.column_index("City")),
      state(cmd.column_index("State")),
      location(optional_column(cmd, "Location")),
      unit_of_measure(optional_column(cmd, "Unit of Measure")),
      ticket(optional_column(cmd, "Ticket")),
      address_1(optional_column(cmd, "Address 1")),
      address_2(optional_column(cmd, "Address 2")),
      zip(optional_column(cmd, "Zip")),
      po(optional_column(cmd, "PO #")),
      project(optional_column(cmd, "Project")),
      price_source(optional_column(cmd, "Price Source")),
      sales_tax_basis(optional_column(cmd, "Sales Tax Basis")),
      state_tax(optional_column(cmd, "State Tax")),
      county_tax(optional_column(cmd, "County Tax")) {}

// Made once for each OrderRows, so once for each thread that converts: every journal cell that
// holds the empty text shares `empty`'s storage, and threads that converted orders side by side
// on one storage would wait for each other at every copy. (No thread_local objects: MinGW runs
// their destructors after it has freed their storage.)
struct OrderRows::Scratch {
    CellValue empty = CellValue::text("");
    JournalRow fixed = invoice_template(empty);
    // Reused from order to order.
    std::vector<CellValue> tickets;
    Groups groups;
    std::vector<ProductLine> lines;

    // A delivery location's tax values and its texts as the journal has them. Orders mostly
    // repeat a few locations, so each is worked out once here; the mapping's cells are then
    // not copied by every converting thread at once.
    struct Location {
        CellValue city, state;
        OrderTax tax;
    };
    struct LocationKey {
        std::string city, state;
        bool exempt;
    };
    using LocationView = std::tuple<std::string_view, std::string_view, bool>;
    // Looked up by views of the order's texts, without making strings of them.
    struct LocationOrder {
        using is_transparent = void;
        static LocationView view(const LocationKey& k) { return {k.city, k.state, k.exempt}; }
        static LocationView view(const LocationView& v) { return v; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return view(a) < view(b);
        }
    };
    std::map<LocationKey, Location, LocationOrder> locations;

    // With orders converted on several threads at once, each thread's rows point at its own
    // copies of the export's and the mapping's texts that several cells hold: threads copying
    // one text side by side would wait for each other at its count of uses. A text of one cell
    // alone is met by one order only. The copies stay where they are.
    bool own_copies = false;
    static constexpr size_t OWN_COPIES = 4096;          // past these, texts are pointed at where they lie
    std::unordered_map<const char*, CellValue> copies;  // by where the text's characters lie

    const CellValue* own_copy(const CellValue* cell) {
        if (!own_copies || !cell->is_text()) return cell;
        const std::string_view text = cell->as_text();
        if (auto found = copies.find(text.data()); found != copies.end()) return &found->second;
        if (copies.size() == OWN_COPIES || !cell->is_shared_text()) return cell;
        return &copies.emplace(text.data(), CellValue::text(text)).first->second;
    }
    void own_copy_in_place(CellValue& cell) {
        if (own_copies && cell.is_text()) cell = CellValue::text(cell.as_text());
    }

    // Its entries stay where they are while the scratch lives.
    const Location& location(const std::string& city, const std::string& state, const CellValue& basis,
                             const TaxIndex& taxes, std::string_view order_text) {
        const bool exempt = is_tax_exempt(basis);
        const LocationView key{city, state, exempt};
        auto found = locations.find(key);
        if (found == locations.end()) {
            Location made{text(city), text(state), order_tax(city, state, basis, taxes, order_text)};
            for (CellValue* cell :
                 {&made.tax.sales_tax_id, &made.tax.tax_row_1_desc, &made.tax.tax_row_2_desc,
                  &made.tax.tax_row_1_agency, &made.tax.tax_row_2_agency})
                own_copy_in_place(*cell);
            found = locations.emplace(LocationKey{city, state, exempt}, std::move(made)).first;
        }
        return found->second;
    }
};

OrderRows::OrderRows() : scratch_(std::make_unique<Scratch>()) {}
OrderRows::~OrderRows() = default;

void make_order_rows(const DataTable& cmd, const ExportColumns& col, std::span<const size_t> rows,
                     int64_t trans_number, const MasterData& master, OrderRows& order) {
    OrderRows::Scratch& scratch = *order.scratch_;
    scratch.own_copies = order.beside_others;
    const CellValue* const empty_text = &scratch.empty;
    const size_t first = rows.front();
    const auto cell = [&](size_t c) -> const CellValue& { return cmd.at(first, c); };
    // The first row's cell through safe_val: the empty text for an empty cell or a missing column.
    const auto optional_text = [&](const std::optional<size_t>& c) -> const CellValue* {
        return c && !cell(*c).is_empty() ? scratch.own_copy(&cell(*c)) : empty_text;
    };
    const auto trimmed = [&](size_t c) {
        return cell(c).is_empty() ? std::string() : trim(text_form(cell(c)));
    };

    const CellValue& order_id = cell(col.order);
    const std::string order_text = text_form(order_id);
    const CellValue& customer_name = cell(col.customer);
    const CellValue& dispatch_date = cell(col.dispatch_date);

    const RowRecord& customer = master.customers.find(customer_name);
    const CellValue* customer_id = record_cell(customer, "Customer ID");
    const OrderTerms terms = order_terms(customer, dispatch_date, customer_name, order_text);
    const CellValue no_basis;
    const OrderRows::Scratch::Location& location = scratch.location(
        trimmed(col.city), trimmed(col.state), col.sales_tax_basis ? cell(*col.sales_tax_basis) : no_basis,
        master.taxes, order_text);
    const OrderTax& tax = location.tax;
    const std::string where = "order " + order_text;
    const CellValue total_state_tax =
        col.state_tax ? sum_positions(cmd, rows, *col.state_tax, where) : integer(0);
    const CellValue total_county_tax =
        col.county_tax ? sum_positions(cmd, rows, *col.county_tax, where) : integer(0);
    OrderTickets tickets = order_tickets(order_id, distinct_tickets(cmd, col, rows, scratch.tickets));
    const std::vector<ProductLine>& lines =
        product_lines(cmd, col, rows, order_text, scratch.groups, scratch.lines);
    const size_t tax_rows = tax.tax_rows();
    const int64_t num_distributions = int64_t(tax_rows + lines.size());

    // Every row of the invoice carries the per-order values; the row kinds differ only in the
    // distribution columns set below. Cells of the export and the mapping files are pointed at.
    const JournalRow& fixed = scratch.fixed;
    for (size_t c = 0; c < SAGE_COLUMN_COUNT; ++c) order.base[c] = &fixed[c];
    const auto made = [&](size_t column, CellValue value) {
        order.made[column] = std::move(value);
        order.base[column] = &order.made[column];
    };
    order.base[sage_column("Customer ID")] = scratch.own_copy(customer_id ? customer_id : &customer_name);
    made(sage_column("Invoice/CM #"), std::move(tickets.invoice_number));
    made(sage_column("Date"), text(format_date(dispatch_date)));
    order.base[sage_column("Quote #")] = optional_text(col.project);
    made(sage_column("Ship to Name"), std::move(tickets.ticket_detail));
    order.base[sage_column("Ship to Address-Line One")] = optional_text(col.address_1);
    order.base[sage_column("Ship to Address-Line Two")] = optional_text(col.address_2);
    order.base[sage_column("Ship to City")] = &location.city;
    order.base[sage_column("Ship to State")] = &location.state;
    order.base[sage_column("Ship to Zipcode")] = optional_text(col.zip);
    order.base[sage_column("Customer PO")] = optional_text(col.po);
    order.base[sage_column("Ship Via")] = optional_text(col.location);
    made(sage_column("Date Due"), text(add_days_to_date(dispatch_date, integer(30))));
    made(sage_column("Discount Date"), text(terms.discount_date));
    made(sage_column("Displayed Terms"), text(terms.displayed_terms));
    order.base[sage_column("Sales Tax ID")] = &tax.sales_tax_id;
    made(sage_column("Number of Distributions"), integer(num_distributions));
    order.base[sage_column("SO/Proposal Number")] = optional_text(col.price_source);
    made(sage_column("Transaction Number"), integer(trans_number));

    // Each row is the base with its own cells: the tax rows', then the product lines'. The
    // cells made here are reserved for at once, so that pointing at them stays valid.
    order.rows.clear();
    order.own.clear();
    order.made_own.clear();
    order.made_own.reserve(TAX_ROW_CELLS * tax_rows + LINE_ROW_CELLS * lines.size());
    const auto own = [&](CellValue value) {
        order.made_own.push_back(std::move(value));
        order.own.push_back(&order.made_own.back());
    };
    const auto add_tax_row = [&](const CellValue& desc, const CellValue& amount, const CellValue& agency) {
        order.rows.push_back({TAX_ROW_COLUMNS, order.own.size()});
        order.own.push_back(&desc);    // Description
        own(integer(tax.tax_gl));      // G/L Account
        own(amount);                   // Amount
        order.own.push_back(&agency);  // Sales Tax Agency ID
    };
    add_tax_row(tax.tax_row_1_desc, tax.exempt ? integer(0) : negated(total_state_tax), tax.tax_row_1_agency);
    if (tax_rows == 2) add_tax_row(tax.tax_row_2_desc, negated(total_county_tax), tax.tax_row_2_agency);

    for (size_t i = 0; i < lines.size(); ++i) {
        const ProductLine& line = lines[i];
        order.rows.push_back({LINE_ROW_COLUMNS, order.own.size()});
        own(integer(int64_t(i) + 1));  // Invoice/CM Distribution
        own(line.quantity);            // Quantity
        order.own.push_back(line.product_id->is_empty() ? empty_text
                                                        : scratch.own_copy(line.product_id));  // Item ID
        order.own.push_back(
            line.product_name->is_empty() ? empty_text : scratch.own_copy(line.product_name));  // Description
        // The export's product ID goes into the journal; Sage's spelling only finds the account.
        own(integer(master.items ? master.items->gl_account(map_product_id(*line.product_id), *line.location)
                                 : plant_gl_account(*line.location)));  // G/L Account
        own(line.unit_price);                                           // Unit Price
        own(integer(1));                                                // Tax Type
        own(negated(line.subtotal));                                    // Amount
        own(text(sage_uom(*line.uom)));                                 // U/M ID
        own(integer(1));                                                // U/M No. of Stocking Units
        own(line.quantity);                                             // Stocking Quantity
        own(line.unit_price);                                           // Stocking Unit Price
    }
}

void OrderRows::cells_of(size_t row, const CellValue** cells) const {
    for (size_t c = 0; c < SAGE_COLUMN_COUNT; ++c) cells[c] = base[c];
    const Row& r = rows[row];
    for (size_t i = 0; i < r.columns.size(); ++i) cells[r.columns[i]] = own[r.first + i];
}

void append_order_rows(const DataTable& cmd, const ExportColumns& columns, std::span<const size_t> rows,
                       int64_t trans_number, const MasterData& master,
                       std::vector<CellValue>& journal_cells) {
    OrderRows order;
    make_order_rows(cmd, columns, rows, trans_number, master, order);
    const CellValue* cells[SAGE_COLUMN_COUNT];
    for (size_t r = 0; r < order.rows.size(); ++r) {
        order.cells_of(r, cells);
        for (const CellValue* cell : cells) journal_cells.push_back(*cell);
    }
}

}  // namespace tallyport
