#pragma once
// The Data Management dialog: which customer and item lists are in use, their imports, the
// version history of the three mapping files, the tax editor, the history folder and its clean-up.
#include <QDialog>

#include <functional>
#include <memory>

#include "data/mapping_files.h"

class QScrollArea;
class QGroupBox;

namespace tallyport {

class LedgerbeamApp;
class WheelScrollGrab;

// Opens the tax mapping editor over the given dialog.
using OpenTaxEditor = std::function<void(QWidget* over)>;

class DataManagementDialog : public QDialog {
    Q_OBJECT
public:
    // `files` is the program's record of the current mapping files; it must outlive the dialog.
    DataManagementDialog(QWidget* parent, MappingFiles& files, OpenTaxEditor open_tax_editor);
    ~DataManagementDialog() override;

    QScrollArea* scroll_area() const { return scroll_; }
    // True while the mouse wheel anywhere in the program scrolls this dialog.
    bool holds_wheel() const { return wheel_ != nullptr; }

    void import_customers();
    void import_items();
    void show_cust_history();
    void show_item_history();
    void show_tax_history();
    void open_backup_folder();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_content();
    QGroupBox* build_list_box(const QString& caption, bool is_user, const std::filesystem::path& file,
                              const QString& instructions, const QString& import_text,
                              void (DataManagementDialog::*import)(),
                              void (DataManagementDialog::*history)());
    QGroupBox* build_tax_box();
    QGroupBox* build_backup_box();
    // Closes this dialog and opens it anew, so that it shows the current state.
    void reopen();
    void show_history(const QString& file_type, const char* prefix, const char* file_name,
                      const char* expected_column);

    MappingFiles& files_;
    OpenTaxEditor open_tax_editor_;
    QScrollArea* scroll_ = nullptr;
    std::filesystem::path data_folder_;
    std::filesystem::path backup_folder_;
    QString data_line_;    // the data folder's path, or why it could not be made
    QString backup_line_;  // the same for the history folder
    std::unique_ptr<WheelScrollGrab> wheel_;
};

// Builds the dialog over `parent` (the main window) and shows it; returns at once.
DataManagementDialog* show_data_management(QWidget* parent, MappingFiles& files,
                                           OpenTaxEditor open_tax_editor);
// "📁 Data" of the main window: the dialog over it, for its mapping files, with the tax editor.
DataManagementDialog* show_data_management(LedgerbeamApp& app);

}  // namespace tallyport
