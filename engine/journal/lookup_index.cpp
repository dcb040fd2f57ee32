/*
 * Builds hash maps from the customer, tax and item tables when each index is constructed, so that
 * a look-up is a probe that changes nothing. The customer and tax maps lead to records made once,
 * while the item map leads to row numbers in the table itself. A missing key column is not
 * reported by the constructors: it throws from the first look-up that has a non-empty key, so a
 * conversion that never needs the column does not fail on it. A key that is simply not found gives
 * the empty record or, for items, the plant's account.
 */
#include "engine/journal/lookup_index.h"

#include <cmath>

#include "engine/journal/conversion_tables.h"
#include "engine/table/error.h"
#include "engine/table/number_text.h"
#include "engine/table/table_ops.h"
#include "engine/table/text_utils.h"

namespace tallyport {

namespace {

// Empty equals nothing in a look-up, and NaN equals nothing either.
bool can_match(const CellValue& v) { return !v.is_empty() && !(v.is_real() && std::isnan(v.as_real())); }

// try_emplace leaves an existing entry alone, so the first row wins: the same key in rows 3 and 7
// stays at 3. Keys that can match nothing are left out.
template <class Map>
void index_first_rows(const DataTable& table, size_t column, Map& map) {
    map.reserve(table.row_count());
    for (size_t r = 0; r < table.row_count(); ++r) {
        const CellValue& key = table.at(r, column);
        if (can_match(key)) map.try_emplace(key, r);
    }
}

// A column of numbers or dates alone counts as holding no text; the scan stops at the first text
// it meets.
bool holds_any_text(const DataTable& table, size_t column) {
    for (size_t r = 0; r < table.row_count(); ++r)
        if (table.at(r, column).is_text()) return true;
    return false;
}

}  // namespace

const CellValue* record_cell(const RowRecord& record, std::string_view column) {
    if (record.empty()) return nullptr;
    const std::vector<std::string>& names = record.columns();
    // The name must match exactly, case included, and the first column of that name wins.
    for (size_t c = 0; c < names.size(); ++c)
        if (names[c] == column) return &record.values()[c];
    return nullptr;
}

CellValue record_value(const RowRecord& record, std::string_view column, const CellValue& fallback) {
    const CellValue* cell = record_cell(record, column);
    // The fallback stands in only for a missing record or column. A cell that is there but empty
    // comes back empty, and callers must handle that.
    return cell ? *cell : fallback;
}

std::string tax_location_key(std::string_view text) { return to_upper(trim(text)); }

// ---- customers

namespace {
// find returns a reference, so "not found" needs an object that outlives the call; this one is
// shared by the customer and tax look-ups.
const RowRecord& no_record() {
    static const RowRecord none;
    return none;
}
}  // namespace

CustomerIndex::CustomerIndex(const DataTable& customers) {
    if (const size_t* column = customers.find_column("Customer Name")) {
        has_name_column_ = true;
        index_first_rows(customers, *column, first_record_);
        // The map holds rows until here; from now on the places of their records.
        records_.reserve(first_record_.size());
        // Records land in the map's iteration order, not file order, so they can be reached only
        // through the positions stored here. Nothing is added to records_ after construction,
        // which keeps the references given out by find valid.
        for (auto& [name, at] : first_record_) {
            records_.push_back(customers.record(at));
            at = records_.size() - 1;
        }
    }
}

const RowRecord& CustomerIndex::find(const CellValue& name) const {
    // Tested before the missing column, so that an order without a customer name gets the empty
    // record even from a list that cannot be searched.
    if (name.is_empty()) return no_record();
    if (!has_name_column_) throw Error("The customer list has no 'Customer Name' column.");
    auto it = first_record_.find(name);
    return it == first_record_.end() ? no_record() : records_[it->second];
}

// ---- tax locations

size_t TaxIndex::PairHash::operator()(const std::pair<std::string, std::string>& k) const {
    // Mixing the first hash into the second makes the order of the pair count, so that swapped
    // texts do not collide by design.
    const size_t h = std::hash<std::string>{}(k.first);
    return h ^ (std::hash<std::string>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

TaxIndex::TaxIndex(const DataTable& tax_mapping) {
    const size_t* city = tax_mapping.find_column("City");
    const size_t* state = tax_mapping.find_column("State");
    // The same order of complaints as a search would meet them: City first, then State.
    if (!city)
        failure_ = "The tax mapping has no 'City' column.";
    else if (!holds_any_text(tax_mapping, *city))
        failure_ = "The tax mapping's 'City' column holds no text.";
    else if (!state)
        failure_ = "The tax mapping has no 'State' column.";
    else if (!holds_any_text(tax_mapping, *state))
        failure_ = "The tax mapping's 'State' column holds no text.";
    // The maps stay empty and the reason is kept for find to throw.
    if (!failure_.empty()) return;

    first_record_.reserve(tax_mapping.row_count());
    for (size_t r = 0; r < tax_mapping.row_count(); ++r) {
        const CellValue& c = tax_mapping.at(r, *city);
        const CellValue& s = tax_mapping.at(r, *state);
        if (!c.is_text() || !s.is_text()) continue;  // a number or date never names a location
        // Mapping cells are trimmed like the export's values, so that a stray blank in the
        // mapping does not silently turn a taxed location into a not-found one.
        std::string city_key = tax_location_key(c.as_text());
        std::string state_key = tax_location_key(s.as_text());
        if (city_key.empty() || state_key.empty()) continue;
        // The position is taken before the record is appended, and the append happens only for a
        // new key, so positions and records stay in step. If row 2 repeats the location of row 0,
        // the map and records_ both keep their size.
        if (first_record_.try_emplace({std::move(city_key), std::move(state_key)}, records_.size()).second)
            records_.push_back(tax_mapping.record(r));
    }
}

const RowRecord& TaxIndex::find(const CellValue& city, const CellValue& state) const {
    if (city.is_empty() || state.is_empty()) return no_record();
    if (!failure_.empty()) throw Error(failure_);
    std::pair<std::string, std::string> key{tax_location_key(text_form(city)),
                                            tax_location_key(text_form(state))};
    // Text of blanks only trims to nothing and names no location, just as such mapping rows were
    // left out of the index.
    if (key.first.empty() || key.second.empty()) return no_record();
    auto it = first_record_.find(key);
    return it == first_record_.end() ? no_record() : records_[it->second];
}

// ---- items

ItemIndex::ItemIndex(const DataTable& items) : table_(&items) {
    if (const size_t* column = items.find_column("Item ID")) {
        has_id_column_ = true;
        index_first_rows(items, *column, first_row_);
    }
    if (const size_t* column = items.find_column("G/L Sales Account")) gl_column_ = *column;
}

int64_t ItemIndex::gl_account(const CellValue& product_id, const CellValue& location) const {
    // The location's plant account is the answer whenever the item list has no better one, so it
    // is worked out first.
    const int64_t plant = plant_gl_account(location);
    if (product_id.is_empty()) return plant;
    if (!has_id_column_) throw Error("The item list has no 'Item ID' column.");
    auto it = first_row_.find(product_id);
    // Unlike a missing Item ID column, a missing G/L column is no error.
    if (it == first_row_.end() || !gl_column_) return plant;
    const CellValue& cell = table_->at(it->second, *gl_column_);
    if (cell.is_empty()) return plant;
    const auto account = to_whole_number(cell);  // a text such as 4000-01 is no account
    // An item's account that is itself a plant sales account gives way to the one for this order's
    // location.
    if (!account || is_plant_sales_account(*account)) return plant;
    return *account;
}

}  // namespace tallyport
