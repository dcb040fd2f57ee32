/*
 * Measures journal values against the table of column limits: texts by code points, the
 * distributions count by its value. The free functions answer for a single value, while
 * SageFieldCheck resolves the limited columns to positions once and sends rows through one private
 * routine, however they are held. Its set listed_ drops repeats, issues_ keeps the order of
 * finding, and issue_keys_ runs parallel to issues_ so that the check of later rows can be merged
 * in. Merges must follow row order for the list to stay in journal order.
 */
#include "engine/journal/sage_field_limits.h"

#include "engine/table/number_text.h"

namespace tallyport {
namespace {

bool is_distributions(std::string_view column) { return column == DISTRIBUTIONS_COLUMN; }

// UTF-8 continuation bytes have the form 10xxxxxx; "é" is C3 A9, and only A9 matches, so it counts
// once.
bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// A count held as text gives none, so exceeds_distributions passes it whatever it reads.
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

// The cut falls on the first byte of the character after the last wanted one, so no character is
// split: "aéb" (61 C3 A9 62) cut to 2 stops at byte 3 and gives "aé". A shorter text comes back
// whole.
std::string first_characters(std::string_view utf8, size_t characters) {
    size_t end = 0;
    for (size_t seen = 0; end < utf8.size(); ++end) {
        if (!is_continuation_byte(static_cast<unsigned char>(utf8[end])) && seen++ == characters) break;
    }
    return std::string(utf8.substr(0, end));
}

bool is_sage_shortening(std::string_view column, std::string_view full, std::string_view kept) {
    const auto limit = sage_field_limit(column);
    if (!limit || is_distributions(column) || character_count(full) <= *limit) return false;
    return kept == first_characters(full, *limit);
}

size_t character_count(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8)
        if (!is_continuation_byte(static_cast<unsigned char>(c))) ++count;
    return count;
}

namespace {

// The characters of an integer's text form, counted without making it.
size_t integer_characters(int64_t v) {
    // For -120 the count starts at 2 for the sign and one digit, then 120 and 12 each add one: 4.
    // Negating as unsigned also holds for the lowest int64_t, whose positive value would overflow.
    size_t count = v < 0 ? 2 : 1;
    for (uint64_t rest = v < 0 ? 0 - uint64_t(v) : uint64_t(v); rest >= 10; rest /= 10) ++count;
    return count;
}

// A text is measured where it lies, an integer by its digits; other values by their text form,
// which is short.
bool exceeds_characters(size_t at_most, const CellValue& value) {
    switch (value.kind()) {
        case CellValue::Kind::Empty:
            return false;
        case CellValue::Kind::Text:
            // A text has at least as many bytes as characters, so a byte size within the limit
            // settles it without counting.
            return value.as_text().size() > at_most && character_count(value.as_text()) > at_most;
        case CellValue::Kind::Integer:
            return integer_characters(value.as_integer()) > at_most;
        default:
            return character_count(text_form(value)) > at_most;
    }
}

bool exceeds_distributions(size_t at_most, const CellValue& value) {
    const auto count = distributions_of(value);
    // The limit is cast to signed, not the count to unsigned, so a negative count stays below it.
    return count && *count > int64_t(at_most);
}

}  // namespace

bool exceeds_sage_limit(std::string_view column, const CellValue& value) {
    const auto limit = sage_field_limit(column);
    if (!limit) return false;
    return is_distributions(column) ? exceeds_distributions(*limit, value)
                                    : exceeds_characters(*limit, value);
}

SageFieldCheck::SageFieldCheck(const std::vector<std::string>& columns) : width_(columns.size()) {
    const auto position = [&](std::string_view name) -> std::optional<size_t> {
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == name) return c;
        return std::nullopt;
    };
    // Issues within a row follow the order of SAGE_FIELD_LIMITS, not that of the columns; a
    // limited column the journal lacks is passed over.
    for (const SageFieldLimit& limit : SAGE_FIELD_LIMITS)
        if (const auto at = position(limit.column))
            checked_.push_back({*at, limit, is_distributions(limit.column)});
    invoice_column_ = position("Invoice/CM #");
}

// One row whose cell c is cell(c).
template <typename Cell>
void SageFieldCheck::take(Cell cell, const uint64_t* may_differ) {
    // Column 70 is bit 6 of word 1. The mask is dropped when the invoice cell may differ, because
    // an unchanged value under a new invoice is a new issue.
    const auto differs = [&](size_t column) { return may_differ[column / 64] >> (column % 64) & 1; };
    // A value met again on the same invoice is listed already.
    if (may_differ && invoice_column_ && differs(*invoice_column_)) may_differ = nullptr;
    for (const Checked& c : checked_) {
        if (may_differ && !differs(c.position)) continue;
        const CellValue& value = cell(c.position);
        if (c.distributions ? !exceeds_distributions(c.limit.at_most, value)
                            : !exceeds_characters(c.limit.at_most, value))
            continue;
        const std::string invoice = invoice_column_ ? text_form(cell(*invoice_column_)) : "";
        std::string text = text_form(value);
        // The order's values repeat on each of its rows; Sage cuts each of them, but it is one value.
        const auto [key, added] = listed_.emplace(invoice, c.limit.column, text);
        if (!added) continue;
        // Iterators of a std::set stay valid while others are added, so the key can wait here
        // until take_issues extracts its node.
        issue_keys_.push_back(key);
        SageFieldIssue issue{invoice, std::string(c.limit.column), 0, c.limit.at_most, {}};
        if (c.distributions) {
            issue.length = size_t(*distributions_of(value));
            issue.shortened = std::move(text);
        } else {
            issue.length = character_count(text);
            issue.shortened = first_characters(text, c.limit.at_most) + "…";
        }
        issues_.push_back(std::move(issue));
    }
}

void SageFieldCheck::take_rows(std::span<const CellValue> row_major) {
    // A width of 0 would never advance the loop; cells short of a full row at the end are not
    // taken.
    for (size_t first = 0; width_ && first + width_ <= row_major.size(); first += width_)
        take([&](size_t c) -> const CellValue& { return row_major[first + c]; }, nullptr);
}

void SageFieldCheck::take_row(const CellValue* const* cells, const uint64_t* may_differ) {
    if (width_) take([&](size_t c) -> const CellValue& { return *cells[c]; }, may_differ);
}

void SageFieldCheck::take_issues(SageFieldCheck&& later) {
    if (issues_.empty() && listed_.empty()) {
        // Swapping sets keeps their iterators valid, so the swapped issue_keys_ still point into
        // the set they came with.
        std::swap(listed_, later.listed_);
        std::swap(issues_, later.issues_);
        std::swap(issue_keys_, later.issue_keys_);
        return;
    }
    // The listed values move over rather than being copied: a large journal lists many.
    for (size_t i = 0; i < later.issues_.size(); ++i) {
        // A value listed on both sides, as when an invoice spans the two checks, is not inserted
        // and the later issue is dropped. An inserted node gets a new position, which replaces its
        // old key.
        auto moved = listed_.insert(later.listed_.extract(later.issue_keys_[i]));
        if (!moved.inserted) continue;
        issue_keys_.push_back(moved.position);
        issues_.push_back(std::move(later.issues_[i]));
    }
    later.listed_.clear();
    later.issues_.clear();
    later.issue_keys_.clear();
}

std::vector<SageFieldIssue> check_sage_field_limits(const DataTable& journal) {
    SageFieldCheck check(journal.columns());
    for (size_t r = 0; r < journal.row_count(); ++r) check.take_rows(journal.row(r));
    return std::move(check).issues();
}

}  // namespace tallyport
