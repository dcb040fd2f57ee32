/*
 * Takes a chosen list file through the data layer's import and tells the user how it went. The
 * file dialog supplies a path, import_list does the work, and each failed outcome ends in an error
 * prompt and false, with `files` left as it was. After an import the sizes are compared, `files`
 * is resolved again so that the program picks up the new copy, and a summary is shown.
 */
#include "ui/dialogs/mapping_import.h"

#include <QString>
#include <QWidget>

#include <exception>

#include "engine/table/text_utils.h"
#include "ui/path_text.h"
#include "ui/platform/platform.h"
#include "ui/platform/prompts.h"

namespace tallyport {
namespace {

struct ListTexts {
    const char* dialog_title;
    const char* success_start;
};

ListTexts texts_of(ListKind kind) {
    if (kind == ListKind::Customers) return {"Select Sage Customer List Export", "Customer list updated!"};
    return {"Select Sage Inventory Item List Export", "Item list updated!"};
}

// Goes through double, which holds whole numbers exactly up to 2^53, far above the size of a list
// file.
QString grouped(std::uintmax_t bytes) { return qt_text(format_grouped_fixed(double(bytes), 0)); }

}  // namespace

bool import_mapping_list(QWidget* parent, ListKind kind, MappingFiles& files) {
    const ListTexts texts = texts_of(kind);
    Prompts& prompts = Prompts::current();
    const QString chosen = prompts.open_file(
        parent, texts.dialog_title, {{"CSV files", "*.csv"}, {"All files", "*.*"}}, documents_folder());
    // An empty path means that no file was chosen: nothing is imported and no message appears.
    if (chosen.isEmpty()) return false;

    const ListImport result = import_list(kind, path_of_qt_text(chosen));
    switch (result.outcome) {
        case ListImport::Outcome::Imported:
            break;
        case ListImport::Outcome::WrongFileType:
            prompts.error(parent, "Wrong File Type", qt_text(result.detail));
            return false;
        case ListImport::Outcome::Unreadable:
            prompts.error(parent, "Error Reading File", "Could not read file:\n\n" + qt_text(result.detail));
            return false;
        case ListImport::Outcome::CopyFailed:
            prompts.error(parent, "Copy Error", "Failed to copy file:\n\n" + qt_text(result.detail));
            return false;
        case ListImport::Outcome::NotSaved:
            prompts.error(parent, "Error", "Failed to save file to:\n" + qt_text_of_path(result.dest));
            return false;
    }

    // A destination size that is not known is shown as 0 bytes in the messages below.
    const std::uintmax_t dest_size = result.dest_size.value_or(0);
    // A mismatch warns without ending the import: the paths are still resolved and the result is
    // still true.
    if (!result.sizes_match()) {
        prompts.warning(parent, "Warning",
                        "File sizes don't match!\n\nSource: " + grouped(result.source_size) +
                            " bytes\nDestination: " + grouped(dest_size) +
                            " bytes\n\nThe file may not have been copied correctly.");
    }

    try {
        load_default_paths(files);
    } catch (const std::exception&) {
        // The data folder was there a moment ago; the next resolution finds the new copy.
    }

    QString message = qt_text(texts.success_start) + "\n\nSaved to:\n" + qt_text_of_path(result.dest) +
                      "\n\nFile size: " + grouped(dest_size) + " bytes";
    if (result.history_written) message += "\n\nBackup saved to history.";
    prompts.info(parent, "Success", message);
    return true;
}

}  // namespace tallyport
