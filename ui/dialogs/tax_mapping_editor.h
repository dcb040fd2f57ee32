#pragma once
// The tax mapping editor: a sortable grid over a working copy of the tax mapping, changed through
// the entry form and written to the user copy (with a history copy) by Save Changes.
#include <QDialog>
#include <QString>
#include <map>

#include "data/mapping_files.h"
#include "engine/table/data_table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tallyport {

class TaxMappingEditor : public QDialog {
    Q_OBJECT
public:
    // Reads the tax mapping at files.tax_file; a failed read shows the load-failed window.
    TaxMappingEditor(QWidget* parent, MappingFiles& files);

    bool load_failed() const { return load_failed_; }
    DataTable& working_copy() { return working_; }
    bool modified() const { return modified_; }
    void set_modified() { modified_ = true; }
    // Rebuilds the grid from the working copy, in working-copy order.
    void refresh_grid();

    // The working-copy positions of the rows the grid shows (those the filter lets through), in
    // its display order.
    std::vector<size_t> displayed_positions() const;
    // Shows only the rows whose City, State, County or Sage Tax ID contains `text` (trimmed,
    // whatever the case); empty text shows every row. It also types the text into the filter box.
    void set_filter(const QString& text);
    // The first selected row the grid shows, in display order, if any.
    std::optional<size_t> first_selected_position() const;
    // Sorts the grid by one of its five columns, as a click on its heading does.
    void sort_by_heading(int column);

    // Save Changes; true when the user copy was written.
    bool save_changes();
    // Close and the close box: asks about unsaved changes; false when the editor stays open.
    bool request_close();

    QTreeWidget* grid() const { return grid_; }
    QLineEdit* filter_box() const { return filter_box_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* copy_button() const { return copy_button_; }
    QPushButton* edit_button() const { return edit_button_; }
    QPushButton* delete_button() const { return delete_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* close_button() const { return close_button_; }
    QLabel* error_label() const { return error_label_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool may_close();  // asks about unsaved changes; true when the editor may close
    void build_load_failed(const QString& message);
    void build_editor();
    void apply_filter();
    void copy_selected();
    void edit_selected();
    void delete_selected();

    MappingFiles& files_;
    DataTable working_;
    bool modified_ = false;
    bool load_failed_ = false;
    bool closing_ = false;
    std::map<int, bool> last_ascending_;  // per heading: the direction of its last sort

    QTreeWidget* grid_ = nullptr;
    QLineEdit* filter_box_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* copy_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QLabel* error_label_ = nullptr;
};

// Opens the editor over `parent` for the current tax mapping; returns at once.
TaxMappingEditor* show_tax_editor(QWidget* parent, MappingFiles& files);

}  // namespace tallyport
