#pragma once
// Splits CSV text into records: fields separated by commas, a field optionally enclosed in
// double quotes (inside them commas and line breaks belong to the field and two quotes stand
// for one), lines with nothing on them passed over. It looks only at ASCII bytes, so it works
// on UTF-8 and on single-byte code pages alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

class CsvParser {
public:
    enum class Status {
        Record,         // `fields` holds the next record
        End,            // no further record
        Incomplete,     // the text stops inside a record; only when the text is not complete
        UnclosedQuote,  // a quoted field runs to the end of the complete text
        TooManyFields,  // the record has more than `max_fields` fields; found while splitting it
    };

    // `complete`: the text is the whole file, not only its beginning.
    CsvParser(std::string_view text, bool complete, size_t max_fields = SIZE_MAX)
        : text_(text), complete_(complete), max_fields_(max_fields) {}

    Status next(std::vector<std::string>& fields);
    // The line (from 1) on which the record last returned, or the unclosed quote, starts.
    size_t record_line() const { return record_line_; }
    // Bytes taken up to the end of the last record, its line end included.
    size_t offset() const { return pos_; }

private:
    // Reads one field into `out`; false when the text ends inside a quoted field.
    bool read_field(std::string& out);
    // Steps over a line end at pos_ when there is one: "\r\n", "\n" or a lone "\r".
    bool skip_line_end();

    std::string_view text_;
    bool complete_;
    size_t max_fields_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t record_line_ = 0;
};

}  // namespace tallyport
