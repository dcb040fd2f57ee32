/*
 * Builds a dialog whose scrolled content is put together once, in the constructor, from the
 * mapping record as it stands at that moment. The labels are not updated afterwards: a successful
 * import closes the dialog and shows a new one, and the callback handed to the history windows
 * resolves the files again before showing a new one. The two folder lines are worked out before
 * the boxes, because the boxes print them. Each new dialog gets the same MappingFiles reference
 * and a copy of the tax editor callback, so neither depends on the dialog before it.
 */
#include "ui/dialogs/data_management_dialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <system_error>

#include "data/folders.h"
#include "data/history.h"
#include "ui/dialogs/cleanup_dialog.h"
#include "ui/dialogs/conversion_ledger_box.h"
#include "ui/dialogs/mapping_import.h"
#include "ui/dialogs/tax_mapping_editor.h"
#include "ui/dialogs/version_history_dialog.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/platform/folder_opener.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/look.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/wheel_scroll.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

constexpr int kWidth = 620;
constexpr int kHeight = 700;

const char* kCustomerInstructions =
    "To export from Sage:\n1. File \u2192 Select Import/Export\n"
    "2. Accounts Receivable \u2192 Customer List \u2192 Export\n"
    "3. Click Options, choose where to save\n4. Export Options: check \"Include Headings\"\n"
    "5. Click OK, then click Export";
const char* kItemInstructions =
    "To export from Sage:\n1. File \u2192 Select Import/Export\n"
    "2. Inventory \u2192 Inventory Item List \u2192 Export\n"
    "3. Click Options, choose where to save\n4. Export Options: check \"Include Headings\"\n"
    "5. Click OK, then click Export";
const char* kTaxText =
    "The tax mapping connects delivery City + State to Sage tax codes.\n"
    "If a delivery location isn't found, you'll see an error during transform.\n\n"
    "You can add, edit, or delete tax locations yourself using the editor below.";

const TextLook kPathLook{8, false, false, "#888"};
const TextLook kHintLook{9, false, false, "#555"};

// A folder's path for a line of the dialog; the failure's message when it cannot be made.
fs::path folder_or_none(fs::path (*folder)(), QString& failure) {
    // Runs while the dialog is being constructed, so an exception let through here would keep the
    // whole dialog from opening. `failure` is left untouched on success; build_content tells the
    // two cases apart by whether it is empty.
    try {
        return folder();
    } catch (const std::exception& e) {
        failure = qt_text(e.what());
        return {};
    }
}

// A path line that never widens the content: the content's width follows the visible width.
QLabel* path_line(const QString& text) {
    QLabel* label = styled_label(text, kPathLook);
    // The Ignored policy makes the layout disregard the label's own width hint, so a long path
    // cannot push the content past the visible width, which matters because the scroll area has no
    // horizontal bar.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* wrapped(QLabel* label) { return wrap_at(label, 550); }

QGroupBox* group_box(const QString& caption, QVBoxLayout*& inner) {
    auto* box = new QGroupBox("  " + caption + "  ");
    // Constructing the layout on the box installs it there, so whatever the caller adds through
    // `inner` becomes a child of the box and is deleted with it.
    inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 10, 10, 10);
    return box;
}

QPushButton* button_in(QHBoxLayout* row, const QString& text) {
    auto* button = new QPushButton(text);
    row->addWidget(button);
    return button;
}

QHBoxLayout* left_row(QVBoxLayout* inner) {
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    // The row joins the box's layout before any button enters it, so button_in's parentless
    // buttons get the box as their parent as soon as they are added.
    inner->addLayout(row);
    return row;
}

}  // namespace

