#include "ui/dialogs/mapping_import.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <system_error>

#include "data/folders.h"
#include "data/history.h"
#include "engine/csv/read_csv.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"
#include "engine/table/text_utils.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

// What differs between the two lists.
struct ListImport {
    const char* file_name;
    const char* prefix;
    const char* dialog_title;
    const char* output_file_text;
    const char* success_start;
};

const ListImport& import_of(ListKind kind) {
    static const ListImport customers{
        CUSTOMER_LIST_FILE, CUSTOMER_LIST_PREFIX, "Select Sage Customer List Export",
        "This looks like a ledgerbeam OUTPUT file, not a Sage Customer List.\n\n"
        "Please export the Customer List from Sage:\n"
        "File \u2192 Select Import/Export \u2192 Accounts Receivable \u2192 Customer List \u2192 Export",
        "Customer list updated!"};
    static const ListImport items{
        ITEM_LIST_FILE, ITEM_LIST_PREFIX, "Select Sage Inventory Item List Export",
        "This looks like a ledgerbeam OUTPUT file, not a Sage Item List.\n\n"
        "Please export the Inventory Item List from Sage:\n"
        "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export",
        "Item list updated!"};
    return kind == ListKind::Customers ? customers : items;
}

bool has(const std::vector<std::string>& columns, const std::string& name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

bool has_any(const std::vector<std::string>& columns, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return has(columns, n); });
}

std::string first_five(const std::vector<std::string>& columns) {
    const std::vector<std::string> shown(columns.begin(),
                                         columns.begin() + std::min<size_t>(columns.size(), 5));
    return join(shown, ", ");
}

std::string grouped(std::uintmax_t bytes) { return format_grouped_fixed(double(bytes), 0); }

// The copy onto the file itself is refused: a list cannot be imported over itself.
void copy_over_user_copy(const fs::path& source, const fs::path& dest) {
    std::error_code ec;
    if (fs::equivalent(source, dest, ec))
        throw Error("'" + path_to_utf8(source) + "' and '" + path_to_utf8(dest) + "' are the same file");
    copy_with_metadata(source, dest);
}

}  // namespace

std::optional<std::string> header_refusal(ListKind kind, const std::vector<std::string>& columns) {
    if (has_any(columns, {"Invoice/CM #", "Sales Tax Agency ID", "Number of Distributions"}))
        return std::string(import_of(kind).output_file_text);
    const std::string listed = "\n\nColumns in file: " + first_five(columns) + "...";
    if (kind == ListKind::Customers) {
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
    if (!has_any(columns, {"Item Class", "Costing Method", "Item Type", "GL Sales Account"}))
        return std::string(
            "This doesn't look like a Sage Inventory Item List export.\n\n"
            "The file has 'Item ID' but is missing other expected columns\n"
            "like 'Item Class' or 'Costing Method'.\n\n"
            "Make sure you're exporting from:\n"
            "File \u2192 Select Import/Export \u2192 Inventory \u2192 Inventory Item List \u2192 Export");
    return std::nullopt;
}

bool import_mapping_list(QWidget* parent, ListKind kind, MappingFiles& files) {
    const ListImport& list = import_of(kind);
    Prompts& prompts = Prompts::current();
    const QString chosen =
        prompts.open_file(parent, list.dialog_title, {{"CSV files", "*.csv"}, {"All files", "*.*"}});
    if (chosen.isEmpty()) return false;
    const fs::path source = path_of_qt_text(chosen);

    std::uintmax_t source_size = 0;
    try {
        const DataTable header = peek_csv_columns(source);
        if (const auto refusal = header_refusal(kind, header.columns())) {
            prompts.error(parent, "Wrong File Type", qt_text(*refusal));
            return false;
        }
        source_size = fs::file_size(source);
    } catch (const std::exception& e) {
        prompts.error(parent, "Error Reading File", "Could not read file:\n\n" + qt_text(e.what()));
        return false;
    }

    fs::path dest;
    try {
        dest = get_user_data_dir() / list.file_name;
    } catch (const std::exception& e) {
        prompts.error(parent, "Copy Error", "Failed to copy file:\n\n" + qt_text(e.what()));
        return false;
    }
    const bool history_written = write_history_copy(source, list.prefix, ".CSV").has_value();
    try {
        copy_over_user_copy(source, dest);
    } catch (const std::exception& e) {
        prompts.error(parent, "Copy Error", "Failed to copy file:\n\n" + qt_text(e.what()));
        return false;
    }

    std::error_code ec;
    if (!fs::exists(dest, ec)) {
        prompts.error(parent, "Error", "Failed to save file to:\n" + qt_text_of_path(dest));
        return false;
    }
    const std::uintmax_t dest_size = fs::file_size(dest, ec);
    if (ec || dest_size != source_size) {
        prompts.warning(parent, "Warning",
                        qt_text("File sizes don't match!\n\nSource: " + grouped(source_size) +
                                " bytes\nDestination: " + grouped(ec ? 0 : dest_size) +
                                " bytes\n\nThe file may not have been copied correctly."));
    }

    try {
        load_default_paths(files);
    } catch (const std::exception&) {
        // The data folder was there a moment ago; the next resolution finds the new copy.
    }

    QString message = qt_text(list.success_start) + "\n\nSaved to:\n" + qt_text_of_path(dest) +
                      "\n\nFile size: " + qt_text(grouped(ec ? 0 : dest_size)) + " bytes";
    if (history_written) message += "\n\nBackup saved to history.";
    prompts.info(parent, "Success", message);
    return true;
}

}  // namespace tallyport
