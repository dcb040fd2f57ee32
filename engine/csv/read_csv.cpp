// Reading CSV files (the customer and item lists) into tables.
#include <cstdio>
#include <limits>

#include "engine/csv/csv_parser.h"
#include "engine/csv/read_csv.h"
#include "engine/os/input_file.h"
#include "engine/os/regular_file.h"
#include "engine/os/shown_path.h"
#include "engine/table/column_names.h"
#include "engine/table/error.h"
#include "engine/table/no_value_text.h"
#include "engine/table/read_limits.h"
#include "engine/table/text_encoding.h"

namespace tallyport {

namespace fs = std::filesystem;

namespace {

// Counts records, not physical lines: the parser passes over blank lines, and a quoted field may
// span several. The same number sets where read_leading_records cuts and where parse_csv_table
// stops.
constexpr size_t PEEK_DATA_LINES = 5;

[[noreturn]] void fail_too_large(const std::string& name) {
    throw Error(name + " is too large to read: more than " + std::to_string(MAX_CSV_FILE_BYTES >> 20) +
                " MB, far more than any customer or item list.");
}

// The whole file, refused as soon as it is seen to pass the size limit (also while it grows).
std::string read_whole_file(const fs::path& path, const std::string& name) {
    require_regular_file(path, name);
    InputStream in(path);
    std::string bytes;
    std::error_code ec;
    // A failed size query is not an error here; it only costs the early refusal and the reserved
    // room. The loop below enforces the limit by itself.
    const auto size = fs::file_size(path, ec);
    if (!ec && size > MAX_CSV_FILE_BYTES) fail_too_large(name);
    if (!ec) bytes.reserve(size_t(size));
    char chunk[1 << 16];
    // A read that comes up short turns the stream false but still delivers bytes, so gcount()
    // keeps the tail. A file of 70,000 bytes gives 65,536, then 4,464 with a false stream, then 0,
    // which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (bytes.size() + size_t(in.gcount()) > MAX_CSV_FILE_BYTES) fail_too_large(name);
        bytes.append(chunk, size_t(in.gcount()));
    }
    return bytes;
}

// The bytes up to the end of the header and the first `data_lines` data lines, read in
// growing chunks so that a long file is not read whole. A UTF-16 file is read whole: its line
// ends are two bytes each, which the splitting below does not know.
std::string read_leading_records(const fs::path& path, const std::string& name, size_t data_lines) {
    require_regular_file(path, name);
    InputStream in(path);
    std::string bytes;
    std::vector<std::string> fields;
    size_t chunk_size = 1 << 16;
    for (;;) {
        const size_t old_size = bytes.size();
        // Never asks for more than one byte past the limit. That single extra byte is enough to
        // tell a file that is too large from one of exactly the allowed size.
        if (old_size + chunk_size > MAX_CSV_FILE_BYTES + 1)
            chunk_size = size_t(MAX_CSV_FILE_BYTES + 1 - old_size);
        bytes.resize(old_size + chunk_size);
        in.read(bytes.data() + old_size, std::streamsize(chunk_size));
        bytes.resize(old_size + size_t(in.gcount()));
        if (bytes.size() > MAX_CSV_FILE_BYTES) fail_too_large(name);
        // Set only once a read runs past the end. A file of exactly 65,536 bytes is therefore not
        // complete after the first round; the second reads nothing and settles it.
        const bool complete = in.eof();
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
            if (complete) return bytes;
            chunk_size *= 2;
            continue;
        }

        // Built anew each round and started from the first byte, because resizing `bytes` may move
        // the text the parser looks at. Doubling the chunk keeps this repeated splitting in
        // proportion to the bytes read.
        CsvParser parser(bytes, complete);
        size_t records = 0;
        CsvParser::Status status;
        while ((status = parser.next(fields)) == CsvParser::Status::Record) {
            // The extra one is the header: for 5 data lines the cut comes after the sixth record.
            // Cutting at a record's end also keeps a multi-byte character from being split before
            // decoding.
            if (++records == data_lines + 1) {
                bytes.resize(parser.offset());
                return bytes;
            }
        }
        // An unclosed quote is not reported here; the bytes go back as they are, and
        // parse_csv_table meets it again and names its line.
        if (status != CsvParser::Status::Incomplete) return bytes;
        chunk_size *= 2;
    }
}

