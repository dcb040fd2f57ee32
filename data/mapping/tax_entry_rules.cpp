/*
 * Validates what was typed into a tax entry, turns it into typed cells and puts them into the
 * working table; it also turns cells back into form text. The expected order is check_tax_entry,
 * then tax_entry_record, then store_tax_entry, since the record builder does not repeat the
 * checks. Checking and building both trim the fields and upper-case the state, so the duplicate
 * test judges the same values that are stored. Nothing here keeps state: the working table belongs
 * to the caller.
 */
#include "data/mapping/tax_entry_rules.h"

#include <cmath>

#include "engine/journal/tax_mapping_columns.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"

namespace tallyport {

const std::vector<std::string> TAX_MAPPING_COLUMNS(kTaxMappingColumns.begin(), kTaxMappingColumns.end());

namespace {

// An optional field left blank becomes an empty cell, not a text cell of length zero.
CellValue text_or_nothing(const std::string& trimmed) {
    return trimmed.empty() ? CellValue() : CellValue::text(trimmed);
}

// The whole part, cut toward zero, written as a whole number.
std::string whole_part_text(double d) {
    // The bound lies just under the int64_t maximum, about 9.22e18, because converting a larger
    // double is undefined. 8.75 gives "8" and -8.75 gives "-8"; NaN fails the comparison and takes
    // the other branch.
    if (std::fabs(d) < 9.2e18) return std::to_string(static_cast<int64_t>(std::trunc(d)));
    return real_text_form(d);
}

}  // namespace

std::optional<EntryProblem> check_tax_entry(const TaxEntryInput& input, const DataTable& working,
                                            std::optional<size_t> edited_row) {
    const std::string city = trim(input.city);
    const std::string state = to_upper(trim(input.state));
    const std::string count = trim(input.tax_row_count);
    if (city.empty()) return EntryProblem{"Missing Field", "City is required."};
    if (state.empty()) return EntryProblem{"Missing Field", "State is required."};
    if (trim(input.sage_tax_id).empty()) return EntryProblem{"Missing Field", "Sage Tax ID is required."};
    // Compared as text, so "2.0" or "02" is refused although it names the same number.
    if (count != "1" && count != "2") return EntryProblem{"Invalid Value", "Tax Row Count must be 1 or 2."};
    if (trim(input.tax_row_1_agency_id).empty())
        return EntryProblem{
            "Missing Field",
            "Tax Row 1 Agency ID is required.\n\nFind this in Sage under the Sales Tax setup."};
    if (count == "2" && trim(input.tax_row_2_agency_id).empty())
        return EntryProblem{"Missing Field",
                            "Tax Row 2 Agency ID is required when Tax Row Count = 2.\n\n"
                            "Find this in Sage under the Sales Tax setup."};

    // A table lacking either column skips the duplicate test; store_tax_entry adds such columns
    // later.
    const size_t* city_col = working.find_column("City");
    const size_t* state_col = working.find_column("State");
    if (city_col && state_col) {
        const std::string city_key = to_upper(city);
        for (size_t r = 0; r < working.row_count(); ++r) {
            // Without this, saving an edited entry with its city and state unchanged would be
            // refused as a duplicate of itself.
            if (edited_row && *edited_row == r) continue;
            const CellValue& c = working.at(r, *city_col);
            const CellValue& s = working.at(r, *state_col);
            if (c.is_empty() || s.is_empty()) continue;
            // Case is ignored on both sides: a typed " austin" and "tx" become "AUSTIN" and "TX"
            // and clash with a row holding "Austin" and "TX".
            if (to_upper(text_form(c)) == city_key && to_upper(text_form(s)) == state)
                return EntryProblem{"Duplicate Entry", "A tax mapping for " + city + ", " + state +
                                                           " already exists.\n\nEdit that entry instead."};
        }
    }
    return std::nullopt;
}

// Expects input that check_tax_entry has passed: a count other than "2" is stored as 1, and blank
// required fields would become empty texts.
std::vector<std::pair<std::string, CellValue>> tax_entry_record(const TaxEntryInput& input) {
    const std::string zip = trim(input.zip);
    CellValue zip_value;
    if (!zip.empty()) {
        // A ZIP that parses as a number is stored as an integer, cut toward zero if needed:
        // "78701.5" becomes 78701. Text that does not parse, or a real too large for the cast, is
        // kept as typed apart from the trimming.
        auto number = parse_number_text(zip);
        if (number && number->is_integer())
            zip_value = *number;
        else if (number && std::isfinite(number->as_real()) && std::fabs(number->as_real()) < 9.2e18)
            zip_value = CellValue::integer(static_cast<int64_t>(std::trunc(number->as_real())));
        else
            zip_value = CellValue::text(zip);
    }
    return {
        {"ZIP", zip_value},
        {"City", CellValue::text(trim(input.city))},
        {"State", CellValue::text(to_upper(trim(input.state)))},
        {"County", text_or_nothing(trim(input.county))},
        {"Sage_Tax_ID", CellValue::text(trim(input.sage_tax_id))},
        {"Tax_Row_Count", CellValue::integer(trim(input.tax_row_count) == "2" ? 2 : 1)},
        {"Tax_Row_1_Description", text_or_nothing(trim(input.tax_row_1_description))},
        {"Tax_Row_2_Description", text_or_nothing(trim(input.tax_row_2_description))},
        {"Tax_Row_1_Agency_ID", CellValue::text(trim(input.tax_row_1_agency_id))},
        {"Tax_Row_2_Agency_ID", text_or_nothing(trim(input.tax_row_2_agency_id))},
    };
}

void store_tax_entry(DataTable& working, const std::vector<std::pair<std::string, CellValue>>& record,
                     std::optional<size_t> edited_row) {
    // Columns come first, so that column_index below finds each name in the record.
    for (const auto& [column, value] : record)
        if (!working.has_column(column)) working.add_column(column);
    // Read before the append: with 12 rows the new one gets index 12. An edited_row must name an
    // existing row.
    size_t row = edited_row.value_or(working.row_count());
    if (!edited_row) working.append_row(std::vector<CellValue>{});
    // Only the record's columns are written, so other columns of an edited row keep their values.
    for (const auto& [column, value] : record) working.at(row, working.column_index(column)) = value;
}

std::string zip_field_text(const CellValue& value) {
    // 78701.0 shows as "78701", while 78701.5 keeps its fraction through text_form.
    if (value.is_real() && std::isfinite(value.as_real()) && std::trunc(value.as_real()) == value.as_real())
        return whole_part_text(value.as_real());
    return text_form(value);
}

std::string tax_field_text(const CellValue& value) {
    // Unlike a ZIP, a fraction is dropped here: 1.5 shows as "1". A stored count of 2.0 shows as
    // "2", the exact text check_tax_entry accepts.
    if (value.is_real() && std::isfinite(value.as_real())) return whole_part_text(value.as_real());
    return text_form(value);
}

}  // namespace tallyport
