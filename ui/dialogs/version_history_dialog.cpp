/*
 * Shows the stored versions of one mapping file and lets the user restore one over the current
 * copy or delete a history copy. The versions are read once, in the constructor, and each list row
 * stands for the entry at the same index in versions_, so the two have to change together. Both
 * actions turn the selected row into a pointer into that vector, check it, ask the user and then
 * call the data layer, whose exceptions end in an error box. A restore closes this dialog and the
 * one behind it before the caller's callback runs; a delete leaves it open with one row fewer.
 */
#include "ui/dialogs/version_history_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>

#include "data/mapping/version_restore.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

// Bytes to whole kilobytes, an exact half going to the even number.
std::uintmax_t kilobytes_half_even(std::uintmax_t bytes) {
    // Works in whole numbers only. 1536 bytes give whole 1 and rest 512, an exact half on an odd
    // number, so 2; 2560 bytes give whole 2 and rest 512, which stays 2; 2561 bytes go up to 3.
    const std::uintmax_t whole = bytes / 1024, rest = bytes % 1024;
    if (rest * 2 > 1024 || (rest * 2 == 1024 && whole % 2 == 1)) return whole + 1;
    return whole;
}

// Leaves out file_type, which is text for the user, and fills VersionedFile by position, so the
// order here has to follow its members.
VersionedFile versioned_file(const VersionHistorySource& source) {
    return {source.filename_prefix, source.extension, source.dest_path, source.expected_column};
}

}  // namespace

// A file of up to 512 bytes shows as 0 KB, since the exact half goes to the even 0; 513 bytes show
// as 1 KB.
QString version_line(const VersionEntry& entry) {
    return qt_text(entry.display) + QString("  (%1 KB)").arg(kilobytes_half_even(entry.size));
}

// list_versions has to fill versions_ before build(), which chooses between the empty notice and
// the list by it, and the size is fitted once the widgets are there. An exception from
// list_versions leaves the constructor, so no dialog comes about.
VersionHistoryDialog::VersionHistoryDialog(VersionHistorySource source, QDialog* parent_dialog,
                                           std::function<void()> after_restore)
    : QDialog(parent_dialog),
      source_(std::move(source)),
      parent_dialog_(parent_dialog),
      after_restore_(std::move(after_restore)) {
    // Qt deletes the dialog after it closes, so it has to be made with new, and a pointer to it is
    // good only while it is open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(source_.file_type + " - Version History");
    make_modal_to(this, parent_dialog);
    versions_ = list_versions(versioned_file(source_));
    build();
    auto_size_dialog(this);
}