std::string decode_csv_bytes(std::string bytes, const std::string& name) {
    DecodedText decoded = decode_text_file_bytes(std::move(bytes));
    switch (decoded.problem) {
        case DecodedText::Problem::None:
            return std::move(decoded.text);
        case DecodedText::Problem::NulByte:
            throw Error(name + " is not a text file (it holds a NUL byte).");
        case DecodedText::Problem::Utf16:
            throw Error(name + " is saved as UTF-16; save it as CSV (UTF-8 or Windows-1252).");
        case DecodedText::Problem::MixedEncoding: {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", unsigned(decoded.byte));
            throw Error(name + " is not valid UTF-8 (line " + std::to_string(decoded.line) + ", byte " +
                        byte + ") and not a Windows-1252 file either.");
        }
    }
    throw Error(name + " cannot be read as text.");
}

// Read turns no-value texts into empty cells and settles the column kinds; AsWritten does neither.
enum class Fields { Read, AsWritten };

DataTable parse_csv_table(std::string_view text, CsvRead mode, const std::string& name, size_t max_data_lines,
                          Fields kept = Fields::Read) {
    // Passed as complete even for a peek, whose text was cut at a record's end, so Incomplete
    // needs no handling below.
    CsvParser parser(text, true, MAX_CSV_FIELDS);
    std::vector<std::string> fields;
    auto unclosed_quote = [&] {
        return Error(name + ": the quoted field that starts on line " + std::to_string(parser.record_line()) +
                     " has no closing quote.");
    };
    // Checked as each line is split, so that a line of millions of fields is never held.
    auto check = [&](CsvParser::Status status) {
        if (status == CsvParser::Status::UnclosedQuote) throw unclosed_quote();
        if (status == CsvParser::Status::TooManyFields)
            throw Error(name + ": line " + std::to_string(parser.record_line()) + " has more than " +
                        std::to_string(MAX_CSV_FIELDS) + " fields.");
        if (status != CsvParser::Status::Record) return;
        for (const std::string& field : fields)
            if (exceeds_cell_text_limit(field))
                throw Error(name + ": line " + std::to_string(parser.record_line()) +
                            " has a field of more than 32,767 characters, more than a cell can hold.");
    };

    const auto header_status = parser.next(fields);
    if (header_status == CsvParser::Status::End) throw Error(name + " holds no header line.");
    check(header_status);
    DataTable table(unique_column_names(fields));
    const size_t width = table.column_count();

    size_t data_lines = 0;
    for (;;) {
        const auto status = parser.next(fields);
        if (status == CsvParser::Status::End) break;
        // Comes before the width test, so a field over the cell limit fails the read even on a
        // line that Lenient would drop.
        check(status);
        if (fields.size() > width) {
            // Drops the whole line rather than its surplus fields, and does not count it towards
            // `max_data_lines`.
            if (mode == CsvRead::Lenient) continue;
            throw Error(name + ": line " + std::to_string(parser.record_line()) + " has " +
                        std::to_string(fields.size()) + " fields, but the header has " +
                        std::to_string(width) + ".");
        }
        // Made at full width, so a short line is accepted in both modes: with four columns, "a,b"
        // leaves the last two cells empty.
        std::vector<CellValue> row(width);
        for (size_t i = 0; i < fields.size(); ++i)
            if (!fields[i].empty() && (kept == Fields::AsWritten || !is_no_value_text(fields[i])))
                row[i] = CellValue::text(fields[i]);
        table.append_row(std::move(row));
        if (++data_lines == max_data_lines) break;
    }
    // Waits until the last row is in, since a later value can change what kind suits a column.
    if (kept == Fields::Read) table.settle_kinds_for_reading();
    return table;
}

}  // namespace

DataTable read_csv_table(const fs::path& path, CsvRead mode) {
    const std::string name = shown_path(path);
    const std::string text = decode_csv_bytes(read_whole_file(path, name), name);
    return parse_csv_table(text, mode, name, std::numeric_limits<size_t>::max());
}

// Faults after the fifth data line go unnoticed here, and the kinds rest on those few rows, so
// they may differ from what read_csv_table settles for the same file.
DataTable peek_csv_columns(const fs::path& path) {
    const std::string name = shown_path(path);
    const std::string text = decode_csv_bytes(read_leading_records(path, name, PEEK_DATA_LINES), name);
    return parse_csv_table(text, CsvRead::Strict, name, PEEK_DATA_LINES);
}

// Only the data fields stay as written; the header still goes through unique_column_names.
DataTable read_csv_texts(const fs::path& path) {
    const std::string name = shown_path(path);
    const std::string text = decode_csv_bytes(read_whole_file(path, name), name);
    return parse_csv_table(text, CsvRead::Strict, name, std::numeric_limits<size_t>::max(),
                           Fields::AsWritten);
}

}  // namespace tallyport
