// The orders converted in parts on several threads and joined: whatever the cut, the journal's
// bytes, its Sage issues, the voided tickets, the progress texts and the error must be those of
// converting the orders one after the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/csv/held_rows.h"
#include "engine/csv/write_csv.h"
#include "engine/journal/sage_columns.h"
#include "engine/journal/sage_field_limits.h"
#include "engine/journal/transform.h"
#include "engine/table/error.h"
#include "support/pool_threads.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using fixture::date;
using fixture::num;
using fixture::real;
using fixture::txt;

const std::vector<std::string> EXPORT_COLUMNS = {
    "Order",      "Ticket",       "Status",   "Dispatch Date", "Customer",        "Project",  "PO #",
    "Product ID", "Product Name", "Quantity", "Unit Price",    "Unit of Measure", "Subtotal", "State Tax",
    "County Tax", "Location",     "City",     "State",         "Sales Tax Basis"};

MappingTables mapping() {
    DataTable customers({"Customer ID", "Customer Name", "Discount Percent", "Discount Days"});
    customers.append_row(std::vector<CellValue>{txt("ACME01"), txt("Acme Paving"), num(0), num(0)});
    customers.append_row(std::vector<CellValue>{txt("BIRCH01"), txt("Birch Builders"), num(2), num(10)});
    DataTable taxes({"City", "State", "Sage_Tax_ID", "Tax_Row_Count", "Tax_Row_1_Description",
                     "Tax_Row_2_Description", "Tax_Row_1_Agency_ID", "Tax_Row_2_Agency_ID"});
    taxes.append_row(std::vector<CellValue>{txt("Halden"), txt("WI"), txt("WI HAL"), num(2),
                                            txt("WI State Tax"), txt("Halden County Tax"), txt("WI"),
                                            txt("WI HAL")});
    taxes.append_row(std::vector<CellValue>{txt("Pinecrest"), txt("MN"), txt("MN PIN"), num(1),
                                            txt("MN Sales Tax"), CellValue(), txt("MN"), CellValue()});
    DataTable items({"Item ID", "G/L Sales Account"});
    items.append_row(std::vector<CellValue>{txt("CONC4000"), num(4100)});
    return {ReadTable(std::move(customers)), ReadTable(std::move(taxes)), std::move(items), false};
}

// 83 orders in a mixed file order: one to four lines each, taxed in two places or exempt, a few
// voided lines, Project texts too long for Sage (one repeated by an order far away under the
// same ticket, so that it is listed once), and an empty cell now and then.
DataTable export_table() {
    DataTable table(EXPORT_COLUMNS);
    for (int64_t i = 0; i < 83; ++i) {
        const int64_t order = (i * 37) % 83 + 1;
        for (int64_t line = 0; line <= order % 4; ++line) {
            const bool shared_ticket = order == 5 || order == 70;
            const CellValue ticket = num(shared_ticket ? 900000 : 100000 + order * 10 + line);
            const CellValue project =
                order % 3 == 0 || shared_ticket ? txt("A project named at length") : txt("Short");
            table.append_row(std::vector<CellValue>{
                num(order), ticket, txt(order % 11 == 0 && line == 0 ? "Void" : "Delivered"),
                date(2025, 3, int(1 + order % 28)), txt(order % 2 ? "Acme Paving" : "Birch Builders"),
                project, order % 7 == 0 ? CellValue() : txt("PO-" + std::to_string(order)),
                txt(line % 2 ? "Air Kill" : "CONC4000"), txt(line % 2 ? "Air entrainer" : "4000 PSI"),
                real(double(line + 1) * 1.5), real(100.25 + double(line % 2)), txt("YDQ"),
                real(double(order) * 3.25 + double(line)), real(double(order) / 8), real(0.5),
                txt(order % 5 ? "Halden Plant" : "Pinecrest Plant"), txt(order % 5 ? "Halden" : "Pinecrest"),
                txt(order % 5 ? "WI" : "MN"), txt(order % 13 == 0 ? "Tax Exempt" : "Taxable")});
        }
    }
    return table;
}

struct Conversion {
    std::string journal;  // the bytes written
    std::vector<SageFieldIssue> issues;
    std::vector<CellValue> voided;
    std::vector<std::string> progress;
    std::string error;
};

std::string written(const HeldRows& journal, const fixture::ScratchFolder& folder) {
    const auto path = write_new_csv_table(journal, folder / "journal.csv",
                                          [](const std::filesystem::path& taken) { return taken; });
    std::string bytes = fixture::read_text(path);
    std::filesystem::remove(path);
    return bytes;
}

// The orders one after the other, the rows handed on as they are made.
Conversion one_by_one(const DataTable& cmd, const fixture::ScratchFolder& folder) {
    Conversion c;
    HeldRows journal(sage_column_names());
    SageFieldCheck check(journal.columns());
    try {
        c.voided = transform_export_rows(
            cmd, mapping(), [&](const std::string& text) { c.progress.push_back(text); },
            [&](std::vector<CellValue>& cells) {
                check.take_rows(cells);
                journal.append_rows(cells);
            });
        c.journal = written(journal, folder);
        c.issues = std::move(check).issues();
    } catch (const Error& e) {
        c.error = e.what();
    }
    return c;
}

