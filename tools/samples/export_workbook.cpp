/*
 * Lays billing rows out as a one-sheet workbook, the headings in row 0 and one sheet row for each
 * ExportRow below them. Both public functions do their work inside the callback of replace_file,
 * so everything goes to a temporary path that takes the target's name only once the callback has
 * returned. One walks rows already in memory; the other pulls them from an ExportGenerator one at
 * a time.
 */
#include "tools/samples/export_workbook.h"

#include "tools/samples/replace_file.h"
#include "tools/samples/sample_workbook.h"

namespace tallyport::samples {
namespace {

class ExportSheet {
public:
    ExportSheet(const std::filesystem::path& path, WorkbookStrings strings)
        : book_(path, strings == WorkbookStrings::Inline) {
        // Column numbers are positions in EXPORT_COLUMNS counted from 0: 3 is Customer, 4 Dispatch
        // Date, 21 Project. Moving a column means moving its width too.
        worksheet_set_column(book_.sheet(), 0, 2, 11, nullptr);
        worksheet_set_column(book_.sheet(), 3, 3, 30, nullptr);
        worksheet_set_column(book_.sheet(), 4, 4, 16, nullptr);
        worksheet_set_column(book_.sheet(), 5, 6, 24, nullptr);
        worksheet_set_column(book_.sheet(), 14, 15, 22, nullptr);
        worksheet_set_column(book_.sheet(), 21, 21, 28, nullptr);
        for (size_t c = 0; c < EXPORT_COLUMNS.size(); ++c)
            book_.write_text(0, static_cast<uint16_t>(c), EXPORT_COLUMNS[c]);
    }

    void add(const ExportRow& r) {
        // Row 0 holds the headings, so the counter goes up first and the first record lands in row
        // 1.
        const uint32_t row = ++rows_;
        uint16_t c = 0;
        auto number = [&](double v) { book_.write_number(row, c++, v); };
        auto text = [&](std::string_view v) {
            if (!v.empty()) book_.write_text(row, c, v);  // no value: a blank cell
            // Moves on for a blank cell as well: without an address_2, column 16 stays empty and
            // the city still lands in 17.
            ++c;
        };
        // From here the order of the calls alone decides the column, so it has to follow
        // EXPORT_COLUMNS.
        number(static_cast<double>(r.order));
        number(static_cast<double>(r.ticket));
        text(r.status);
        text(r.customer);
        lxw_datetime when{r.dispatch.date.year, r.dispatch.date.month, r.dispatch.date.day,
                          r.dispatch.hour,      r.dispatch.minute,     0.0};
        worksheet_write_datetime(book_.sheet(), row, c++, &when, book_.date_time());
        text(r.product_id);
        text(r.product_name);
        number(r.quantity);
        text(r.unit_of_measure);
        number(r.unit_price);
        number(r.subtotal);
        number(r.state_tax);
        number(r.county_tax);
        number(r.total);
        text(r.location);
        text(r.address_1);
        text(r.address_2);
        text(r.city);
        text(r.state);
        number(r.zip);
        text(r.po);
        text(r.project);
        text(r.price_source);
        text(r.sales_tax_basis);
    }

    size_t rows() const { return rows_; }
    void close() { book_.close(); }

private:
    SampleWorkbook book_;
    uint32_t rows_ = 0;
};

}  // namespace

void write_export_workbook(const std::filesystem::path& path, std::span<const ExportRow> rows,
                           WorkbookStrings strings) {
    replace_file(path, [&](const std::filesystem::path& temp) {
        ExportSheet sheet(temp, strings);
        for (const ExportRow& row : rows) sheet.add(row);
        // Closed inside the callback, because the rename follows as soon as it returns.
        sheet.close();
    });
}

size_t write_generated_export(const std::filesystem::path& path, const ExportOptions& options,
                              WorkbookStrings strings, const std::function<void(ExportRow&)>& adjust) {
    size_t written = 0;
    replace_file(path, [&](const std::filesystem::path& temp) {
        ExportSheet sheet(temp, strings);
        ExportGenerator generator(options);
        ExportRow row;
        while (generator.next(row)) {
            if (adjust) adjust(row);
            sheet.add(row);
        }
        sheet.close();
        written = sheet.rows();
    });
    return written;
}

}  // namespace tallyport::samples
