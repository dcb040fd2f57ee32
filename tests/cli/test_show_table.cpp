// --show --json is written row by row; what it writes must be the document a JSON library lays
// out for the same table, whatever the texts hold.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/table/data_table.h"
#include "show_table.h"

namespace tallyport::cli {
namespace {

// The document built whole, as the library indents it.
std::string whole_document(const DataTable& table) {
    // ordered_json keeps keys in insertion order, so columns, kinds and rows must be filled in the
    // order the writer emits them; the plain json type would sort them by name.
    nlohmann::ordered_json doc;
    doc["columns"] = table.columns();
    // An explicit array, so that a table without columns gives [] where a default value would be
    // dumped as null. The rows below start the same way for a table with a header only.
    auto kinds = nlohmann::ordered_json::array();
    for (size_t c = 0; c < table.column_count(); ++c) {
        const ColumnKind kind = table.column_kind(c);
        kinds.push_back(kind == ColumnKind::Integer    ? "integer"
                        : kind == ColumnKind::Real     ? "real"
                        : kind == ColumnKind::DateTime ? "date-time"
                                                       : "mixed");
    }
    doc["kinds"] = std::move(kinds);
    auto rows = nlohmann::ordered_json::array();
    for (size_t r = 0; r < table.row_count(); ++r) {
        auto row = nlohmann::ordered_json::array();
        for (size_t c = 0; c < table.column_count(); ++c) {
            const CellValue& cell = table.at(r, c);
            // An empty cell becomes a bare null, while a cell holding the text "" still becomes an
            // object with a kind and a text. The mixed table holds both, so the two can't be
            // confused unnoticed.
            if (cell.is_empty()) {
                row.push_back(nullptr);
                continue;
            }
            const CellValue::Kind k = cell.kind();
            nlohmann::ordered_json value;
            value["kind"] = k == CellValue::Kind::Integer    ? "integer"
                            : k == CellValue::Kind::Real     ? "real"
                            : k == CellValue::Kind::DateTime ? "date-time"
                                                             : "text";
            value["text"] = text_form(cell);
            row.push_back(std::move(value));
        }
        rows.push_back(std::move(row));
    }
    doc["rows"] = std::move(rows);
    // Indent by two spaces, leave non-ASCII characters unescaped, and put U+FFFD in place of bytes
    // that are no UTF-8. With the default error handler the \xFF cell would make dump throw.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string streamed(const DataTable& table) {
    std::ostringstream out;
    write_table_as_json(table, out);
    return out.str();
}

TEST(ShowTableJson, StreamedIsTheWholeDocument) {
    // Texts the writer may not pass through as they are: quotes, backslashes, control
    // characters, other scripts, a byte that is no UTF-8, and a text long enough to span chunks.
    DataTable mixed({"Ticket \"No\"", "Path\\Name", "Notes", "Ünïcödé"});
    mixed.append_row(std::vector<CellValue>{CellValue::integer(7), CellValue::real(2.5),
                                            CellValue::text("tab\there\nnew line\x01"), CellValue()});
    mixed.append_row(std::vector<CellValue>{CellValue(), CellValue::text("C:\\exports\\\"a\".xlsx"),
                                            CellValue::text("caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x9A\x9A"),
                                            CellValue::text(std::string("bad \xFF byte"))});
    // 0x7F lies just past the control characters that JSON must escape, so the library writes it
    // unchanged.
    mixed.append_row(std::vector<CellValue>{CellValue::text(std::string(100000, 'x')), CellValue(),
                                            CellValue::text(""), CellValue::text("\x7F del")});
    // The smallest int64_t has no positive counterpart, so formatting that negates first would
    // overflow. The negative zero shows whether both sides treat its sign alike.
    mixed.append_row(std::vector<CellValue>{
        CellValue::integer(-42), CellValue::integer(std::numeric_limits<int64_t>::min()),
        CellValue::date_time(*DateTime::from_fields(2025, 3, 3, 14, 5, 9, 120)), CellValue::real(-0.0)});
    // Column kinds are set apart from the cells: column 0 is called Integer though its third row
    // holds text. The kinds list must therefore come from the column and each cell's kind from the
    // cell.
    mixed.set_column_kind(0, ColumnKind::Integer);
    mixed.set_column_kind(1, ColumnKind::Real);

    DataTable many({"n"}, ColumnKind::Integer);
    for (int i = 0; i < 5000; ++i) many.append_row(std::vector<CellValue>{CellValue::integer(i)});

    struct Case {
        const char* name;
        DataTable table;
    };
    const Case cases[] = {
        {"mixed texts", mixed},
        {"header only", DataTable({"Only", "Header"})},
        {"no columns", DataTable()},
        {"many rows", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is byte for byte, so indentation, key order and the final newline count
        // as well as the values.
        EXPECT_EQ(streamed(c.table), whole_document(c.table));
    }
}

}  // namespace
}  // namespace tallyport::cli
