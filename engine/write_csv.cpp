// Writing a table as a CSV file: the one dialect of every CSV file the program writes.
#include <charconv>

#include "engine/atomic_file.h"
#include "engine/table_io.h"
#include "engine/text_utils.h"

namespace tallyport {

namespace {

constexpr size_t FLUSH_SIZE = size_t(1) << 20;

// Settled over the values as they are (texts stay texts). In a real column the integers are
// written as the equal reals; every other value is written by its text form.
std::vector<bool> real_columns(const DataTable& table) {
    std::vector<bool> real(table.column_count());
    for (size_t c = 0; c < table.column_count(); ++c)
        real[c] = kind_from_values(table, c) == ColumnKind::Real;
    return real;
}

// Enclosed in double quotes only when it holds a comma, a double quote, CR or LF.
void append_field(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_value(std::string& out, const CellValue& v, bool real_column) {
    switch (v.kind()) {
    case CellValue::Kind::Empty:
        return;
    case CellValue::Kind::Integer:
        if (real_column) {
            out.append(real_text_form(double(v.as_integer())));
        } else {
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, v.as_integer()).ptr;
            out.append(digits, end);
        }
        return;
    case CellValue::Kind::Real:
        out.append(real_text_form(v.as_real()));
        return;
    case CellValue::Kind::Text:
        append_field(out, v.as_text());
        return;
    case CellValue::Kind::DateTime:
        out.append(text_form(v));
        return;
    }
}

}  // namespace

void write_csv_table(const DataTable& table, const std::filesystem::path& path) {
    const std::vector<bool> real = real_columns(table);
    AtomicFile file(path);
    std::string buffer;
    buffer.reserve(FLUSH_SIZE + (FLUSH_SIZE >> 2));

    const auto& columns = table.columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c) buffer.push_back(',');
        append_field(buffer, columns[c]);
    }
    buffer.append(PLATFORM_LINE_END);

    for (size_t r = 0; r < table.row_count(); ++r) {
        const auto row = table.row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) buffer.push_back(',');
            append_value(buffer, row[c], real[c]);
        }
        buffer.append(PLATFORM_LINE_END);
        if (buffer.size() >= FLUSH_SIZE) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
    file.commit();
}

}  // namespace tallyport