void VersionHistoryDialog::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(styled_label(source_.file_type + " Version History", {12, true}));
    layout->addWidget(styled_label("Select a version to restore. Your current file will be backed up first.",
                                   {10, false, false, "#666"}));

    auto* close = new QPushButton("Close");
    set_button_style(close, ButtonStyle::Close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Without versions list_ stays null and no Restore or Delete button is made; selected() tests
    // for that null.
    if (versions_.empty()) {
        layout->addSpacing(20);
        layout->addWidget(styled_label("No versions found.", {10, false, true, "#888"}));
        layout->addSpacing(20);
        layout->addWidget(close);
        return;
    }

    list_ = new QListWidget;
    list_->setStyleSheet("font-family: \"Segoe UI\"; font-size: 9pt;");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Measured with the family and size the style sheet above names; a change to one needs the
    // same change to the other, or the minimum size no longer fits the text.
    const QFontMetrics metrics(QFont("Segoe UI", 9));
    const int frame = 2 * list_->frameWidth() + 4;
    // 50 characters by 10 lines at least; it fills the dialog's width and grows with it.
    list_->setMinimumSize(
        metrics.averageCharWidth() * 50 + frame + list_->verticalScrollBar()->sizeHint().width(),
        metrics.lineSpacing() * 10 + frame);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (const VersionEntry& entry : versions_) list_->addItem(version_line(entry));
    layout->addWidget(list_, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    auto* restore = new QPushButton("Restore Selected");
    set_button_style(restore, ButtonStyle::Save);
    connect(restore, &QPushButton::clicked, this, &VersionHistoryDialog::restore_selected);
    auto* remove = new QPushButton("Delete Selected");
    connect(remove, &QPushButton::clicked, this, &VersionHistoryDialog::delete_selected);
    row->addWidget(restore);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
}

// Finds the entry by the row's index. The pointer leads into versions_, so it is good only until
// that vector changes; null means no list, no selection or a row the vector does not have.
const VersionEntry* VersionHistoryDialog::selected() const {
    if (!list_) return nullptr;
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return nullptr;
    const int row = list_->row(items.front());
    return row >= 0 && size_t(row) < versions_.size() ? &versions_[size_t(row)] : nullptr;
}

// A refusal and a failed read are both told to the user here, so the caller just stops on false
// and shows no second message.
bool VersionHistoryDialog::content_test_passes(const VersionEntry& version) {
    Prompts& prompts = Prompts::current();
    try {
        const std::optional<std::string> refusal = restore_refusal(versioned_file(source_), version);
        if (!refusal) return true;
        prompts.error(this, "Invalid File", qt_text(*refusal));
    } catch (const std::exception& e) {
        prompts.error(this, "Error", "Could not read file:\n\n" + qt_text(e.what()));
    }
    return false;
}

// The content test comes before the question, so the user is not asked to confirm a version that
// is then refused. If restore_version throws, both dialogs stay open and the callback does not
// run.
void VersionHistoryDialog::restore_selected() {
    Prompts& prompts = Prompts::current();
    const VersionEntry* version = selected();
    if (!version) {
        prompts.warning(this, "No Selection", "Please select a version to restore.");
        return;
    }
    if (!content_test_passes(*version)) return;
    const QString display = qt_text(version->display);
    if (!prompts.ask_yes_no(this, "Confirm Restore", "Restore this version?\n\n" + display)) return;
    try {
        restore_version(versioned_file(source_), *version);
    } catch (const std::exception& e) {
        prompts.error(this, "Error", "Could not restore:\n\n" + qt_text(e.what()));
        return;
    }
    prompts.info(this, "Restored", "Successfully restored: " + display);

    // Both dialogs go (deleted later, so this call may finish); the callback opens the new state.
    const std::function<void()> after = after_restore_;
    // The callback and the parent are copied to locals before close(), so that the steps after it
    // read no member of a dialog on its way out. Either may be empty.
    QDialog* parent_dialog = parent_dialog_;
    close();
    if (parent_dialog) parent_dialog->close();
    if (after) after();
}

// The bundled default is turned away before the question. The file goes first and the row after
// it, so if delete_version throws, the list still shows the version.
void VersionHistoryDialog::delete_selected() {
    Prompts& prompts = Prompts::current();
    const VersionEntry* version = selected();
    if (!version) {
        prompts.warning(this, "No Selection", "Please select a version to delete.");
        return;
    }
    if (version->is_bundled) {
        prompts.warning(this, "Cannot Delete", "Cannot delete the bundled default.");
        return;
    }
    if (!prompts.confirm_delete(
            this, "Confirm Delete",
            "Delete this backup?\n\n" + qt_text(version->display) + "\n\nThis cannot be undone."))
        return;
    try {
        delete_version(*version);
    } catch (const std::exception& e) {
        prompts.error(this, "Error", "Could not delete:\n\n" + qt_text(e.what()));
        return;
    }
    // The row is the pointer's distance from the start of the vector, taken before the erase makes
    // the pointer invalid. For the third entry it is 2, and both removals use that 2. takeItem
    // gives up ownership of the item, hence the delete.
    const int row = int(version - versions_.data());
    delete list_->takeItem(row);
    versions_.erase(versions_.begin() + row);
    prompts.info(this, "Deleted", "Backup deleted.");
}

// show() returns at once, so after_restore is how the caller learns of a restore. The braces fill
// VersionHistorySource by position.
VersionHistoryDialog* show_backup_manager(const QString& file_type, const std::string& filename_prefix,
                                          const fs::path& dest_path, const std::string& expected_column,
                                          QDialog* parent_dialog, std::function<void()> after_restore) {
    auto* dialog = new VersionHistoryDialog({file_type, filename_prefix, ".CSV", dest_path, expected_column},
                                            parent_dialog, std::move(after_restore));
    dialog->show();
    return dialog;
}

// content_test_passes still calls restore_refusal for these files; only the column it passes on is
// empty.
VersionHistoryDialog* show_tax_backup_manager(const QString& file_type, const std::string& filename_prefix,
                                              const fs::path& dest_path, QDialog* parent_dialog,
                                              std::function<void()> after_restore) {
    auto* dialog = new VersionHistoryDialog({file_type, filename_prefix, ".xlsx", dest_path, std::nullopt},
                                            parent_dialog, std::move(after_restore));
    dialog->show();
    return dialog;
}

}  // namespace tallyport
