#include "engine/journal/sage_field_limits.h"

#include <set>
#include <tuple>

#include "engine/table/number_text.h"

namespace tallyport {
namespace {

bool is_distributions(std::string_view column) { return column == DISTRIBUTIONS_COLUMN; }

bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first `characters` code points of the text.
std::string first_characters(std::string_view utf8, size_t characters) {
    size_t end = 0;
    for (size_t seen = 0; end < utf8.size(); ++end) {
        if (!is_continuation_byte(static_cast<unsigned char>(utf8[end])) && seen++ == characters) break;
    }
    return std::string(utf8.substr(0, end));
}

std::optional<int64_t> distributions_of(const CellValue& value) {
    if (!value.is_number()) return std::nullopt;
    return to_whole_number(value);
}

}  // namespace

std::optional<size_t> sage_field_limit(std::string_view column) {
    for (const SageFieldLimit& limit : SAGE_FIELD_LIMITS)
        if (limit.column == column) return limit.at_most;
    return std::nullopt;
}

size_t character_count(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8)
        if (!is_continuation_byte(static_cast<unsigned char>(c))) ++count;
    return count;
}

bool exceeds_sage_limit(std::string_view column, const CellValue& value) {
    const auto limit = sage_field_limit(column);
    if (!limit || value.is_empty()) return false;
    if (is_distributions(column)) {
        const auto count = distributions_of(value);
        return count && *count > int64_t(*limit);
    }
    return character_count(text_form(value)) > *limit;
}

std::vector<SageFieldIssue> check_sage_field_limits(const DataTable& journal) {
    struct Checked {
        size_t position;
        SageFieldLimit limit;
    };
    std::vector<Checked> checked;
    for (const SageFieldLimit& limit : SAGE_FIELD_LIMITS)
        if (const size_t* at = journal.find_column(limit.column)) checked.push_back({*at, limit});
    const size_t* invoice_column = journal.find_column("Invoice/CM #");

    std::vector<SageFieldIssue> issues;
    // The order's values repeat on each of its rows; Sage cuts each of them, but it is one value.
    std::set<std::tuple<std::string, std::string_view, std::string>> listed;
    for (size_t r = 0; r < journal.row_count(); ++r) {
        for (const Checked& c : checked) {
            const CellValue& value = journal.at(r, c.position);
            if (!exceeds_sage_limit(c.limit.column, value)) continue;
            const std::string invoice = invoice_column ? text_form(journal.at(r, *invoice_column)) : "";
            std::string text = text_form(value);
            if (!listed.emplace(invoice, c.limit.column, text).second) continue;
            SageFieldIssue issue{invoice, std::string(c.limit.column), 0, c.limit.at_most, {}};
            if (is_distributions(c.limit.column)) {
                issue.length = size_t(*distributions_of(value));
                issue.shortened = std::move(text);
            } else {
                issue.length = character_count(text);
                issue.shortened = first_characters(text, c.limit.at_most) + "…";
            }
            issues.push_back(std::move(issue));
        }
    }
    return issues;
}

}  // namespace tallyport
