/*
 * Words the question asked when an export holds tickets already converted, and turns the button
 * pressed into a ConvertedChoice. The text builder only formats what it is given; the asking goes
 * through the installed Prompts, so a test can answer in place of a person.
 */
#include "ui/dialogs/already_converted_question.h"

#include <QStringList>

#include "engine/table/text_utils.h"
#include "ui/path_text.h"
#include "ui/platform/prompts.h"

namespace tallyport {

// Notes on missing journals are added to the same indented list as the journals, one to a line.
// The ticket list is cut by MAX_TICKETS_ASKED, while the count in the first line covers them all.
QString already_converted_question_text(const AlreadyConverted& found) {
    std::string listed = join(found.journals, "\n  ");
    for (const std::string& note : missing_journal_notes(found)) listed += "\n  " + note;
    const QString journals = qt_text(listed);
    return QString(
               "%1 ticket(s) in this export were already converted into a Sales Journal.\n\n"
               "Converted: %2\n"
               "Journal(s):\n  %3\n\n"
               "Tickets: %4\n\n"
               "Skip Those Tickets converts only the orders none of whose tickets were converted; "
               "%5 order(s) holding them are left out whole.\n"
               "Convert All Anyway puts them into the new journal again, to be billed twice in Sage.")
        .arg(found.tickets.size())
        .arg(qt_text(run_span_text(found)), journals,
             qt_text(listed_tickets(found.tickets, MAX_TICKETS_ASKED)))
        .arg(found.orders.size());
}

ConvertedChoice ask_already_converted(QWidget* parent, const AlreadyConverted& found) {
    const QStringList buttons = {"Skip Those Tickets", "Convert All Anyway", "Cancel"};
    // The cases are positions in `buttons`, so both must change together. Any other answer
    // cancels.
    switch (Prompts::current().choose(parent, "Already Converted", already_converted_question_text(found),
                                      buttons)) {
        case 0:
            return ConvertedChoice::SkipThoseTickets;
        case 1:
            return ConvertedChoice::ConvertAllAnyway;
        default:
            return ConvertedChoice::Cancel;
    }
}

}  // namespace tallyport
