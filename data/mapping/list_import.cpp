/*
 * Decides from the header whether a chosen CSV is the wanted Sage list, then installs it as the
 * user copy. The source passes through a fixed order: header test, size, destination folder,
 * history copy, overwrite, and a last look at the disk. One result object gathers what is learned
 * on the way, and a failing step returns it early with its outcome and text. The two kinds of list
 * share this path and differ in a small table of facts and in their header rules.
 */
#include "data/mapping/list_import.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "data/folders.h"
#include "data/history.h"
#include "data/mapping_files.h"
#include "engine/csv/read_csv.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

// What differs between the two lists.
struct ListFacts {
    const char* file_name;
    const char* prefix;
    const char* output_file_text;
};

const ListFacts& facts_of(ListKind kind) {
    static const ListFacts customers{
        CUSTOMER_LIST_FILE, CUSTOMER_LIST_PREFIX,
        "This looks like a ledgerbeam OUTPUT file, not a Sage Customer List.\n\n"
        "Please export the Customer List from Sage:\n"
        "File \u2192 Select Import/Export \u2192 Accounts Receivable \u2192 Customer List \u2192 Export"};
    static const ListFacts items{
        ITEM_LIST_FILE, ITEM_LIST_PREFIX,
        "This looks like a ledgerbeam OUTPUT file, not a Sage Item List.\n\n"
        "Please export the Inventory Item List from Sage:\n"
        "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export"};
    return kind == ListKind::Customers ? customers : items;
}

// The match is exact, including case and spaces: "customer id" does not count as "Customer ID".
bool has(const std::vector<std::string>& columns, const std::string& name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

bool has_any(const std::vector<std::string>& columns, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return has(columns, n); });
}

std::string first_five(const std::vector<std::string>& columns) {
    // The min keeps the end iterator inside the vector: a header of 3 columns shows 3, one of 20
    // shows 5.
    const std::vector<std::string> shown(columns.begin(),
                                         columns.begin() + std::min<size_t>(columns.size(), 5));
    return join(shown, ", ");
}

// The copy onto the file itself is refused: a list cannot be imported over itself.
void copy_over_user_copy(const fs::path& source, const fs::path& dest) {
    std::error_code ec;
    // With an error code the test yields false instead of throwing, so a first import, where no
    // user copy exists yet, goes on to the copy.
    if (fs::equivalent(source, dest, ec))
        throw Error("'" + shown_path(source) + "' and '" + shown_path(dest) + "' are the same file");
    copy_with_metadata(source, dest);
}

}  // namespace

// The output-file test comes first, so a file with one of its marker columns is refused even if it
// also has the columns the list needs.
std::optional<std::string> header_refusal(ListKind kind, const std::vector<std::string>& columns) {
    if (has_any(columns, {"Invoice/CM #", "Sales Tax Agency ID", "Number of Distributions"}))
        return std::string(facts_of(kind).output_file_text);
    const std::string listed = "\n\nColumns in file: " + first_five(columns) + "...";
    if (kind == ListKind::Customers) {
        // Both names are tested before answering, so one message reports everything missing. A
        // header with only "Customer ID" yields "Missing required columns: Customer Name".
        std::vector<std::string> missing;
        for (const char* name : {"Customer ID", "Customer Name"})
            if (!has(columns, name)) missing.push_back(name);
        if (missing.empty()) return std::nullopt;
        return "This doesn't look like a Sage Customer List export.\n\nMissing required columns: " +
               join(missing, ", ") + listed;
    }
    if (!has(columns, "Item ID"))
        return "This doesn't look like a Sage Inventory Item List export.\n\n"
               "Expected column 'Item ID' not found." +
               listed;
    // "Item ID" alone is not enough, but any one of these four columns is: "Item ID" with "Item
    // Type" passes.
    if (!has_any(columns, {"Item Class", "Costing Method", "Item Type", "GL Sales Account"}))
        return std::string(
            "This doesn't look like a Sage Inventory Item List export.\n\n"
            "The file has 'Item ID' but is missing other expected columns\n"
            "like 'Item Class' or 'Costing Method'.\n\n"
            "Make sure you're exporting from:\n"
            "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export");
    return std::nullopt;
}

ListImport import_list(ListKind kind, const fs::path& source) {
    const ListFacts& list = facts_of(kind);
    ListImport result;
    // Returns a copy of the result as filled so far, so a later failure still carries the source
    // size, the destination and the history flag already set.
    const auto fail = [&result](ListImport::Outcome outcome, std::string detail) {
        result.outcome = outcome;
        result.detail = std::move(detail);
        return result;
    };

    try {
        const DataTable header = peek_csv_columns(source);
        if (auto refusal = header_refusal(kind, header.columns()))
            return fail(ListImport::Outcome::WrongFileType, std::move(*refusal));
        // Measured before the copy, as the figure sizes_match later compares with. A failure here
        // counts as an unreadable source.
        result.source_size = fs::file_size(source);
    } catch (const std::exception& e) {
        return fail(ListImport::Outcome::Unreadable, e.what());
    }

    try {
        result.dest = get_user_data_dir() / list.file_name;
    } catch (const std::exception& e) {
        return fail(ListImport::Outcome::CopyFailed, e.what());
    }
    // The history copy is taken from the new source, not from the user copy about to be replaced.
    // An empty result only leaves the flag false and the import goes on; if the overwrite below
    // fails, a history copy already made stays.
    result.history_written = write_history_copy(source, list.prefix, ".CSV").has_value();
    try {
        copy_over_user_copy(source, result.dest);
    } catch (const std::exception& e) {
        return fail(ListImport::Outcome::CopyFailed, e.what());
    }

    // From here on errors go into the code and do not throw. An existence test that fails counts
    // as not saved; a size that cannot be read leaves dest_size empty and the outcome Imported, so
    // sizes_match is false.
    std::error_code ec;
    if (!fs::exists(result.dest, ec)) return fail(ListImport::Outcome::NotSaved, {});
    const std::uintmax_t dest_size = fs::file_size(result.dest, ec);
    if (!ec) result.dest_size = dest_size;
    return result;
}

}  // namespace tallyport
