#pragma once
// The Version History Cleanup dialog: the retention settings, how much the history folder holds,
// and emptying it on request.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QLabel;

namespace tallyport {

class CleanupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CleanupDialog(QWidget* opener);

    QCheckBox* enabled_box() const { return enabled_; }
    QLineEdit* days_entry() const { return days_; }
    QLabel* count_line() const { return count_line_; }

    void set_days(int days);
    void save_and_close();
    void run_cleanup_now();

private:
    QWidget* opener_;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* days_ = nullptr;
    QLabel* count_line_ = nullptr;
};

// Builds the dialog over `opener` and shows it; returns at once.
CleanupDialog* show_cleanup_settings(QWidget* opener);

}  // namespace tallyport
