/*
 * Shows which conversion ledger is in use and what it holds, and lets the user forget a journal or
 * switch between a shared ledger and their own. refresh() is the centre: it works out the ledger
 * file, keeps it in ledger_file_, and sets the labels and the state of the buttons from it. Each
 * action reads the ledger or the settings afresh, asks or checks first, makes its change, and then
 * calls refresh() before telling the user the result. Exceptions end in the status line or in an
 * error message.
 */
#include "ui/dialogs/conversion_ledger_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <system_error>

#include "data/conversion_ledger.h"
#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "ui/dialogs/verify_import_dialog.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"
#include "ui/widgets/styled_label.h"

namespace tallyport {
namespace {

const char* kLedgerText =
    "Every successful transform records its tickets here, so that an export covering the same\n"
    "days again is caught before its tickets are billed twice. Forget a journal that was deleted\n"
    "without being imported into Sage, so that its tickets can be converted again.\n"
    "When several people convert, all of them should use one shared ledger.";

// The ledger keeps the path as UTF-8 text, so it is converted explicitly; a path built straight
// from the string would be read in the local code page on Windows.
QString file_name_of(const LedgerJournal& j) {
    return qt_text_of_path(path_from_utf8(j.journal_file).filename());
}

// "converted 2025-03-03 09:00:00, in /exports": when and where a journal was written.
QString when_and_where(const LedgerJournal& j) {
    const std::filesystem::path folder = path_from_utf8(j.journal_file).parent_path();
    QString text = "converted " + qt_text(j.run_time);
    // A journal recorded by its bare file name has no parent folder, and the text then ends after
    // the time.
    if (!folder.empty()) text += ", in " + qt_text_of_path(folder);
    return text;
}

// The list's line of each journal, newest first; the same name, time and folder twice are told
// apart by the journal's number.
QStringList journal_choices(const std::vector<LedgerJournal>& newest_first) {
    // Line i must stay the line of newest_first[i]: forget_journal finds the journal by the
    // position of the line picked.
    QStringList items;
    for (const LedgerJournal& j : newest_first) {
        const std::filesystem::path folder = path_from_utf8(j.journal_file).parent_path();
        QString item =
            QString("%1   %2   (%3 ticket(s))").arg(qt_text(j.run_time), file_name_of(j)).arg(j.tickets);
        if (!folder.empty()) item += "   in " + qt_text_of_path(folder);
        items << item;
    }
    // Lines that are equal get their journal's number, so that a picked line leads to one journal.
    // With lines A, B, A and journals 7, 6, 5, the pass at i = 0 makes them "A [journal 7]", B, "A
    // [journal 5]"; at i = 2 the line is already unique and is passed over. `same` is a copy
    // because items[i] itself is changed first.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.count(items[i]) < 2) continue;
        const QString same = items[i];
        for (qsizetype k = i; k < items.size(); ++k)
            if (items[k] == same) items[k] += QString("   [journal %1]").arg(newest_first[size_t(k)].id);
    }
    return items;
}

// The other journals holding some of the tickets, one line each.
QString holding_lines(const TicketsHeldElsewhere& held) {
    // Each line begins with its own line break, so the result can follow a colon directly and is
    // empty when no journal is listed.
    QString lines;
    for (const LedgerJournal& j : held.journals)
        lines +=
            QString("\n  • %1 (%2): %3 ticket(s)").arg(file_name_of(j), when_and_where(j)).arg(j.tickets);
    return lines;
}

}  // namespace

// An empty `ledger_file` makes the box follow the settings; a given one ties it to that file.
// refresh() runs last because it writes to the labels and buttons made above.
ConversionLedgerBox::ConversionLedgerBox(std::filesystem::path ledger_file, QWidget* parent)
    : QGroupBox("  Conversion Ledger  ", parent), given_(std::move(ledger_file)) {
    setObjectName("conversion_ledger_box");
    auto* inner = new QVBoxLayout(this);
    inner->setContentsMargins(10, 10, 10, 10);
    status_ = styled_label("", {9, true});
    status_->setObjectName("ledger_status");
    inner->addWidget(status_);
    path_ = styled_label("", {8, false, false, "#888"});
    // With its width ignored by the layout, a long path cannot force the window wider.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(path_);
    inner->addSpacing(5);
    inner->addWidget(wrap_at(styled_label(kLedgerText, {9, false, false, "#555"}), 550));
    inner->addSpacing(5);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    forget_ = new QPushButton("Forget a Journal…");
    shared_ = new QPushButton("Use a Shared Ledger…");
    own_ = new QPushButton("Use My Own Ledger");
    for (QPushButton* button : {forget_, shared_, own_}) row->addWidget(button);
    row->addStretch(1);
    inner->addLayout(row);
    // The function reads ledger_file_ when it is called, not now, so the button follows a later
    // change of ledger.
    inner->addWidget(verify_import_button(nullptr, [this] { return ledger_file_; }), 0, Qt::AlignLeft);
    connect(forget_, &QPushButton::clicked, this, &ConversionLedgerBox::forget_journal);
    connect(shared_, &QPushButton::clicked, this, &ConversionLedgerBox::choose_shared_ledger);
    connect(own_, &QPushButton::clicked, this, &ConversionLedgerBox::use_own_ledger_again);
    refresh();
}

