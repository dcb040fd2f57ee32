#pragma once
// The mapping files indexed once per conversion, so that each order's look-ups cost a hash
// probe instead of a scan of the whole list. Each answers exactly as the plain look-ups of
// conversions.h do, failing at the same calls. An index refers to its table, which must outlive it.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"

namespace tallyport {

// The key under which a tax location matches: the text upper-cased (Unicode rules), trimmed.
std::string tax_location_key(std::string_view text);

// The record's cell in the column; null when the record is empty or has no such column.
const CellValue* record_cell(const RowRecord& record, std::string_view column);
// The record's value in the column, or `fallback`, as RowRecord::get gives it.
CellValue record_value(const RowRecord& record, std::string_view column, const CellValue& fallback);

// Customer list rows by "Customer Name" (first row of each name). The records found are made
// once, so that a look-up copies nothing (threads converting side by side share them).
class CustomerIndex {
public:
    explicit CustomerIndex(const DataTable& customers);
    // The empty record when none is found; it lives as long as the index.
    const RowRecord& find(const CellValue& name) const;

private:
    bool has_name_column_ = false;
    std::vector<RowRecord> records_;
    std::unordered_map<CellValue, size_t, CellValueHash, CellValueEqual> first_record_;
};

// Tax mapping rows by (City, State) keys (first row of each location).
class TaxIndex {
public:
    explicit TaxIndex(const DataTable& tax_mapping);
    // The empty record when none is found; it lives as long as the index.
    const RowRecord& find(const CellValue& city, const CellValue& state) const;

private:
    struct PairHash {
        size_t operator()(const std::pair<std::string, std::string>& k) const;
    };
    std::string failure_;  // why the mapping cannot be searched; empty when it can
    std::vector<RowRecord> records_;
    std::unordered_map<std::pair<std::string, std::string>, size_t, PairHash> first_record_;
};

// Item list rows by "Item ID" (first row of each ID), for the G/L account of product lines.
class ItemIndex {
public:
    explicit ItemIndex(const DataTable& items);
    int64_t gl_account(const CellValue& product_id, const CellValue& location) const;

private:
    const DataTable* table_;
    bool has_id_column_ = false;
    std::optional<size_t> gl_column_;
    std::unordered_map<CellValue, size_t, CellValueHash, CellValueEqual> first_row_;
};

}  // namespace tallyport
