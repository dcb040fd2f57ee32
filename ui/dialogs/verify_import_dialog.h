#pragma once
// "🔎 Verify Import…": after the journals were imported into Sage, the user chooses Sage's own
// Sales Journal export and sees what Sage holds against the journals, the differences first,
// with the total line to sign off and the report to keep.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/verify/import_verification.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tallyport {

class VerifyImportDialog : public QDialog {
    Q_OBJECT
public:
    // `ledger_file` empty: the ledger in use.
    VerifyImportDialog(std::filesystem::path sage_export, ImportVerification result,
                       std::filesystem::path ledger_file, QWidget* parent = nullptr);

    const ImportVerification& result() const { return result_; }
    QLabel* total_line() const { return total_; }
    QTableWidget* findings_table() const { return table_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* journals_button() const { return journals_; }

    // "Save Report…": the findings and the total line as CSV where the user says.
    void save_report();
    // "Choose Journals…": the same export checked against journals the user picks.
    void choose_journals();

private:
    void show_result();

    std::filesystem::path sage_export_;
    std::filesystem::path ledger_file_;
    ImportVerification result_;
    QLabel* heading_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* notes_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* journals_ = nullptr;
};

// Asks for the Sage export, checks it against the journals the ledger knows and opens the
// dialog modal to `parent`; a file that cannot be read or is the wrong one is said in a box.
// The dialog opened, or nullptr.
VerifyImportDialog* verify_import(QWidget* parent, const std::filesystem::path& ledger_file = {});

// The "🔎 Verify Import…" button, which calls verify_import on the window it is in, with the
// ledger `ledger_file` gives (none: the ledger in use).
QPushButton* verify_import_button(QWidget* parent = nullptr,
                                  std::function<std::filesystem::path()> ledger_file = {});

}  // namespace tallyport
