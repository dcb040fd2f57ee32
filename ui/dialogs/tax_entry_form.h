#pragma once
// The tax entry form: adds, copies or edits one location of the tax editor's working copy.
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyport {

class TaxMappingEditor;
struct TaxEntryInput;

class TaxEntryForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Copy, Edit };

    TaxEntryForm(TaxMappingEditor* editor, std::optional<size_t> edit_row, std::function<void()> refresh,
                 std::optional<size_t> copy_row);

    Mode mode() const { return mode_; }
    QLabel* title_label() const { return title_; }
    QLabel* agency_1_label() const { return agency_1_label_; }
    QLabel* agency_2_label() const { return agency_2_label_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* help_button() const { return help_button_; }
    // The entries by their column names ("City", "ZIP", "Tax_Row_Count" ...).
    QLineEdit* entry(const char* column) const;

    // Save Entry: true when the entry was stored and the form closed.
    bool save_entry();
    void apply_agency_label_rule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TaxEntryInput input() const;
    void fill_from(size_t row);

    TaxMappingEditor* editor_;
    Mode mode_;
    std::optional<size_t> edit_row_;
    std::function<void()> refresh_;
    QLabel* title_ = nullptr;
    QLabel* agency_1_label_ = nullptr;
    QLabel* agency_2_label_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* help_button_ = nullptr;
    std::vector<std::pair<const char*, QLineEdit*>> entries_;
};

// Opens the form over the editor; returns at once.
TaxEntryForm* show_tax_entry_form(TaxMappingEditor* editor, std::optional<size_t> edit_row,
                                  std::function<void()> refresh, std::optional<size_t> copy_row);

}  // namespace tallyport
