#include "show_table.h"

#include <nlohmann/json.hpp>

#include "engine/csv/read_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport::cli {
namespace {

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void add_csv_line(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_field(fields[i]);
    }
    out += '\n';
}

const char* column_kind_name(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Integer:
            return "integer";
        case ColumnKind::Real:
            return "real";
        case ColumnKind::DateTime:
            return "date-time";
        case ColumnKind::Mixed:
            return "mixed";
    }
    return "mixed";
}

const char* cell_kind_name(CellValue::Kind kind) {
    switch (kind) {
        case CellValue::Kind::Integer:
            return "integer";
        case CellValue::Kind::Real:
            return "real";
        case CellValue::Kind::DateTime:
            return "date-time";
        case CellValue::Kind::Text:
        case CellValue::Kind::Empty:
            break;
    }
    return "text";
}

}  // namespace

DataTable read_table_to_show(const ShowOptions& options) {
    const std::string name = path_to_utf8(options.file.filename());
    if (ends_with_ignoring_case(name, ".csv")) {
        return read_csv_table(options.file, options.lenient ? CsvRead::Lenient : CsvRead::Strict);
    }
    return read_workbook(options.file);
}

std::string table_as_csv(const DataTable& table) {
    std::string out;
    add_csv_line(out, table.columns());
    std::vector<std::string> fields(table.column_count());
    for (size_t r = 0; r < table.row_count(); ++r) {
        for (size_t c = 0; c < table.column_count(); ++c) fields[c] = text_form(table.at(r, c));
        add_csv_line(out, fields);
    }
    return out;
}

std::string table_as_json(const DataTable& table) {
    nlohmann::ordered_json doc;
    doc["columns"] = table.columns();
    auto kinds = nlohmann::ordered_json::array();
    for (size_t c = 0; c < table.column_count(); ++c) kinds.push_back(column_kind_name(table.column_kind(c)));
    doc["kinds"] = std::move(kinds);
    auto rows = nlohmann::ordered_json::array();
    for (size_t r = 0; r < table.row_count(); ++r) {
        auto row = nlohmann::ordered_json::array();
        for (size_t c = 0; c < table.column_count(); ++c) {
            const CellValue& cell = table.at(r, c);
            if (cell.is_empty()) {
                row.push_back(nullptr);
            } else {
                nlohmann::ordered_json value;
                value["kind"] = cell_kind_name(cell.kind());
                value["text"] = text_form(cell);
                row.push_back(std::move(value));
            }
        }
        rows.push_back(std::move(row));
    }
    doc["rows"] = std::move(rows);
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tallyport::cli
