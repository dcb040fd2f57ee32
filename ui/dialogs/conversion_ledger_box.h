#pragma once
// The "Conversion Ledger" box of the Data Management dialog: which ledger is in use (the user's
// own or one an office shares), how many tickets and journals it holds and since when, the
// choice between a shared ledger and the user's own, and "Forget a Journal…" for a journal that
// was never imported.
#include <QGroupBox>

#include <filesystem>

class QLabel;
class QPushButton;

namespace tallyport {

class ConversionLedgerBox : public QGroupBox {
    Q_OBJECT
public:
    // `ledger_file` empty: the ledger in use, asked afresh at each refresh.
    explicit ConversionLedgerBox(std::filesystem::path ledger_file = {}, QWidget* parent = nullptr);

    QLabel* status_line() const { return status_; }
    QLabel* path_line() const { return path_; }
    QPushButton* forget_button() const { return forget_; }
    QPushButton* shared_button() const { return shared_; }
    QPushButton* own_button() const { return own_; }

    // Choose a recorded journal, confirm, and remove it and its tickets from the ledger.
    void forget_journal();
    // Choose or make a ledger file that others use too, and use it from now on.
    void choose_shared_ledger();
    // Go back to the user's own ledger in the data folder.
    void use_own_ledger_again();
    // Reads which ledger is in use and its counts again.
    void refresh();

private:
    std::filesystem::path ledger_file() const;

    std::filesystem::path given_;
    std::filesystem::path ledger_file_;
    QLabel* status_ = nullptr;
    QLabel* path_ = nullptr;
    QPushButton* forget_ = nullptr;
    QPushButton* shared_ = nullptr;
    QPushButton* own_ = nullptr;
};

}  // namespace tallyport
