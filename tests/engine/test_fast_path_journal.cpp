// The conversion walks the export by row positions and looks master data up through indexes.
// Here a generated export of realistic size is converted a second time the slow, literal way
// (copied row groups, sums over tables, a linear scan of each mapping file per look-up), and
// the two journals must agree cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "engine/csv/read_csv.h"
#include "engine/journal/conversion_tables.h"
#include "engine/journal/conversions.h"
#include "engine/journal/order_terms.h"
#include "engine/journal/order_tickets.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/transform.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"
#include "tools/samples/export_workbook.h"
#include "tools/samples/mapping_defaults.h"

namespace tallyport {
namespace {

CellValue txt(std::string_view t) { return CellValue::text(t); }
CellValue num(int64_t v) { return CellValue::integer(v); }

// The first row whose cell in `column` satisfies `matches`, as a record; the empty record when none.
template <typename Match>
RowRecord first_row_where(const DataTable& table, std::string_view column, Match matches) {
    // The column is resolved once, before the scan. Rows are then tried from the top, so among
    // duplicates the uppermost one wins.
    const size_t c = table.column_index(column);
    for (size_t r = 0; r < table.row_count(); ++r)
        if (matches(table.at(r, c))) return table.record(r);
    // Callers rely on this empty record: its get() calls fall back to the defaults they pass, so a
    // failed look-up needs no separate branch.
    return {};
}

// An order without a customer name matches nobody, and empty name cells in the list are skipped,
// so two empty cells never count as the same customer.
RowRecord scan_customer(const CellValue& name, const DataTable& customers) {
    if (name.is_empty()) return {};
    return first_row_where(customers, "Customer Name",
                           [&](const CellValue& v) { return !v.is_empty() && values_equal(v, name); });
}

// City and state must both match in the same row, ignoring case. The order's values are also
// trimmed here, while the mapping's cells are only upper-cased. The first matching row wins, and
// an order lacking either value gets the empty record.
RowRecord scan_tax(const std::string& city, const std::string& state, const DataTable& taxes) {
    if (city.empty() || state.empty()) return {};
    const std::string city_key = to_upper(trim(city)), state_key = to_upper(trim(state));
    const size_t state_column = taxes.column_index("State");
    const size_t city_column = taxes.column_index("City");
    for (size_t r = 0; r < taxes.row_count(); ++r) {
        const CellValue &c = taxes.at(r, city_column), &s = taxes.at(r, state_column);
        // Cells that are not text are passed over before as_text() is called on them.
        if (c.is_text() && s.is_text() && to_upper(c.as_text()) == city_key &&
            to_upper(s.as_text()) == state_key)
            return taxes.record(r);
    }
    return {};
}

// The plant's account, taken from the location, is the answer unless the item list offers
// something more specific. No item list, an empty product, an unlisted product and an unusable
// account all end there.
int64_t scan_gl_account(const CellValue& product_id, const CellValue& location, const DataTable* items) {
    const int64_t plant = plant_gl_account(location);
    if (!items || product_id.is_empty()) return plant;
    const RowRecord item = first_row_where(
        *items, "Item ID", [&](const CellValue& v) { return !v.is_empty() && values_equal(v, product_id); });
    if (item.empty()) return plant;
    const std::optional<int64_t> account = to_whole_number(item.get("G/L Sales Account"));
    // An item's own account counts only if it reads as a whole number and is not itself a plant
    // sales account. In that last case the order line's location decides the plant, not the item
    // list.
    return !account || is_plant_sales_account(*account) ? plant : *account;
}

bool is_zero(const CellValue& v) { return v.is_number() && v.as_double() == 0.0; }
// A sum of real cells can come out as real 0.0. The journals are compared by kind as well as text,
// so zero needs one fixed form, integer 0.
CellValue zero_as_integer(const CellValue& v) { return is_zero(v) ? num(0) : v; }
// The kind is kept: integer 5 becomes integer -5 and real 2.5 becomes real -2.5. Cells that are
// not numbers pass through unchanged.
CellValue negated(const CellValue& v) {
    return v.is_integer() ? num(-v.as_integer()) : v.is_real() ? CellValue::real(-v.as_real()) : v;
}
std::string trimmed_text(const CellValue& v) { return v.is_empty() ? std::string() : trim(text_form(v)); }

// The values repeated on each journal row of one order. The struct is filled by position, so the
// order of these fields must match the initializer in reference_transform.
struct Order {
    CellValue customer_id, invoice_number, date, project, ticket_detail, addr1, addr2, city, state, zip, po,
        via, date_due, discount_date, terms, sales_tax_id, distributions, price_source, trans_number;
};
// The values that differ between an order's journal rows, whether tax row or product line. These
// too are filled by position.
struct Distribution {
    CellValue dist_num, quantity, item_id, description, gl, unit_price, tax_type, amount, uom, stocking_units,
        agency;
};

// Lays the cells out in the journal's column order, by position alone, so one cell added or
// dropped shifts all that follow. Quantity and unit price each fill two columns, and the flags are
// the text FALSE, not a boolean.
JournalRow journal_row(const Order& o, const Distribution& d) {
    const CellValue e = txt(""), no = txt("FALSE"), zero = num(0);
    return {o.customer_id,
            o.invoice_number,
            e,
            no,
            no,
            o.date,
            e,
            no,
            o.project,
            e,
            no,
            o.ticket_detail,
            o.addr1,
            o.addr2,
            o.city,
            o.state,
            o.zip,
            e,
            o.po,
            o.via,
            e,
            o.date_due,
            e,
            o.discount_date,
            o.terms,
            e,
            num(121),
            o.sales_tax_id,
            e,
            no,
            e,
            no,
            e,
            no,
            o.distributions,
            d.dist_num,
            zero,
            no,
            no,
            d.quantity,
            o.price_source,
            d.item_id,
            e,
            zero,
            d.description,
            d.gl,
            d.unit_price,
            d.tax_type,
            e,
            zero,
            d.amount,
            d.uom,
            d.stocking_units,
            d.quantity,
            d.unit_price,
            e,
            d.agency,
            zero,
            o.trans_number,
            e,
            e,
            zero,
            zero,
            zero};
}

// The conversion of an export as the algorithm reads, one table operation at a time.
TransformResult reference_transform(const fixture::MappingSet& files, const std::filesystem::path& cmd_file) {
    const DataTable cmd = read_workbook(cmd_file);
    const DataTable customers = read_csv_table(files.customers, CsvRead::Strict);
    const DataTable taxes = read_workbook(files.tax);
    const DataTable items = read_csv_table(files.items, CsvRead::Lenient);

    TransformResult result{DataTable(sage_column_names()), {}};
    // Voided rows are split off first, so they add nothing to sums, line counts or transaction
    // numbers. An order whose rows are all void has no group below and uses up no number.
    DataTable kept = DataTable::with_columns_of(cmd), voided = DataTable::with_columns_of(cmd);
    for (size_t r = 0; r < cmd.row_count(); ++r) {
        const bool is_void = to_lower(text_form(cmd.at(r, "Status"))) == "void";
        (is_void ? voided : kept).append_row_of(cmd, r);
    }
    result.voided_tickets = distinct_values(voided, "Ticket", false);
    // Sorting makes the list independent of the export's row order; the test compares it position
    // by position.
    std::sort(result.voided_tickets.begin(), result.voided_tickets.end(),
              [](const CellValue& a, const CellValue& b) { return compare_values(a, b) < 0; });

    int64_t trans_number = 0;
    // Orders come out in ascending order of their key, not as the export lists them, and rows
    // without an order number are dropped. Voided tickets were collected before this, so theirs
    // are still reported.
    for (const RowGroup& group : group_rows(kept, {"Order"}, GroupOrder::Ascending, EmptyKeys::Drop)) {
        const DataTable& rows = group.rows;
        // The order's customer, date, address and tax basis are read from its first remaining row;
        // later rows contribute only tickets, sums and product lines.
        const RowRecord first = rows.record(0);
        const CellValue order_id = first.get("Order"), name = first.get("Customer"),
                        when = first.get("Dispatch Date");
        const RowRecord customer = scan_customer(name, customers);
        const OrderTerms terms = order_terms(customer, when, name, text_form(order_id));
        const OrderTickets tickets = order_tickets(order_id, distinct_values(rows, "Ticket", false));
        const std::string city = trimmed_text(first.get("City")), state = trimmed_text(first.get("State"));
        const std::string state_key = to_upper(state);
        const bool exempt = to_lower(text_form(first.get("Sales Tax Basis"))) == "tax exempt";
        const RowRecord location = exempt ? RowRecord() : scan_tax(city, state, taxes);
        const bool wi = state_key == "WI";

        CellValue tax_id, desc1, agency1, desc2 = txt(""), agency2 = txt("");
        // One tax row is the rule for exempt orders and for towns the mapping lacks; only a
        // mapping row can raise the count.
        int64_t tax_rows = 1;
        if (exempt) {
            tax_id = txt(state_key == "MN" ? "MN EXE" : "EXE WI");
            desc1 = txt(wi ? "Exempt Wisconsin" : "Exempt Minnesota");
            agency1 = txt(wi ? "EXE WI" : "MN EXE");
        } else {
            // For a town the mapping lacks, location is empty and each get() returns its default,
            // so the order still receives a complete tax row.
            tax_id = location.get("Sage_Tax_ID", txt(wi ? "EXE WI" : "MN EXE"));
            desc1 = location.get("Tax_Row_1_Description", txt("Wisconsin State Sales Tax"));
            agency1 = location.get("Tax_Row_1_Agency_ID", txt("WI"));
            desc2 = location.get("Tax_Row_2_Description", txt(""));
            agency2 = location.get("Tax_Row_2_Agency_ID", txt(""));
            // The result is dereferenced directly, so the mapping's count must read as a whole
            // number. Further down only the value 2 makes a difference.
            tax_rows = *read_whole_number(location.get("Tax_Row_Count", num(1)));
        }
        // Rows that agree in all four columns merge into one line; the same product at another
        // price or plant stays separate. Lines keep the order in which they first appear, and rows
        // with empty keys are kept, so their amounts are not lost.
        const auto lines = group_rows(rows, {"Product ID", "Product Name", "Unit Price", "Location"},
                                      GroupOrder::FirstAppearance, EmptyKeys::Keep);

        // The distribution count covers tax rows and product lines: three lines with two tax rows
        // give 5. The transaction number rises here, once per order, starting at 1. A customer not
        // in the list is entered under the export's name.
        const Order o{customer.get("Customer ID", name),
                      tickets.invoice_number,
                      txt(format_date(when)),
                      safe_val(first.get("Project")),
                      tickets.ticket_detail,
                      safe_val(first.get("Address 1")),
                      safe_val(first.get("Address 2")),
                      txt(city),
                      txt(state),
                      safe_val(first.get("Zip")),
                      safe_val(first.get("PO #")),
                      safe_val(first.get("Location")),
                      txt(add_days_to_date(when, num(30))),
                      txt(terms.discount_date),
                      txt(terms.displayed_terms),
                      tax_id,
                      num(int64_t(lines.size()) + (tax_rows == 2 ? 2 : 1)),
                      safe_val(first.get("Price Source")),
                      num(++trans_number)};
        const CellValue zero = num(0), empty = txt(""), gl = num(wi ? 251 : 253);
        // Each order opens with this row, even when exempt, where the amount is integer 0.
        // Otherwise the state tax is summed over all the order's rows and its sign turned.
        result.journal.append_row(
            journal_row(o, {zero, zero, empty, desc1, gl, zero, zero,
                            exempt ? zero : negated(sum_values(rows, "State Tax")), empty, zero, agency1}));
        if (tax_rows == 2 && !exempt) {
            result.journal.append_row(
                journal_row(o, {zero, zero, empty, desc2, gl, zero, zero,
                                negated(sum_values(rows, "County Tax")), empty, zero, agency2}));
        }
        // Product lines are numbered from 1 within each order. Tax rows hold 0 instead, which the
        // test later uses to recognise them.
        int64_t dist_num = 0;
        for (const RowGroup& line : lines) {
            const RowRecord line_first = line.rows.record(0);
            const CellValue price = line_first.get("Unit Price");
            const CellValue quantity = zero_as_integer(sum_values(line.rows, "Quantity"));
            // Quantity keeps its sign while the subtotal is negated: 125.5 is written as -125.5.
            // The zero is normalised before negating, so no negative zero arises. The account is
            // looked up under the mapped product ID, but the row shows the export's own ID.
            result.journal.append_row(journal_row(
                o, {num(++dist_num), quantity, safe_val(line_first.get("Product ID")),
                    safe_val(line_first.get("Product Name")),
                    num(scan_gl_account(map_product_id(line_first.get("Product ID")),
                                        line_first.get("Location"), &items)),
                    is_zero(price) ? zero : price, num(1),
                    negated(zero_as_integer(sum_values(line.rows, "Subtotal"))),
                    txt(sage_uom(first_non_empty(line.rows, "Unit of Measure"))), num(1), empty}));
        }
    }
    return result;
}

// Puts the kind's number before the text, so a failure message tells integer 5 from text 5.
std::string describe(const CellValue& v) { return std::to_string(int(v.kind())) + ":" + text_form(v); }

// Generates one export with its mapping files, converts it once by reference_transform, checks
// that the data reaches the special cases, then runs the real conversion at each pool size against
// that same reference.
TEST(FastPathJournal, GeneratedExportGivesTheJournalOfThePlainTableOperations) {
    const fixture::ScratchFolder folder;
    const fixture::MappingSet files{folder / "customers.CSV", folder / "items.CSV", folder / "tax.xlsx"};
    samples::write_customer_list(files.customers);
    samples::write_item_list(files.items);
    samples::write_tax_mapping(files.tax);
    samples::ExportOptions options;
    // A fixed seed keeps the generated export repeatable, so a reported row can be found again.
    options.seed = 20;
    options.max_rows = 20000;
    const std::filesystem::path cmd_file = folder / "export.xlsx";
    ASSERT_EQ(samples::write_generated_export(cmd_file, options), 20000u);

    const TransformResult plain = reference_transform(files, cmd_file);

    // The export must hold what the conversion treats apart: voided tickets, exempt orders,
    // towns the mapping lacks and locations with two tax rows.
    ASSERT_FALSE(plain.voided_tickets.empty());
    std::set<std::string> tax_row_texts;
    const size_t description = sage_column("Description"),
                 distribution = sage_column("Invoice/CM Distribution");
    for (size_t r = 0; r < plain.journal.row_count(); ++r) {
        // Every order has at least one product line after its tax rows, so two neighbouring rows
        // numbered 0 belong to the same order and prove a second tax row.
        if (is_zero(plain.journal.at(r, distribution)) && r + 1 < plain.journal.row_count() &&
            is_zero(plain.journal.at(r + 1, distribution)))
            tax_row_texts.insert("second tax row");
        tax_row_texts.insert(text_form(plain.journal.at(r, description)));
    }
    for (const char* expected :
         {"second tax row", "Exempt Wisconsin", "Exempt Minnesota", "Wisconsin State Sales Tax"})
        EXPECT_TRUE(tax_row_texts.count(expected)) << "the generated export has no " << expected;

    // Whatever the threads reading and converting it.
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const fixture::PoolThreads pool(threads);
        const TransformResult fast = transform_cmd_to_sage(cmd_file, files.customers, files.tax, files.items);
        // Sizes are asserted before the loops, because the indexing below would otherwise run past
        // the shorter result.
        ASSERT_EQ(fast.voided_tickets.size(), plain.voided_tickets.size());
        for (size_t i = 0; i < plain.voided_tickets.size(); ++i)
            EXPECT_EQ(describe(fast.voided_tickets[i]), describe(plain.voided_tickets[i]))
                << "voided ticket " << i;

        ASSERT_EQ(fast.journal.columns(), plain.journal.columns());
        ASSERT_EQ(fast.journal.row_count(), plain.journal.row_count());
        size_t mismatches = 0;
        // The limit is tested between rows, so a row once begun is reported in full and the total
        // may pass 10. It keeps one shifted row from flooding the output.
        for (size_t r = 0; r < plain.journal.row_count() && mismatches < 10; ++r) {
            for (size_t c = 0; c < SAGE_COLUMN_COUNT; ++c) {
                const CellValue &got = fast.journal.at(r, c), &want = plain.journal.at(r, c);
                // Kind is compared besides text, so a number written as text fails even though
                // both look alike.
                if (got.kind() != want.kind() || text_form(got) != text_form(want)) {
                    ADD_FAILURE() << "row " << r << ", column \"" << SAGE_COLUMNS[c]
                                  << "\": " << describe(got) << " instead of " << describe(want);
                    ++mismatches;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tallyport