std::filesystem::path ConversionLedgerBox::ledger_file() const {
    return given_.empty() ? ledger_path_in_use() : given_;
}

// Handles its own failures, so the box can be built and the actions can call it even when the
// ledger cannot be read.
void ConversionLedgerBox::refresh() {
    // A box tied to a given file offers neither switch, since the settings do not decide its
    // ledger.
    shared_->setEnabled(given_.empty());
    // Off until the settings have been read, so a failure there does not leave it on from an
    // earlier refresh.
    own_->setEnabled(false);
    try {
        const bool shared = given_.empty() && shared_ledger_file(load_settings()).has_value();
        // Set before the ledger is opened: when a shared ledger cannot be reached, the user can
        // still go back to their own.
        own_->setEnabled(shared);
        // Path and label also come before the opening, so that a failure below is shown next to
        // the file it concerns.
        ledger_file_ = ledger_file();
        path_->setText((shared ? "Shared ledger: " : "Ledger: ") + qt_text_of_path(ledger_file_));
        std::string warning;
        LedgerTotals totals;
        use_ledger(ledger_file_, warning, [&](ConversionLedger& ledger) { totals = ledger.totals(); });
        QString status = totals.journals == 0 ? QString("No conversions recorded yet")
                                              : QString("\U0001F9FE %1 ticket(s) in %2 journal(s), since %3")
                                                    .arg(totals.tickets)
                                                    .arg(totals.journals)
                                                    .arg(qt_text(totals.since));
        // A warning does not replace the totals; it goes on a line above them.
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
        // The ledger stays open from the listing to the forgetting, through the questions in
        // between. It is looked up afresh, as the settings may have changed since the last
        // refresh.
        const auto ledger = open_ledger(ledger_file(), warning);
        const std::vector<LedgerJournal> journals = ledger->journals();
        // The button may still be enabled from an earlier refresh although the ledger has been
        // emptied since; refreshing then switches it off.
        if (journals.empty()) {
            Prompts::current().info(this, "Conversion Ledger", "No journals are recorded in the ledger.");
            refresh();
            return;
        }
        // `journal` below refers into this copy, which therefore has to live until the end of the
        // action.
        const std::vector<LedgerJournal> newest_first(journals.rbegin(), journals.rend());
        const QStringList items = journal_choices(newest_first);
        const QString picked = Prompts::current().choose_item(
            this, "Forget a Journal", "Choose the journal whose tickets may be converted again:", items);
        // An empty answer means nothing was picked. The lookup by text gives the right journal
        // because journal_choices made equal lines distinct.
        const qsizetype at = items.indexOf(picked);
        if (picked.isEmpty() || at < 0) return;
        const LedgerJournal& journal = newest_first[size_t(at)];
        const QString name = file_name_of(journal);
        const TicketsHeldElsewhere held = ledger->held_elsewhere(journal.id);
        QString question = QString("Forget %1 (converted %2)?\n\n").arg(name, qt_text(journal.run_time));
        if (held.tickets == 0) {
            question += QString("Its %1 ticket(s) can then be converted again.").arg(journal.tickets);
        } else {
            // Tickets that no other journal holds are the ones set free. If the journal has 10
            // tickets and 4 are held elsewhere, 10 - 4 = 6 can be converted again; if all 10 are
            // held elsewhere, 0 are left and the question says none.
            const int64_t freed = held.of_journal - held.tickets;
            question += QString(
                            "%1 of its %2 ticket(s) are also recorded in other journals and stay recorded, "
                            "so the next transform still asks about them:%3\n\n")
                            .arg(held.tickets)
                            .arg(held.of_journal)
                            .arg(holding_lines(held));
            question += freed > 0
                            ? QString("Only the other %1 ticket(s) can then be converted again.").arg(freed)
                            : QString("None of its tickets can then be converted again.");
        }
        question +=
            " Do this only when the journal was not imported into Sage.\n\nThe journal file itself is left "
            "as it "
            "is.";
        if (!Prompts::current().confirm_delete(this, "Forget Journal?", question)) return;
        // Counted again: another run may have recorded some of them since the question.
        const TicketsHeldElsewhere still = ledger->held_elsewhere(journal.id);
        // Comes after the second count, which needs the journal to be still recorded under its id.
        ledger->forget(journal.id);
        // Done before the message, so the box behind it already shows the new totals.
        refresh();
        QString result = QString("%1 was removed from the ledger; ").arg(name);
        if (still.tickets == 0)
            result += "its tickets can be converted again.";
        else
            result += QString("%1 of its %2 ticket(s) can be converted again, and %3 stay recorded in:%4")
                          .arg(still.of_journal - still.tickets)
                          .arg(still.of_journal)
                          .arg(still.tickets)
                          .arg(holding_lines(still));
        Prompts::current().info(this, "Journal Forgotten", result);
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Error",
                                 "Could not change the conversion ledger:\n\n" + qt_text(e.what()));
    }
}

