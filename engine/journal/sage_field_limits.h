#pragma once
// What the Sage 50 Sales Journal import takes at most: the length of its text fields and the
// count of an invoice's distributions. Longer values are cut (or the invoice refused) by Sage,
// after the journal has left our hands, so they are listed before the journal is written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

struct SageFieldLimit {
    std::string_view column;
    size_t at_most;  // characters; for "Number of Distributions" the count itself
};

inline constexpr std::string_view DISTRIBUTIONS_COLUMN = "Number of Distributions";

inline constexpr std::array<SageFieldLimit, 13> SAGE_FIELD_LIMITS = {{
    {"Customer ID", 20},
    {"Invoice/CM #", 20},
    {"Customer PO", 20},
    {"Quote #", 13},
    {"Ship to Name", 30},
    {"Ship to Address-Line One", 30},
    {"Ship to Address-Line Two", 30},
    {"Ship to City", 20},
    {"Ship to State", 2},
    {"Ship to Zipcode", 12},
    {"Description", 160},
    {"G/L Account", 15},
    {DISTRIBUTIONS_COLUMN, 147},
}};

// The limit of a journal column, or none when Sage takes the column as it is.
std::optional<size_t> sage_field_limit(std::string_view column);

// The length of a value as Sage counts it: characters (code points), not bytes.
size_t character_count(std::string_view utf8);

// The first `characters` code points of the text.
std::string first_characters(std::string_view utf8, size_t characters);

// True when `kept` is what Sage keeps of `full` in `column`: `full` is longer than the column
// takes and `kept` is its beginning, cut at the limit.
bool is_sage_shortening(std::string_view column, std::string_view full, std::string_view kept);

// True when Sage would cut or refuse `value` in `column`.
bool exceeds_sage_limit(std::string_view column, const CellValue& value);

// One value of one invoice that Sage would cut or refuse.
struct SageFieldIssue {
    std::string invoice_number;
    std::string column;
    size_t length = 0;      // characters, or the distributions count
    size_t at_most = 0;     // the limit
    std::string shortened;  // the value cut at the limit with "…"; the count itself for distributions
};

// Every such value of the journal, each (invoice, column, value) once, in journal order.
std::vector<SageFieldIssue> check_sage_field_limits(const DataTable& journal);

// The same check over rows given as they are made, for a journal that is not kept as a table.
class SageFieldCheck {
public:
    explicit SageFieldCheck(const std::vector<std::string>& columns);
    // Rows held one after the other, a value for each column.
    void take_rows(std::span<const CellValue> row_major);
    // One row given as a pointer to each of its cells. With `may_differ` (bit c % 64 of word
    // c / 64 for column c), the caller vouches that the other cells equal the row above's, which
    // this check has taken: they are not looked at again.
    void take_row(const CellValue* const* cells, const uint64_t* may_differ = nullptr);
    // The issues of a check of the rows that follow these, as if this check had taken them.
    void take_issues(SageFieldCheck&& later);
    std::vector<SageFieldIssue> issues() && { return std::move(issues_); }

private:
    struct Checked {
        size_t position;
        SageFieldLimit limit;
        bool distributions;  // the limit is of the count, not of characters
    };
    template <typename Cell>
    void take(Cell cell, const uint64_t* may_differ);
    using Listed = std::tuple<std::string, std::string_view, std::string>;  // invoice, column, value
    size_t width_;
    std::vector<Checked> checked_;
    std::optional<size_t> invoice_column_;
    std::set<Listed> listed_;
    std::vector<SageFieldIssue> issues_;
    std::vector<std::set<Listed>::const_iterator> issue_keys_;  // of each issue, in listed_
};

}  // namespace tallyport
