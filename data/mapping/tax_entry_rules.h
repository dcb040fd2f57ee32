#pragma once
// What the tax entry form checks and stores, apart from its widgets.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/table/data_table.h"

namespace tallyport {

// The ten columns of the tax mapping, in the order an entry stores them.
extern const std::vector<std::string> TAX_MAPPING_COLUMNS;

// The form's entries as typed.
struct TaxEntryInput {
    std::string city, state, county, zip;
    std::string sage_tax_id, tax_row_count;
    std::string tax_row_1_description, tax_row_1_agency_id;
    std::string tax_row_2_description, tax_row_2_agency_id;
};

struct EntryProblem {
    std::string title;
    std::string text;
};

// The first failing check, in the form's order, or none. `edited_row` is exempt from the
// duplicate test.
std::optional<EntryProblem> check_tax_entry(const TaxEntryInput& input, const DataTable& working,
                                            std::optional<size_t> edited_row);

// The stored record: (column, value) in TAX_MAPPING_COLUMNS order.
std::vector<std::pair<std::string, CellValue>> tax_entry_record(const TaxEntryInput& input);

// Writes the record into `edited_row`, or appends it as a new last row; columns the table lacks
// are added at the end in the record's order.
void store_tax_entry(DataTable& working, const std::vector<std::pair<std::string, CellValue>>& record,
                     std::optional<size_t> edited_row);

// How a cell fills the form: a whole real ZIP shows without ".0"; a real tax value shows its
// whole part; everything else by its text form.
std::string zip_field_text(const CellValue& value);
std::string tax_field_text(const CellValue& value);

}  // namespace tallyport