// The file is tried before the settings are touched, so an unusable choice leaves the ledger in
// use as it was.
void ConversionLedgerBox::choose_shared_ledger() {
    try {
        // Stays empty when no shared ledger is set; otherwise the file dialog starts in the folder
        // of the current one.
        QString start;
        if (const auto current = shared_ledger_file(load_settings()))
            start = qt_text_of_path(current->parent_path());
        const QString picked =
            Prompts::current().save_file(this, "Choose or Create the Shared Ledger",
                                         {{"Conversion ledgers", "*.sqlite"}, {"All files", "*.*"}}, start);
        if (picked.isEmpty()) return;
        const std::filesystem::path file = path_of_qt_text(picked);
        std::error_code ec;
        // Must be asked before the opening below, which makes a new file; afterwards the two cases
        // look alike. It decides only the wording of the last message. If the check itself fails,
        // the file counts as new.
        const bool existed = std::filesystem::exists(file, ec);
        try {
            // Opened just to prove that it works, and closed again at the end of this block,
            // before the settings name it. A damaged or foreign file is answered here; other
            // failures go to the outer handler.
            const ConversionLedger opened(file,
                                          ConversionLedger::Missing::Make);  // made when new; tried when not
        } catch (const LedgerDamaged&) {
            // Never set aside as damaged: it may be anybody's file.
            Prompts::current().error(
                this, "Not a Ledger",
                picked +
                    " is not a conversion ledger, so it was not chosen.\n\nChoose the ledger "
                    "that the others use, or type the name of a new one.");
            return;
        }
        if (!use_shared_ledger(file)) {
            Prompts::current().error(this, "Error", "Could not save settings.");
            return;
        }
        // Needed before the message, which shows ledger_file_: until then that still names the
        // previous ledger.
        refresh();
        Prompts::current().info(
            this, "Shared Ledger",
            QString(
                "%1\n\nEvery transform on this computer is now checked against it and recorded in it, as are "
                "those of everyone else who uses it:\n%2\n\nTickets recorded in your own ledger before "
                "stay there; they are not checked against the shared ledger.")
                .arg(existed ? "The shared ledger was chosen." : "A new shared ledger was made.",
                     qt_text_of_path(ledger_file_)));
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Shared Ledger Unavailable",
                                 "The shared ledger could not be used:\n\n" + qt_text(e.what()));
    }
}

void ConversionLedgerBox::use_own_ledger_again() {
    try {
        // Read again rather than taken from the button's state: if the shared ledger has been
        // given up meanwhile, there is nothing to ask and the box is just brought up to date.
        const auto shared = shared_ledger_file(load_settings());
        if (!shared) {
            refresh();
            return;
        }
        if (!Prompts::current().ask_yes_no(
                this, "Use My Own Ledger?",
                "Stop using the shared ledger " + qt_text_of_path(*shared) +
                    "?\n\nTransforms on this computer are then checked against your own ledger only, so "
                    "tickets that others convert are no longer caught here."))
            return;
        // Changes the setting; what is recorded in the shared ledger is not touched here. If
        // saving fails, the action ends with an error and without a refresh.
        if (!use_own_ledger()) {
            Prompts::current().error(this, "Error", "Could not save settings.");
            return;
        }
        // Sets ledger_file_ to the user's own ledger, which the message then names.
        refresh();
        Prompts::current().info(
            this, "Own Ledger",
            "Transforms on this computer are now checked against and recorded in your own "
            "ledger:\n" +
                qt_text_of_path(ledger_file_));
    } catch (const std::exception& e) {
        Prompts::current().error(this, "Error",
                                 "Could not change the ledger in use:\n\n" + qt_text(e.what()));
    }
}

}  // namespace tallyport
