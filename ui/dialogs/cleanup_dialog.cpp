/*
 * Builds a dialog that edits the stored cleanup settings and can empty the history folder at once.
 * The constructor loads the settings and counts the folder a single time; the days and the check
 * box then live in the widgets until Save checks and stores them. Emptying the folder is separate
 * from those fields and works without saving them. Since the counted line is not updated in place,
 * a finished cleanup closes the dialog and opens a new one over the same opener.
 */
#include "ui/dialogs/cleanup_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>

#include <exception>
#include <optional>
#include <system_error>

#include "data/folders.h"
#include "data/history.h"
#include "data/settings.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

struct FolderUsage {
    int files = 0;
    std::uintmax_t bytes = 0;
};

// Every file of the history folder, whatever its name; sub-folders are not counted.
FolderUsage history_folder_usage() {
    FolderUsage usage;
    try {
        std::error_code ec;
        // The error-code forms keep a folder that cannot be read from throwing: the loop ends and
        // what was counted so far is returned. Errors of a single entry go into their own code, so
        // one bad file does not stop the count.
        for (fs::directory_iterator it(get_backup_dir(), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            if (!it->is_regular_file(entry_ec)) continue;
            ++usage.files;
            // A file whose size cannot be read still counts as a file but adds no bytes.
            const std::uintmax_t size = it->file_size(entry_ec);
            if (!entry_ec) usage.bytes += size;
        }
    } catch (const std::exception&) {
        // A history folder that cannot be made holds nothing.
    }
    return usage;
}

// Decimal digits with an optional sign, white space around them allowed.
std::optional<long long> whole_number(const QString& text) {
    // The pattern decides before the conversion does: " +30 " is trimmed and gives 30, while
    // "3.5", "30 days" and an empty field give nothing.
    static const QRegularExpression form("^[+-]?[0-9]+$");
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok);
    // Too many digits for a count of days: a negative one is still below 1 and gets that
    // message; a positive one cannot be stored.
    if (!ok) return trimmed.startsWith('-') ? std::optional<long long>(LLONG_MIN) : std::nullopt;
    return value;
}

// One decimal as printf gives it: an exact half rounds to even (0.25 shows 0.2), where
// QString::number would round it up.
QString one_decimal(double value) {
    // The largest byte count, 2^64, is about 17.6 million million MB: 14 digits, a point and one
    // decimal, well within the 64 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

// The button has no parent here; it gets one when the caller's row is added to the dialog's
// layout.
QPushButton* preset_button(QHBoxLayout* row, int days) {
    auto* button = new QPushButton(QString("%1 days").arg(days));
    row->addSpacing(2);
    row->addWidget(button);
    row->addSpacing(2);
    return button;
}

}  // namespace