Conversion in_parts(const DataTable& cmd, size_t parts, const fixture::ScratchFolder& folder) {
    Conversion c;
    try {
        ConvertedJournal converted = convert_export_journal(
            cmd, mapping(), [&](const std::string& text) { c.progress.push_back(text); }, {}, parts);
        c.journal = written(converted.journal, folder);
        c.issues = std::move(converted.sage_shortened);
        c.voided = std::move(converted.voided_tickets);
    } catch (const Error& e) {
        c.error = e.what();
    }
    return c;
}

void expect_same(const Conversion& expected, const Conversion& got, size_t parts) {
    SCOPED_TRACE("in " + std::to_string(parts) + " parts");
    EXPECT_EQ(got.error, expected.error);
    EXPECT_EQ(got.progress, expected.progress);
    EXPECT_TRUE(got.journal == expected.journal);
    ASSERT_EQ(got.issues.size(), expected.issues.size());
    for (size_t i = 0; i < got.issues.size(); ++i) {
        EXPECT_EQ(got.issues[i].invoice_number, expected.issues[i].invoice_number);
        EXPECT_EQ(got.issues[i].column, expected.issues[i].column);
        EXPECT_EQ(got.issues[i].shortened, expected.issues[i].shortened);
    }
    ASSERT_EQ(got.voided.size(), expected.voided.size());
    for (size_t i = 0; i < got.voided.size(); ++i)
        EXPECT_EQ(text_form(got.voided[i]), text_form(expected.voided[i]));
}

const size_t PART_COUNTS[] = {1, 2, 7, 83, 200};

// Whatever the cut and the threads converting the parts.
void expect_same_in_parts(const Conversion& expected, const DataTable& cmd,
                          const fixture::ScratchFolder& folder) {
    for (const size_t threads : fixture::POOL_THREADS) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const fixture::PoolThreads pool(threads);
        for (size_t parts : PART_COUNTS) expect_same(expected, in_parts(cmd, parts, folder), parts);
    }
}

TEST(JournalParts, EveryCutGivesTheJournalOfOneByOne) {
    fixture::ScratchFolder folder;
    const DataTable cmd = export_table();
    const Conversion expected = one_by_one(cmd, folder);
    ASSERT_EQ(expected.error, "");
    ASSERT_GT(expected.journal.size(), size_t(10000));
    ASSERT_FALSE(expected.voided.empty());
    // The long Project of the shared ticket is one issue, though its orders fall in different parts.
    size_t shared = 0;
    for (const SageFieldIssue& issue : expected.issues) shared += issue.invoice_number == "900000";
    EXPECT_EQ(shared, 1u);
    expect_same_in_parts(expected, cmd, folder);
}

// Converting beside other threads, a thread points its rows at copies of its own of the export's
// texts that several cells hold, up to a number of them: past it, and with several parts on one
// thread, the journal is the same.
TEST(JournalParts, ManyDistinctTextsGiveTheJournalOfOneByOne) {
    fixture::ScratchFolder folder;
    DataTable cmd(EXPORT_COLUMNS);
    for (int64_t order = 1; order <= 4500; ++order) {
        const std::string n = std::to_string(order);
        // Held by both lines of the order, as a workbook's shared strings are.
        const CellValue project = txt("Project " + n), po = txt("PO-" + n);
        for (int64_t line = 0; line < 2; ++line) {
            cmd.append_row(std::vector<CellValue>{
                num(order), num(100000 + order), txt("Delivered"), date(2025, 3, int(1 + order % 28)),
                txt(order % 2 ? "Acme Paving" : "Birch Builders"), project, po,
                txt(line ? "CONC4000" : "Air Kill"), txt(line ? "4000 PSI" : "Air entrainer"), real(1.5),
                real(100.25), txt("YDQ"), real(150.375), real(7.5), real(0.5), txt("Halden Plant"),
                txt("Halden"), txt("WI"), txt("Taxable")});
        }
    }
    const Conversion expected = one_by_one(cmd, folder);
    ASSERT_EQ(expected.error, "");
    for (const size_t threads : {size_t(2), size_t(8)}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const fixture::PoolThreads pool(threads);
        for (size_t parts : {size_t(2), size_t(16)})
            expect_same(expected, in_parts(cmd, parts, folder), parts);
    }
}

// An order that fails stops the conversion with its error after the texts up to it; a later
// order's error (in a part that may well finish first) never takes its place.
TEST(JournalParts, TheEarliestFailingOrderGivesTheError) {
    fixture::ScratchFolder folder;
    const size_t quantity = 9;
    struct Case {
        std::vector<int64_t> failing;
        const char* message;
    };
    const Case cases[] = {
        {{23, 71}, "'Quantity' holds 'ten' for order 23, which is not a number; only numbers can be summed."},
        {{71}, "'Quantity' holds 'ten' for order 71, which is not a number; only numbers can be summed."},
        {{2, 3, 80},
         "'Quantity' holds 'ten' for order 2, which is not a number; only numbers can be summed."},
    };
    for (const Case& c : cases) {
        DataTable cmd = export_table();
        DataTable broken(EXPORT_COLUMNS);
        for (size_t r = 0; r < cmd.row_count(); ++r) {
            std::vector<CellValue> row(cmd.row(r).begin(), cmd.row(r).end());
            for (int64_t order : c.failing)
                if (row[0].as_integer() == order) row[quantity] = txt("ten");
            broken.append_row(std::move(row));
        }
        const Conversion expected = one_by_one(broken, folder);
        ASSERT_EQ(expected.error, c.message);
        expect_same_in_parts(expected, broken, folder);
    }
}

}  // namespace
}  // namespace tallyport