DataManagementDialog::DataManagementDialog(QWidget* parent, MappingFiles& files,
                                           OpenTaxEditor open_tax_editor)
    : QDialog(parent), files_(files), open_tax_editor_(std::move(open_tax_editor)) {
    // Nobody else deletes the dialog: Qt does so after it closes, so a pointer returned by
    // show_data_management must not be used from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Data Management");
    make_modal_to(this, parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    // Lets the content take the width of the viewport instead of its own hint; together with the
    // hidden horizontal bar this makes the layout fit the fixed width and only scroll downwards.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(build_content());
    outer->addWidget(scroll_);

    place_fixed_size_dialog(this, {kWidth, kHeight});

    // Comes after scroll_ is created, since the grab is given that scroll area; from here
    // holds_wheel() is true until closeEvent.
    wheel_ = std::make_unique<WheelScrollGrab>(scroll_);
}

// Defined here rather than in the header because unique_ptr needs the complete WheelScrollGrab to
// delete it, and the header only forward-declares that class.
DataManagementDialog::~DataManagementDialog() = default;

QWidget* DataManagementDialog::build_content() {
    QString data_failure, backup_failure;
    // The two folders are resolved separately, so a failure of one still leaves the other usable.
    // A failed one stays an empty path, which open_backup_folder later tests for.
    data_folder_ = folder_or_none(&get_user_data_dir, data_failure);
    backup_folder_ = folder_or_none(&get_backup_dir, backup_failure);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    QLabel* header = styled_label("Data Management", {14, true});
    header->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);
    layout->addSpacing(5);
    QLabel* intro =
        wrapped(styled_label("When you add customers or products to Sage, you need to export the\n"
                             "updated lists and import them here so the transformer can find them.",
                             {10}));
    intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(intro, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    // Both lines must be set before the loop below: build_list_box reads data_line_ and
    // build_backup_box reads backup_line_. Each holds either a path or the reason there is none.
    data_line_ = data_failure.isEmpty() ? qt_text_of_path(data_folder_) : data_failure;
    backup_line_ = backup_failure.isEmpty() ? qt_text_of_path(backup_folder_) : backup_failure;
    // The braces evaluate from left to right, which is also the order on screen. The cast on the
    // last box is needed because all elements of the list must have one type for it to be deduced.
    for (QGroupBox* box :
         {build_list_box("Customer List", files_.customer_is_user, files_.customer_file,
                         kCustomerInstructions, "\U0001F4E5 Import Customer List",
                         &DataManagementDialog::import_customers, &DataManagementDialog::show_cust_history),
          build_list_box("Product/Item List", files_.item_is_user, files_.item_file, kItemInstructions,
                         "\U0001F4E5 Import Item List", &DataManagementDialog::import_items,
                         &DataManagementDialog::show_item_history),
          build_tax_box(), build_backup_box(), static_cast<QGroupBox*>(new ConversionLedgerBox)}) {
        layout->addWidget(box);
        layout->addSpacing(10);
    }

    layout->addSpacing(15);
    auto* close = new QPushButton("Close");
    set_button_style(close, ButtonStyle::Close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return content;
}

QGroupBox* DataManagementDialog::build_list_box(const QString& caption, bool is_user, const fs::path& file,
                                                const QString& instructions, const QString& import_text,
                                                void (DataManagementDialog::*import)(),
                                                void (DataManagementDialog::*history)()) {
    QVBoxLayout* inner = nullptr;
    QGroupBox* box = group_box(caption, inner);
    inner->addWidget(
        styled_label(is_user ? "\u2713 Using updated file" : "\U0001F4E6 Using bundled default", {9, true}));
    // A list the user has imported shows its own file; the bundled one shows the data folder
    // instead. When that folder could not be made, the line reads "Data folder: " followed by the
    // failure's message.
    inner->addWidget(path_line(is_user ? "Path: " + qt_text_of_path(file) : "Data folder: " + data_line_));
    QLabel* steps = styled_label(instructions, kHintLook);
    steps->setAlignment(Qt::AlignLeft);
    inner->addSpacing(5);
    inner->addWidget(steps);
    inner->addSpacing(5);
    QHBoxLayout* row = left_row(inner);
    // The slots arrive as member pointers, so one builder serves both lists and only the two
    // connections differ between them.
    connect(button_in(row, import_text), &QPushButton::clicked, this, import);
    connect(button_in(row, "\U0001F4DC View History"), &QPushButton::clicked, this, history);
    row->addStretch(1);
    return box;
}

QGroupBox* DataManagementDialog::build_tax_box() {
    QVBoxLayout* inner = nullptr;
    QGroupBox* box = group_box("Tax Mapping", inner);
    inner->addWidget(wrapped(styled_label(kTaxText, kHintLook)));
    inner->addSpacing(5);
    QHBoxLayout* row = left_row(inner);
    // An empty std::function would throw when called, so without a callback the button does
    // nothing. The editor is opened over this dialog, not over the main window.
    connect(button_in(row, "\U0001F4CB Edit Tax Mapping"), &QPushButton::clicked, this, [this] {
        if (open_tax_editor_) open_tax_editor_(this);
    });
    connect(button_in(row, "\U0001F4DC View History"), &QPushButton::clicked, this,
            &DataManagementDialog::show_tax_history);
    row->addStretch(1);
    return box;
}

QGroupBox* DataManagementDialog::build_backup_box() {
    QVBoxLayout* inner = nullptr;
    QGroupBox* box = group_box("Backup Management", inner);
    inner->addWidget(styled_label("Backups are stored in:", {9}));
    inner->addWidget(path_line(backup_line_));
    inner->addSpacing(5);
    QHBoxLayout* row = left_row(inner);
    connect(button_in(row, "\U0001F4C2 Open Backup Folder"), &QPushButton::clicked, this,
            &DataManagementDialog::open_backup_folder);
    connect(button_in(row, "\U0001F5D1\uFE0F Cleanup Old Versions"), &QPushButton::clicked, this,
            [this] { show_cleanup_settings(this); });
    row->addStretch(1);
    return box;
}

void DataManagementDialog::closeEvent(QCloseEvent* event) {
    // Gives up the wheel at once on closing. Deletion comes only later, and until then the hidden
    // dialog would otherwise still hold the grab, alongside that of a dialog opened by reopen().
    wheel_.reset();
    QDialog::closeEvent(event);
}

void DataManagementDialog::reopen() {
    QWidget* opener = parentWidget();
    // Closing only schedules the deletion, so files_ and open_tax_editor_ can still be read in the
    // next line. The parent is fetched first and becomes the parent of the new dialog.
    close();
    show_data_management(opener, files_, open_tax_editor_);
}

void DataManagementDialog::import_customers() {
    // False covers both a cancelled file choice and a failed import; the dialog then stays as it
    // is, since what it shows has not changed.
    if (import_mapping_list(this, ListKind::Customers, files_)) reopen();
}

void DataManagementDialog::import_items() {
    if (import_mapping_list(this, ListKind::Items, files_)) reopen();
}

void DataManagementDialog::show_history(const QString& file_type, const char* prefix, const char* file_name,
                                        const char* expected_column) {
    fs::path dest;
    try {
        // The folder is asked for again instead of using data_folder_, which is empty if it could
        // not be made when the dialog was built. A failure now ends in a message and no history
        // window.
        dest = get_user_data_dir() / file_name;
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Error", qt_text(e.what()));
        return;
    }
    QWidget* opener = parentWidget();
    MappingFiles& files = files_;
    // The callback captures the opener, the record and a copy of the tax editor function, but not
    // `this`, so it can still run after this dialog has been deleted.
    OpenTaxEditor tax_editor = open_tax_editor_;
    auto after_restore = [opener, &files, tax_editor] {
        try {
            // Must come before the new dialog is built, because build_content reads the file paths
            // and the is_user flags from `files`. If it throws, the dialog is shown all the same.
            load_default_paths(files);
        } catch (const std::exception&) {
            // The next resolution finds the restored copy.
        }
        show_data_management(opener, files, tax_editor);
    };
    // The column name doubles as the switch: the customer and item lists pass the header expected
    // in their files, while the tax mapping passes null and gets its own manager.
    if (expected_column)
        show_backup_manager(file_type, prefix, dest, expected_column, this, after_restore);
    else
        show_tax_backup_manager(file_type, prefix, dest, this, after_restore);
}

void DataManagementDialog::show_cust_history() {
    show_history("Customer List", CUSTOMER_LIST_PREFIX, CUSTOMER_LIST_FILE, "Customer Name");
}

void DataManagementDialog::show_item_history() {
    show_history("Item List", ITEM_LIST_PREFIX, ITEM_LIST_FILE, "Item ID");
}

void DataManagementDialog::show_tax_history() {
    show_history("Tax Mapping", TAX_MAPPING_PREFIX, TAX_MAPPING_FILE, nullptr);
}

void DataManagementDialog::open_backup_folder() {
    // The folder shown in the box; made again (with its parents) when it has gone since.
    fs::path folder = backup_folder_;
    // With an error code is_directory reports failure instead of throwing, so an unreadable path
    // counts as missing and leads to get_backup_dir(), whose exceptions are handled below.
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        try {
            folder = get_backup_dir();
        } catch (const std::exception& e) {
            Prompts::current().error(this, "Error", qt_text(e.what()));
            return;
        }
    }
    open_folder_in_file_manager(folder);
}

DataManagementDialog* show_data_management(QWidget* parent, MappingFiles& files,
                                           OpenTaxEditor open_tax_editor) {
    auto* dialog = new DataManagementDialog(parent, files, std::move(open_tax_editor));
    dialog->show();
    return dialog;
}

DataManagementDialog* show_data_management(LedgerbeamApp& app) {
    MappingFiles& files = app.mapping_files();
    // Capturing the reference `files` by reference binds to the app's own record, not to the local
    // name, so the callback remains valid after this function returns, for as long as that record
    // exists.
    return show_data_management(&app, files, [&files](QWidget* over) { show_tax_editor(over, files); });
}

}  // namespace tallyport
