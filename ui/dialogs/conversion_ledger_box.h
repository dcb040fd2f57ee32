#pragma once
// The "Conversion Ledger" box of the Data Management dialog: how many tickets and journals the
// ledger holds and since when, and "Forget a Journal…" for a journal that was never imported.
#include <QGroupBox>

#include <filesystem>

class QLabel;
class QPushButton;

namespace tallyport {

class ConversionLedgerBox : public QGroupBox {
    Q_OBJECT
public:
    // `ledger_file` empty: the ledger in use.
    explicit ConversionLedgerBox(std::filesystem::path ledger_file = {}, QWidget* parent = nullptr);

    QLabel* status_line() const { return status_; }
    QPushButton* forget_button() const { return forget_; }

    // Choose a recorded journal, confirm, and remove it and its tickets from the ledger.
    void forget_journal();
    // Reads the ledger's counts again.
    void refresh();

private:
    std::filesystem::path ledger_file_;
    QLabel* status_ = nullptr;
    QLabel* path_ = nullptr;
    QPushButton* forget_ = nullptr;
};

}  // namespace tallyport
