/*
 * Splits a text view into records in one forward pass, one record per call of next. next passes
 * over blank lines, then alternates read_field with a step over each comma until the record ends.
 * All three methods move the same position and line counter, which next puts back when a partial
 * text stops inside a record. The text must outlive the parser, which holds only a view of it.
 */
#include "engine/csv/csv_parser.h"

namespace tallyport {

bool CsvParser::skip_line_end() {
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '\n') {
        ++pos_;
    } else if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else {
        return false;
    }
    ++line_;
    return true;
}

bool CsvParser::read_field(std::string& out) {
    out.clear();
    const size_t n = text_.size();
    if (pos_ < n && text_[pos_] == '"') {
        ++pos_;
        for (;;) {
            const size_t quote = text_.find('"', pos_);
            const size_t stop = quote == std::string_view::npos ? n : quote;
            for (size_t i = pos_; i < stop; ++i) {
                const char c = text_[i];
                // Counts "\r\n" once, at its "\n"; a "\r" counts only when no "\n" follows.
                if (c == '\n' || (c == '\r' && (i + 1 >= n || text_[i + 1] != '\n'))) ++line_;
            }
            out.append(text_.substr(pos_, stop - pos_));
            if (quote == std::string_view::npos) {
                pos_ = n;
                return false;
            }
            pos_ = quote + 1;
            if (pos_ < n && text_[pos_] == '"') {
                out.push_back('"');
                ++pos_;
                continue;
            }
            break;
        }
    }
    // Unquoted text, or what follows a closing quote, runs to the next comma or line end.
    size_t stop = pos_;
    while (stop < n && text_[stop] != ',' && text_[stop] != '\n' && text_[stop] != '\r') ++stop;
    out.append(text_.substr(pos_, stop - pos_));
    pos_ = stop;
    return true;
}

CsvParser::Status CsvParser::next(std::vector<std::string>& fields) {
    while (skip_line_end()) {
    }
    if (pos_ >= text_.size()) return complete_ ? Status::End : Status::Incomplete;

    const size_t start = pos_;
    const size_t start_line = line_;
    record_line_ = line_;
    size_t count = 0;
    for (;;) {
        // Reached with max_fields_ fields read and a comma after them, so a record of exactly that
        // many passes.
        if (count == max_fields_) return Status::TooManyFields;
        // Strings from the previous record are reused, keeping their memory; the resize below
        // drops those this record did not fill.
        if (count == fields.size()) fields.emplace_back();
        if (!read_field(fields[count++])) {
            if (complete_) return Status::UnclosedQuote;
            pos_ = start;
            line_ = start_line;
            return Status::Incomplete;
        }
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            continue;
        }
        break;
    }
    fields.resize(count);
    // A "\r" at the very end of a partial text may still be followed by its "\n".
    const bool at_end = pos_ >= text_.size() || (text_[pos_] == '\r' && pos_ + 1 == text_.size());
    // Without a line end in sight the last field of a partial text might go on, so "a,b" is a
    // record only when the text is complete.
    if (at_end && !complete_) {
        pos_ = start;
        line_ = start_line;
        return Status::Incomplete;
    }
    skip_line_end();
    return Status::Record;
}

}  // namespace tallyport
