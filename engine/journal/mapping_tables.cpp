/*
 * Reads the customer, tax and item files one after the other, without letting a failure in one
 * stop the next. Errors of the first two are stored and thrown again by get, while an unreadable
 * item list only sets a flag.
 */
#include "engine/journal/mapping_tables.h"

#include <system_error>

#include "engine/csv/read_csv.h"
#include "engine/table/error.h"
#include "engine/xlsx/read_workbook.h"

namespace tallyport {
namespace {

template <typename Read>
ReadTable read_keeping_error(Read read) {
    // The read is passed in as a callable so that it runs inside this try.
    try {
        return ReadTable(read());
    } catch (...) {
        return ReadTable(std::current_exception());
    }
}

bool names_existing_file(const std::filesystem::path& path) {
    // With an error code, exists reports a failed check as false instead of throwing, which then
    // counts as no item list.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

const DataTable& ReadTable::get() const {
    // A default-made ReadTable has neither table nor failure and reaches the last throw.
    if (table_) return *table_;
    if (failure_) std::rethrow_exception(failure_);
    throw Error("The file was not read.");
}

MappingTables read_mapping_tables(const std::filesystem::path& customer_file,
                                  const std::filesystem::path& tax_mapping_file,
                                  const std::filesystem::path& item_file) {
    MappingTables tables;
    tables.customers = read_keeping_error([&] { return read_csv_table(customer_file, CsvRead::Strict); });
    tables.tax_mapping = read_keeping_error([&] { return read_workbook(tax_mapping_file); });
    if (names_existing_file(item_file)) {
        try {
            tables.items = read_csv_table(item_file, CsvRead::Lenient);
        } catch (const std::exception&) {
            tables.items_unreadable = true;
        }
    }
    return tables;
}

}  // namespace tallyport
