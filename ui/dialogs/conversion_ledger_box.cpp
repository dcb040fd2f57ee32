#include "ui/dialogs/conversion_ledger_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <exception>

#include "data/conversion_ledger.h"
#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace {

const char* kLedgerText =
    "Every successful transform records its tickets here, so that an export covering the same\n"
    "days again is caught before its tickets are billed twice. Forget a journal that was deleted\n"
    "without being imported into Sage, so that its tickets can be converted again.";

QString journal_choice(const LedgerJournal& j) {
    return QString("%1   %2   (%3 ticket(s))")
        .arg(qt_text(j.run_time), qt_text_of_path(path_from_utf8(j.journal_file).filename()))
        .arg(j.tickets);
}

}  // namespace

ConversionLedgerBox::ConversionLedgerBox(std::filesystem::path ledger_file, QWidget* parent)
    : QGroupBox("  Conversion Ledger  ", parent), ledger_file_(std::move(ledger_file)) {
    setObjectName("conversion_ledger_box");
    auto* inner = new QVBoxLayout(this);
    inner->setContentsMargins(10, 10, 10, 10);
    status_ = styled_label("", {9, true});
    status_->setObjectName("ledger_status");
    inner->addWidget(status_);
    path_ = styled_label("", {8, false, false, "#888"});
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(path_);
    inner->addSpacing(5);
    inner->addWidget(wrap_at(styled_label(kLedgerText, {9, false, false, "#555"}), 550));
    inner->addSpacing(5);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    forget_ = new QPushButton("Forget a Journal…");
    row->addWidget(forget_);
    row->addStretch(1);
    inner->addLayout(row);
    connect(forget_, &QPushButton::clicked, this, &ConversionLedgerBox::forget_journal);
    refresh();
}

void ConversionLedgerBox::refresh() {
    try {
        if (ledger_file_.empty()) ledger_file_ = ledger_path_in_use();
        path_->setText("Ledger: " + qt_text_of_path(ledger_file_));
        std::string warning;
        LedgerTotals totals;
        use_ledger(ledger_file_, warning, [&](ConversionLedger& ledger) { totals = ledger.totals(); });
        QString status = totals.journals == 0 ? QString("No conversions recorded yet")
                                              : QString("\U0001F9FE %1 ticket(s) in %2 journal(s), since %3")
                                                    .arg(totals.tickets)
                                                    .arg(totals.journals)
                                                    .arg(qt_text(totals.since));
        if (!warning.empty()) status = "\u26A0\uFE0F " + qt_text(warning) + "\n" + status;
        status_->setText(status);
        forget_->setEnabled(totals.journals > 0);
    } catch (const std::exception& e) {
        status_->setText("\u26A0\uFE0F The ledger could not be read: " + qt_text(e.what()));
        forget_->setEnabled(false);
    }
}

void ConversionLedgerBox::forget_journal() {
    try {
        std::string warning;
        const auto ledger = open_ledger(ledger_file_.empty() ? ledger_path_in_use() : ledger_file_, warning);
        const std::vector<LedgerJournal> journals = ledger->journals();
        if (journals.empty()) {
            Prompts::current().info(this, "Conversion Ledger", "No journals are recorded in the ledger.");
            refresh();
            return;
        }
        QStringList items;
        for (auto it = journals.rbegin(); it != journals.rend(); ++it)
            items << journal_choice(*it);  // newest first
        const QString picked = Prompts::current().choose_item(
            this, "Forget a Journal", "Choose the journal whose tickets may be converted again:", items);
        const qsizetype at = items.indexOf(picked);
        if (picked.isEmpty() || at < 0) return;
        const LedgerJournal& journal = journals[journals.size() - 1 - size_t(at)];
        const QString name = qt_text_of_path(path_from_utf8(journal.journal_file).filename());
        const QString question =
            QString(
                "Forget %1 (converted %2)?\n\n"
                "Its %3 ticket(s) can then be converted again. Do this only when the journal was not "
                "imported into Sage.\n\nThe journal file itself is left as it is.")
                .arg(name, qt_text(journal.run_time))
                .arg(journal.tickets);
        if (!Prompts::current().confirm_delete(this, "Forget Journal?", question)) return;
        ledger->forget(journal.id);
        refresh();
        Prompts::current().info(
            this, "Journal Forgotten",
            QString("%1 was removed from the ledger; its tickets can be converted again.").arg(name));
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Error",
                                 "Could not change the conversion ledger:\n\n" + qt_text(e.what()));
    }
}

}  // namespace tallyport