// The dialog deletes itself when closed, so it must be made with new, and no pointer to it may be
// used after that.
CleanupDialog::CleanupDialog(QWidget* opener) : QDialog(opener), opener_(opener) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Version History Cleanup");
    make_modal_to(this, opener);
    const AppSettings settings = load_settings();

    QVBoxLayout* layout = scrolling_content(this);  // a small screen scrolls the dialog
    layout->setContentsMargins(30, 30, 30, 30);
    layout->addWidget(styled_label("Version History Cleanup", {12, true}));
    QLabel* intro = styled_label(
        "Automatically delete old import versions to save disk space.\n"
        "Your current files and bundled defaults are always protected.",
        {10, false, false, "#666"});
    intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(intro);

    enabled_ = new QCheckBox("Enable automatic cleanup");
    enabled_->setChecked(auto_cleanup_on(settings));
    layout->addWidget(enabled_);

    auto* days_row = new QHBoxLayout;
    days_row->addWidget(styled_label("Delete versions older than:", {10}));
    days_ = new QLineEdit(qt_text(retention_days_text(settings)));
    // Room for about five average characters: at 7 px each, 5 * 7 + 12 = 47 px. This limits the
    // width shown, not the length typed, so whole_number still has to deal with long input.
    days_->setFixedWidth(QFontMetrics(days_->font()).averageCharWidth() * 5 + 12);
    days_row->addWidget(days_);
    days_row->addWidget(styled_label("days", {10}));
    days_row->addStretch(1);
    layout->addLayout(days_row);

    auto* presets = new QHBoxLayout;
    presets->addWidget(styled_label("Quick presets:", {10, false, false, "#666"}));
    for (int days : {30, 60, 90})
        connect(preset_button(presets, days), &QPushButton::clicked, this, [this, days] { set_days(days); });
    presets->addStretch(1);
    layout->addLayout(presets);

    // A folder with 3 files of 524288 bytes each holds 1572864 bytes, shown as "3 saved version(s)
    // (1.5 MB)".
    const FolderUsage usage = history_folder_usage();
    count_line_ = styled_label(QString("Version history: %1 saved version(s) (%2 MB)")
                                   .arg(usage.files)
                                   .arg(one_decimal(double(usage.bytes) / 1048576.0)),
                               {10, false, false, "#666"});
    layout->addWidget(count_line_);
    layout->addWidget(styled_label("\u2713 Current files and bundled defaults are never deleted",
                                   {9, false, false, "#228B22"}));

    auto* run_now = new QPushButton("\U0001F5D1\uFE0F Run Cleanup Now");
    connect(run_now, &QPushButton::clicked, this, &CleanupDialog::run_cleanup_now);
    layout->addWidget(run_now, 0, Qt::AlignLeft);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* save = new QPushButton("Save");
    set_button_style(save, ButtonStyle::Save);
    connect(save, &QPushButton::clicked, this, &CleanupDialog::save_and_close);
    auto* cancel = new QPushButton("Cancel");
    set_button_style(cancel, ButtonStyle::Close);
    // Closing without Save drops the edits, as nothing is written to the settings before
    // save_and_close.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Comes last, because the size is worked out from a layout that must already hold all its
    // rows.
    auto_size_dialog(this);
}

// Changes the entry's text and nothing else; a preset takes effect when it is saved, like a typed
// number.
void CleanupDialog::set_days(int days) { days_->setText(QString::number(days)); }

void CleanupDialog::save_and_close() {
    Prompts& prompts = Prompts::current();
    const std::optional<long long> days = whole_number(days_->text());
    // The days must be valid even when automatic cleanup is switched off, since both values are
    // stored together. Each failed check returns with the dialog still open and the entry as
    // typed, to be corrected.
    if (!days) {
        prompts.error(this, "Invalid", "Please enter a valid number");
        return;
    }
    if (*days < 1) {
        prompts.error(this, "Invalid", "Days must be at least 1");
        return;
    }
    if (!save_settings(cleanup_settings(*days, enabled_->isChecked()))) {
        prompts.error(this, "Error", "Could not save settings.");
        return;
    }
    prompts.info(this, "Saved", "Settings saved.");
    close();
}

void CleanupDialog::run_cleanup_now() {
    Prompts& prompts = Prompts::current();
    int deleted = 0;
    try {
        // Every saved version goes, whatever the days above say: the user says so first.
        const int saved = history_files_to_delete();
        // With nothing saved there is nothing to confirm, so the question is skipped and the run
        // goes on to its closing message. A No leaves before any file is deleted.
        if (saved > 0 &&
            !prompts.confirm_delete(this, "Run Cleanup Now",
                                    QString("Delete all %1 saved version(s)? Your current files and bundled "
                                            "defaults are kept. This cannot be undone.")
                                        .arg(saved)))
            return;
        deleted = delete_all_history_files();
    } catch (const std::exception& e) {
        prompts.error(this, "Error", "Could not clean up:\n\n" + qt_text(e.what()));
        return;
    }
    // Reports the number returned by the deletion, not the one in the question, since the folder
    // can change while the question is open.
    prompts.info(this, "Cleanup Complete",
                 deleted > 0 ? QString("Deleted %1 backup version(s).").arg(deleted)
                             : QString("No backup versions found."));
    // The opener is copied out first, because close() lets this dialog be deleted. The new dialog
    // counts the folder again and starts from the stored settings.
    QWidget* opener = opener_;
    close();
    show_cleanup_settings(opener);
}

// The caller does not own the dialog returned; the pointer holds until the dialog is closed.
CleanupDialog* show_cleanup_settings(QWidget* opener) {
    auto* dialog = new CleanupDialog(opener);
    dialog->show();
    return dialog;
}

}  // namespace tallyport
