/*
 * Compares the invoices of a Sage export with those of the journals meant to be in it. The file
 * functions read both sides and hand them to verify_import, which works out the journal invoices
 * to expect, pairs them with Sage's by filed number, and then goes through the Sage invoices whose
 * number no expected one has. Each problem becomes a finding, and the counts and totals are kept
 * alongside. The lookups hold pointers into the caller's two vectors, which must stay unchanged
 * meanwhile.
 */
#include "engine/verify/import_verification.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/journal/conversions.h"
#include "engine/journal/sage_field_limits.h"
#include "engine/os/shown_path.h"
#include "engine/table/error.h"
#include "engine/verify/cents.h"
#include "engine/verify/journal_invoices.h"
#include "engine/verify/sage_sales_export.h"

namespace tallyport {
namespace {

using Kind = VerifyFinding::Kind;

constexpr const char* INVOICE_COLUMN = "Invoice/CM #";

// The number under which Sage files an invoice: cut to what its field takes.
std::string filed_number(const std::string& number) {
    // INVOICE_COLUMN must be a column that sage_field_limit knows a limit for. Both sides are
    // looked up by the cut number: if the limit were 5, a journal's "123456" would meet Sage's
    // "12345".
    const size_t limit = *sage_field_limit(INVOICE_COLUMN);
    return character_count(number) > limit ? first_characters(number, limit) : number;
}

// Two dates that could be read are compared as dates, so "1/5/24" and "01/05/24" agree. If either
// could not, the written texts have to be equal.
bool same_day(const BookedInvoice& a, const BookedInvoice& b) {
    if (a.day && b.day) return *a.day == *b.day;
    return a.date == b.date;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string lines_text(size_t lines) { return std::to_string(lines) + " line(s)"; }

std::string amounts_text(const BookedInvoice& invoice) {
    return dollars_of_cents(invoice.total_cents()) + ", " + lines_text(invoice.lines());
}

// What differs between the journal's invoice and Sage's, and what Sage only shortened.
struct Comparison {
    std::vector<std::string> differences;
    // These are notes only: an invoice with shortened texts and no differences still counts as
    // verified.
    std::vector<std::string> shortened;
};

void compare_text(Comparison& out, const char* column, const std::optional<std::string>& journal,
                  const std::optional<std::string>& sage) {
    if (!journal || !sage || *journal == *sage) return;  // a column the export leaves out is not checked
    if (is_sage_shortening(column, *journal, *sage))
        out.shortened.push_back(std::string(column) + " shortened by Sage to " + quoted(*sage) + " (" +
                                std::to_string(character_count(*sage)) + " characters) from " +
                                quoted(*journal));
    else
        out.differences.push_back(std::string(column) + ": " + quoted(*sage) + " in Sage, " +
                                  quoted(*journal) + " in the journal");
}

Comparison compare(const BookedInvoice& journal, const BookedInvoice& sage) {
    Comparison out;
    compare_text(out, INVOICE_COLUMN, journal.invoice_number, sage.invoice_number);
    compare_text(out, "Customer ID", journal.customer_id, sage.customer_id);
    if (!same_day(journal, sage))
        out.differences.push_back("Date: " + sage.date + " in Sage, " + journal.date + " in the journal");
    if (journal.total_cents() != sage.total_cents()) {
        out.differences.push_back("Total: " + dollars_of_cents(sage.total_cents()) + " in Sage, " +
                                  dollars_of_cents(journal.total_cents()) + " in the journal");
    } else {
        // Sorted copies, so the order of the rows does not matter: -100, -200 agrees with -200,
        // -100, but not with -150, -150. With unequal line counts this message is held back, as
        // the one on the lines below already tells it.
        std::vector<int64_t> a = journal.amounts, b = sage.amounts;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b && journal.lines() == sage.lines())
            out.differences.push_back("Line amounts differ, though the totals agree");
    }
    if (journal.lines() != sage.lines())
        out.differences.push_back("Lines: " + std::to_string(sage.lines()) + " in Sage, " +
                                  std::to_string(journal.lines()) + " in the journal");
    compare_text(out, "Ship to Name", journal.ship_to_name, sage.ship_to_name);
    compare_text(out, "Quote #", journal.quote_number, sage.quote_number);
    return out;
}

std::string join_details(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
    return out;
}

VerifyFinding finding(Kind kind, const BookedInvoice& invoice, std::string detail) {
    // The values are given by position, so they must follow the order of VerifyFinding's members.
    return {kind,         invoice.invoice_number, invoice.customer_id,
            invoice.date, invoice.source,         std::move(detail)};
}

// The journals' invoices with each number held by one journal only: the last that holds it.
std::vector<const BookedInvoice*> latest_of_each_number(const std::vector<BookedInvoice>& journals) {
    // Later journals overwrite earlier ones, so a number found in a.csv and then in b.csv ends
    // with b.csv, and the invoice from a.csv is dropped. The second pass keeps every invoice of
    // the holding journal, so a number that one journal uses twice stays twice.
    std::map<std::string, std::string> holder;  // filed number -> journal
    for (const BookedInvoice& j : journals) holder[filed_number(j.invoice_number)] = j.source;
    std::vector<const BookedInvoice*> kept;
    for (const BookedInvoice& j : journals)
        if (holder[filed_number(j.invoice_number)] == j.source) kept.push_back(&j);
    return kept;
}

}  // namespace

std::string finding_name(Kind kind) {
    switch (kind) {
        case Kind::Missing:
            return "Missing";
        case Kind::Doubled:
            return "Doubled";
        case Kind::Different:
            return "Different";
        case Kind::Shortened:
            return "Shortened";
        case Kind::MadeByHand:
            return "Made by hand";
    }
    return {};
}

// Findings that is_difference does not count leave this true, as does an empty list.
bool ImportVerification::all_match() const {
    return std::none_of(findings.begin(), findings.end(),
                        [](const VerifyFinding& f) { return f.is_difference(); });
}

std::string ImportVerification::total_line() const {
    return std::to_string(verified) + " of " + std::to_string(expected) + " invoices verified, " +
           dollars_of_cents(sage_cents) + " in Sage against " + dollars_of_cents(journal_cents) +
           " in the journals";
}

ImportVerification verify_import(const std::vector<BookedInvoice>& sage,
                                 const std::vector<BookedInvoice>& journals) {
    ImportVerification result;

    std::optional<DateTime> first, last;
    std::map<std::string, std::vector<const BookedInvoice*>> sage_by_number;
    for (const BookedInvoice& s : sage) {
        sage_by_number[filed_number(s.invoice_number)].push_back(&s);
        // An invoice without a readable date can still be found by its number; it just does not
        // widen the range of days.
        if (!s.day) continue;
        if (!first || *s.day < *first) first = s.day;
        if (!last || *s.day > *last) last = s.day;
    }
    // The first dated invoice sets both ends, so last has a value whenever first does.
    if (first) result.first_day = sage_date(*first), result.last_day = sage_date(*last);

    // Expected: the journal invoices of the export's days, and those Sage holds under another date.
    std::map<std::string, std::vector<const BookedInvoice*>> expected_by_number;
    std::vector<std::string> numbers;  // in journal order
    for (const BookedInvoice* j : latest_of_each_number(journals)) {
        const std::string number = filed_number(j->invoice_number);
        // Both end days are included. Without any dated Sage invoice there is no range, and a
        // journal invoice without a readable date cannot be placed, so either case counts as
        // within.
        const bool within = !first || !j->day || (*j->day >= *first && *j->day <= *last);
        // Take an export of March and a journal invoice of April 2. If Sage holds its number, it
        // stays expected and compare reports the date; if not, it is only counted as outside.
        if (!within && !sage_by_number.count(number)) {
            ++result.outside_days;
            continue;
        }
        auto& same = expected_by_number[number];
        // The list is empty only on the first meeting, so each number enters once and the findings
        // follow the journals instead of the map's sorted order.
        if (same.empty()) numbers.push_back(number);
        same.push_back(j);
        ++result.expected;
        result.journal_cents += j->total_cents();
    }

    std::vector<VerifyFinding> found;
    std::vector<const BookedInvoice*> matched;  // journal invoices Sage holds, for the doubles below
    for (const std::string& number : numbers) {
        const auto& journal_side = expected_by_number[number];
        const auto it = sage_by_number.find(number);
        const size_t held = it == sage_by_number.end() ? 0 : it->second.size();
        // More copies in Sage than in the journal give a single finding for the number, listing
        // the total of every copy. None of them is compared further or counted as verified.
        if (held > journal_side.size()) {
            std::string detail = "In Sage " + std::to_string(held) + " times:";
            for (size_t i = 0; i < held; ++i)
                detail += (i ? ", " : " ") + dollars_of_cents(it->second[i]->total_cents());
            if (journal_side.size() > 1)
                detail += "; the journal holds it " + std::to_string(journal_side.size()) + " times";
            found.push_back(finding(Kind::Doubled, *journal_side.front(), detail));
            // Still recorded as held, so that another copy under a different number can be
            // recognised below.
            for (const BookedInvoice* j : journal_side) matched.push_back(j);
            continue;
        }
        // Invoices sharing a number are paired by position, the first with the first. With three
        // in the journal and two in Sage, the third is reported as missing.
        for (size_t i = 0; i < journal_side.size(); ++i) {
            const BookedInvoice& j = *journal_side[i];
            if (i >= held) {
                found.push_back(
                    finding(Kind::Missing, j, "Not in Sage: " + amounts_text(j) + " in the journal"));
                continue;
            }
            // Recorded before comparing, so an invoice that differs can also have its double
            // found.
            matched.push_back(&j);
            const Comparison c = compare(j, *it->second[i]);
            if (!c.differences.empty()) {
                found.push_back(finding(Kind::Different, j, join_details(c.differences)));
                continue;
            }
            ++result.verified;
            for (const std::string& note : c.shortened) found.push_back(finding(Kind::Shortened, j, note));
        }
    }

    for (const BookedInvoice& s : sage) {
        // These were judged above under their number, so only their amount is still to be added.
        if (expected_by_number.count(filed_number(s.invoice_number))) {
            result.sage_cents += s.total_cents();
            continue;
        }
        // Under a number of its own, but the very invoice of a journal once more.
        const auto twin = std::find_if(matched.begin(), matched.end(), [&](const BookedInvoice* j) {
            // All three have to agree. Only invoices Sage holds under their own number are
            // searched, so one reported as missing cannot be the twin; its copy under another
            // number ends up as made by hand.
            return j->customer_id == s.customer_id && same_day(*j, s) && j->total_cents() == s.total_cents();
        });
        if (twin != matched.end()) {
            VerifyFinding f = finding(Kind::Doubled, s,
                                      "Same customer, date and total (" + dollars_of_cents(s.total_cents()) +
                                          ") as invoice " + (*twin)->invoice_number);
            // The finding was built from the Sage invoice, so the journal has to be filled in from
            // the twin.
            f.journal = (*twin)->source;
            found.push_back(std::move(f));
            // The double's amount enters Sage's total and shows there as a surplus over the
            // journals. Invoices made by hand are left out of it.
            result.sage_cents += s.total_cents();
        } else {
            found.push_back(finding(Kind::MadeByHand, s, "No journal holds it: " + amounts_text(s)));
        }
    }

    // The order of Kind's enumerators decides the order of the findings. Being stable, the sort
    // keeps journal order, then export order, within a kind.
    std::stable_sort(found.begin(), found.end(),
                     [](const VerifyFinding& a, const VerifyFinding& b) { return a.kind < b.kind; });
    result.findings = std::move(found);
    return result;
}

// An empty export must stop here: with no Sage invoice there is no range of days, and
// verify_import would report the journals' invoices as missing.
std::vector<BookedInvoice> read_export_to_check(const std::filesystem::path& sage_export) {
    std::vector<BookedInvoice> sage = read_sage_sales_export(sage_export);
    if (sage.empty())
        throw Error(shown_path(sage_export) +
                    " holds no invoices, so there is nothing to check.\n\nExport the Sales Journal from Sage "
                    "for the days of the journals you imported.");
    return sage;
}

ImportVerification verify_import_files(const std::filesystem::path& sage_export,
                                       const std::vector<std::filesystem::path>& journals) {
    // The export is read before the call, so a problem with it shows before any journal is opened.
    return verify_import_against(read_export_to_check(sage_export), journals);
}

ImportVerification verify_import_against(const std::vector<BookedInvoice>& sage,
                                         const std::vector<std::filesystem::path>& journals) {
    if (journals.empty()) throw Error("There is no journal to compare the Sage export with.");
    // Filled completely before verify_import takes pointers into it, since growing the vector
    // would invalidate them. The order of the paths matters: for a number in several journals the
    // last one wins.
    std::vector<BookedInvoice> booked;
    for (const std::filesystem::path& journal : journals) {
        std::vector<BookedInvoice> invoices = read_journal_invoices(journal);
        booked.insert(booked.end(), std::make_move_iterator(invoices.begin()),
                      std::make_move_iterator(invoices.end()));
    }
    return verify_import(sage, booked);
}

}  // namespace tallyport
