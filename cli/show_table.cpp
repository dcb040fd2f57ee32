/*
 * Reads a workbook or CSV file into a table and writes that table as CSV or as JSON. Both writers
 * go through the cells row by row and use the same text forms; the JSON adds each column's and
 * each cell's kind. The small helpers append to a string owned by the writer, which passes it on
 * to the stream in pieces, so the output is not held in memory as a whole.
 */
#include "show_table.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/csv/read_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport::cli {
namespace {

// Quotes a field just when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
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

// Empty shares the name of Text, but write_table_as_json writes null for an empty cell before it
// would ask for a name.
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

// A JSON string as the document writer writes one: printable ASCII as it is, anything else
// (escapes, other characters, bytes that are no UTF-8) through the JSON library itself.
void append_json_string(std::string& out, std::string_view text) {
    // Bytes from 0x80 up fail one of the two bounds whether char is signed or not, so they take
    // the slower way below.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) {
        out.append(1, '"').append(text).append(1, '"');
        return;
    }
    // With the replace handler, bytes that are no UTF-8 become the replacement character; the
    // default handler would throw in the middle of the output.
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The cell's text form as a JSON string, without a copy of a text or the string of a number.
void append_cell_text(std::string& out, const CellValue& cell) {
    if (cell.is_text()) {
        append_json_string(out, cell.as_text());
    } else if (cell.is_integer()) {
        // A 64-bit integer takes at most 20 characters with its sign, so the buffer suffices and
        // the error code of to_chars is not looked at.
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), cell.as_integer()).ptr;
        out.append(1, '"').append(digits, end).append(1, '"');
    } else {
        append_json_string(out, text_form(cell));
    }
}

}  // namespace

// The ending alone decides, in upper or lower case: whatever is not .csv goes to the workbook
// reader, where --lenient has no effect.
DataTable read_table_to_show(const ShowOptions& options) {
    const std::string name = path_to_utf8(options.file.filename());
    if (ends_with_ignoring_case(name, ".csv")) {
        return read_csv_table(options.file, options.lenient ? CsvRead::Lenient : CsvRead::Strict);
    }
    return read_workbook(options.file);
}

void write_table_as_csv(const DataTable& table, std::ostream& out) {
    std::string line;
    add_csv_line(line, table.columns());
    out << line;
    // One row's buffer, used again for each row; every field is overwritten before the line is
    // built.
    std::vector<std::string> fields(table.column_count());
    for (size_t r = 0; r < table.row_count(); ++r) {
        for (size_t c = 0; c < table.column_count(); ++c) fields[c] = text_form(table.at(r, c));
        line.clear();
        add_csv_line(line, fields);
        out << line;
    }
}

// The rows are written one by one, as a whole document of them would be laid out: a document
// built first would take many times the table's memory.
void write_table_as_json(const DataTable& table, std::ostream& out) {
    std::string chunk;
    const auto flush = [&] {
        out << chunk;
        chunk.clear();
    };
    // Writes one member of the outer object. `item` appends the entry to the same chunk, after
    // list has put the comma and the indentation before it. An empty list closes on the same line
    // as "[]", as the JSON library lays it out.
    const auto list = [&](const char* key, size_t count, const auto& item) {
        chunk.append("  \"").append(key).append("\": [");
        for (size_t i = 0; i < count; ++i) {
            chunk.append(i ? ",\n    " : "\n    ");
            item(i);
        }
        chunk.append(count ? "\n  ]" : "]");
    };
    chunk.append("{\n");
    list("columns", table.column_count(), [&](size_t c) { append_json_string(chunk, table.columns()[c]); });
    chunk.append(",\n");
    list("kinds", table.column_count(),
         [&](size_t c) { append_json_string(chunk, column_kind_name(table.column_kind(c))); });
    chunk.append(",\n");
    list("rows", table.row_count(), [&](size_t r) {
        // Without this a row of a table without columns would be spread over two lines, unlike the
        // library's "[]".
        if (table.column_count() == 0) {
            chunk.append("[]");
            return;
        }
        chunk.append("[");
        for (size_t c = 0; c < table.column_count(); ++c) {
            chunk.append(c ? ",\n      " : "\n      ");
            const CellValue& cell = table.at(r, c);
            if (cell.is_empty()) {
                chunk.append("null");
                continue;
            }
            // The kinds' names need no escaping.
            chunk.append("{\n        \"kind\": \"")
                .append(cell_kind_name(cell.kind()))
                .append("\",\n        \"text\": ");
            // The text is a string for numbers too: the integer 5 gives kind "integer" and text
            // "5".
            append_cell_text(chunk, cell);
            chunk.append("\n      }");
        }
        chunk.append("\n    ]");
        // Checked once a row, so the chunk can exceed 65536 bytes by up to one row. What is left
        // after the last row goes out with the final flush.
        if (chunk.size() > (1u << 16)) flush();
    });
    chunk.append("\n}\n");
    flush();
}

}  // namespace tallyport::cli
