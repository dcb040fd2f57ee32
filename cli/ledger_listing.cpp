/*
 * Writes what the conversion ledger knows as text for a person or JSON for a script. One part
 * builds the block about tickets converted before as a string, which the caller puts on the stream
 * it chooses. The other reads the journals and totals from the ledger first and prints them
 * afterwards, with warnings and errors kept on a stream of their own.
 */
#include "ledger_listing.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"

namespace tallyport::cli {
namespace {

const std::string RULE(49, '-');

// At most twenty of `items`, and "… and {n} more" for the rest: a listing of thousands of
// tickets is read by nobody.
std::string capped_join(const std::vector<std::string>& items) {
    constexpr size_t shown = 20;
    // This test also keeps begin() + shown within the list below. With 23 items, twenty are named
    // and "… and 3 more" follows; with exactly 20 nothing is added.
    if (items.size() <= shown) return join(items, ", ");
    return join(std::vector<std::string>(items.begin(), items.begin() + shown), ", ") + ", … and " +
           std::to_string(items.size() - shown) + " more";
}

}  // namespace

// The count in the heading is the full one. The cap applies to each journal's tickets and to the
// orders separately, while the journals themselves are all listed.
std::string already_converted_text(const AlreadyConverted& found) {
    std::string text = "ALREADY CONVERTED\n" + RULE + "\n" + std::to_string(found.tickets.size()) +
                       " ticket(s) of this export are in journals converted before:\n";
    for (const JournalHits& hits : found.by_journal) {
        text +=
            "  " + hits.journal + " (converted " + hits.run_time + "): " + capped_join(hits.tickets) + "\n";
    }
    for (const std::string& note : missing_journal_notes(found)) text += "  " + note + "\n";
    text += "Orders holding them: ";
    std::vector<std::string> orders;
    for (const SkippedOrder& order : found.orders) orders.push_back(order.order);
    text += capped_join(orders) + "\n";
    return text;
}

int run_show_ledger(const ShowLedgerOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const std::filesystem::path file = ledger_path_in_use(options.ledger);
        std::string warning;
        std::vector<LedgerJournal> journals;
        LedgerTotals totals;
        // The results are copied into locals, so that all printing happens after use_ledger has
        // returned.
        use_ledger(file, warning, [&](ConversionLedger& ledger) {
            journals = ledger.journals();
            totals = ledger.totals();
        });
        // Goes to err, so that the JSON on out stays parseable.
        if (!warning.empty()) err << "Warning: " << warning << "\n";
        if (options.json) {
            nlohmann::json list = nlohmann::json::array();
            for (const LedgerJournal& j : journals) {
                // Each inner pair starts with a string, which makes the JSON library build an
                // object and not an array of arrays.
                list.push_back({{"run_time", j.run_time},
                                {"journal_file", j.journal_file},
                                {"export_file", j.export_file},
                                {"invoices", j.invoices},
                                {"tickets", j.tickets}});
            }
            out << nlohmann::json{{"ledger", path_to_utf8(file)},
                                  {"tickets", totals.tickets},
                                  {"journals", list}}
                       .dump(2)
                << "\n";
            return EXIT_RUN_OK;
        }
        out << "Conversion ledger: " << path_to_utf8(file) << "\n";
        // Returns before the summary line, whose "since" needs at least one journal. The JSON form
        // has no such case: it gives an empty list.
        if (journals.empty()) {
            out << "No journals recorded yet.\n";
            return EXIT_RUN_OK;
        }
        out << totals.tickets << " ticket(s) in " << totals.journals << " journal(s) since " << totals.since
            << "\n\n";
        for (const LedgerJournal& j : journals) {
            out << j.run_time << "  " << j.journal_file << "  " << j.invoices << " invoice(s), " << j.tickets
                << " ticket(s)\n";
        }
        return EXIT_RUN_OK;
    } catch (const std::exception& e) {
        err << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
}

}  // namespace tallyport::cli
