/*
 * Sets the journals against a Sage export and reports the outcome as text or as indented JSON.
 * run_verify_command gets one ImportVerification from verify_against_journals; json_of and text_of
 * only lay it out, so both forms rest on the same result. The exit code comes from its all_match,
 * not from what was printed. Warnings and errors go to the second stream, apart from the report.
 */
#include "verify_command.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "data/ledger_journals.h"
#include "data/ledger_location.h"
#include "engine/os/utf8_path.h"
#include "engine/table/text_utils.h"
#include "engine/verify/cents.h"

namespace tallyport::cli {
namespace {

const std::string RULE(49, '-');

nlohmann::json json_of(const ImportVerification& result, const std::filesystem::path& sage_export) {
    nlohmann::json findings = nlohmann::json::array();
    // Differences and mere notes share this one array, told apart by the difference flag; text_of
    // puts them under two headings instead.
    for (const VerifyFinding& f : result.findings)
        findings.push_back({{"finding", finding_name(f.kind)},
                            {"difference", f.is_difference()},
                            {"invoice", f.invoice_number},
                            {"customer_id", f.customer_id},
                            {"date", f.date},
                            {"journal", f.journal},
                            {"detail", f.detail}});
    return {{"sage_export", path_to_utf8(sage_export)},
            {"first_day", result.first_day},
            {"last_day", result.last_day},
            {"verified", result.verified},
            {"invoices", result.expected},
            {"outside_days", result.outside_days},
            {"sage_total", dollars_of_cents(result.sage_cents)},
            {"journal_total", dollars_of_cents(result.journal_cents)},
            {"all_match", result.all_match()},
            {"findings", findings},
            {"notes", result.notes},
            {"total_line", result.total_line()}};
}

std::string finding_line(const VerifyFinding& f) {
    std::string line =
        "  " + finding_name(f.kind) + "  " + f.invoice_number + "  " + f.customer_id + "  " + f.date;
    if (!f.journal.empty()) line += "  (" + f.journal + ")";
    return line + "\n      " + f.detail + "\n";
}

std::string text_of(const ImportVerification& result, const std::filesystem::path& sage_export) {
    std::string text = "IMPORT CHECK\n" + RULE + "\nSage export: " + path_to_utf8(sage_export);
    // first_day alone decides whether the range is shown; when it is empty the line ends after the
    // path.
    if (!result.first_day.empty()) text += ", " + result.first_day + " to " + result.last_day;
    text += "\n";
    std::string differences, notes;
    // One pass fills both sections, so each keeps the order of the findings, and a section that
    // stays empty gets no heading.
    for (const VerifyFinding& f : result.findings)
        (f.is_difference() ? differences : notes) += finding_line(f);
    if (!differences.empty()) text += "\nDIFFERENCES\n" + differences;
    if (!notes.empty()) text += "\nNOTES\n" + notes;
    for (const std::string& note : result.notes) text += "\n" + note + "\n";
    if (result.outside_days > 0) {
        // Appended piece by piece: g++ 12's -O3 warns wrongly (-Wrestrict) on "\n" + std::string.
        text += '\n';
        text += std::to_string(result.outside_days);
        text += " journal invoice(s) dated outside the export's days were not looked for.\n";
    }
    return text + "\n" + result.total_line() + "\n";
}

}  // namespace

int run_verify_command(const VerifyOptions& options, std::ostream& out, std::ostream& err) {
    try {
        std::string warning;
        const ImportVerification result = verify_against_journals(
            options.sage_export, options.journals, ledger_path_in_use(options.ledger), warning);
        // Kept off `out`, so that JSON written there can still be parsed.
        if (!warning.empty()) err << "Warning: " << warning << "\n";
        // Either form is a complete string before it is written. dump throws on text that is not
        // valid UTF-8, and such a failure ends in the handler below with nothing of the report on
        // `out`.
        if (options.json)
            out << json_of(result, options.sage_export).dump(2) << "\n";
        else
            out << text_of(result, options.sage_export);
        return result.all_match() ? EXIT_RUN_OK : EXIT_IMPORT_DIFFERS;
    } catch (const std::exception& e) {
        err << "ERROR: " << e.what() << "\n";
        return EXIT_RUN_FAILED;
    }
}

}  // namespace tallyport::cli
