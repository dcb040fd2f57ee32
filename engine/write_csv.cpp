// Writing a table as a CSV file: the one dialect of every CSV file the program writes.
#include <bit>
#include <charconv>
#include <cmath>

#include "engine/atomic_file.h"
#include "engine/table_io.h"
#include "engine/text_utils.h"

namespace tallyport {

namespace {

constexpr size_t FLUSH_SIZE = size_t(1) << 20;

// Settled over the values as they are (texts stay texts). In a real column the integers are
// written as the equal reals; every other value is written by its text form.
std::vector<bool> real_columns(const DataTable& table) {
    const std::vector<ColumnKind> kinds = kinds_from_values(table);
    std::vector<bool> real(kinds.size());
    for (size_t c = 0; c < kinds.size(); ++c) real[c] = kinds[c] == ColumnKind::Real;
    return real;
}

bool needs_quotes(std::string_view text) {
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

// Enclosed in double quotes only when it holds a comma, a double quote, CR or LF.
void append_field(std::string& out, std::string_view text) {
    if (!needs_quotes(text)) {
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

void append_integer(std::string& out, int64_t v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

// The text form of a real. Whole values and those written without exponent take a short road
// over std::to_chars; the rest goes through real_text_form. Both give the same characters:
// below 1e15 a whole value is its integer digits and ".0", and from 1e-4 up a fraction's
// shortest fixed notation has the shortest round-trip digits.
void append_real(std::string& out, double v) {
    const double magnitude = std::fabs(v);
    if (magnitude < 1e15 && v == std::trunc(v)) {
        if (v == 0 && std::signbit(v)) out.push_back('-');
        append_integer(out, int64_t(v));
        out.append(".0");
        return;
    }
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        char digits[32];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
        if (ec == std::errc()) {
            out.append(digits, end);
            return;
        }
    }
    out.append(real_text_form(v));
}

void append_value(std::string& out, const CellValue& v, bool real_column) {
    switch (v.kind()) {
    case CellValue::Kind::Empty:
        return;
    case CellValue::Kind::Integer:
        if (real_column) append_real(out, double(v.as_integer()));
        else append_integer(out, v.as_integer());
        return;
    case CellValue::Kind::Real:
        append_real(out, v.as_real());
        return;
    case CellValue::Kind::Text:
        append_field(out, v.as_text());
        return;
    case CellValue::Kind::DateTime:
        out.append(text_form(v));
        return;
    }
}

// The written form of the cell last written in a column. A journal repeats its per-invoice
// values down the column, and copied texts share their storage, so that a cell that is the
// same value (for a text: the same stored characters) is written from here.
class LastWritten {
public:
    bool holds(const CellValue& v) const { return valid_ && kind_ == v.kind() && key_ == key_of(v) && size_ == size_of(v); }
    const std::string& text() const { return text_; }
    void remember(const CellValue& v, std::string_view written) {
        valid_ = v.kind() != CellValue::Kind::DateTime;
        kind_ = v.kind();
        key_ = key_of(v);
        size_ = size_of(v);
        text_.assign(written);
    }

private:
    static uint64_t key_of(const CellValue& v) {
        switch (v.kind()) {
        case CellValue::Kind::Integer: return uint64_t(v.as_integer());
        case CellValue::Kind::Real: return std::bit_cast<uint64_t>(v.as_real());
        case CellValue::Kind::Text: return uint64_t(reinterpret_cast<uintptr_t>(v.as_text().data()));
        default: return 0;
        }
    }
    static size_t size_of(const CellValue& v) { return v.is_text() ? v.as_text().size() : 0; }

    bool valid_ = false;
    CellValue::Kind kind_ = CellValue::Kind::Empty;
    uint64_t key_ = 0;
    size_t size_ = 0;
    std::string text_;
};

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

    std::vector<LastWritten> last(table.column_count());
    for (size_t r = 0; r < table.row_count(); ++r) {
        const auto row = table.row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) buffer.push_back(',');
            const CellValue& v = row[c];
            if (v.is_empty()) continue;
            if (last[c].holds(v)) {
                buffer.append(last[c].text());
                continue;
            }
            const size_t start = buffer.size();
            append_value(buffer, v, real[c]);
            last[c].remember(v, std::string_view(buffer).substr(start));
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
