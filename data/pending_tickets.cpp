#include "data/pending_tickets.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "data/history_stamp.h"
#include "data/local_clock.h"
#include "engine/os/atomic_file.h"
#include "engine/os/utf8_path.h"

namespace tallyport {
namespace {

namespace fs = std::filesystem;

// "conversions.pending-" for conversions.sqlite.
std::string pending_prefix(const fs::path& ledger_file) {
    return path_to_utf8(ledger_file.stem()) + ".pending-";
}

nlohmann::json to_json(const PendingJournal& journal) {
    nlohmann::json tickets = nlohmann::json::array();
    for (const JournalTicket& t : journal.tickets)
        tickets.push_back(nlohmann::json::array({t.ticket, t.order, t.invoice_number, t.dispatch_date}));
    return {{"journal_file", journal.journal_file},
            {"export_file", journal.export_file},
            {"run_time", journal.run_time},
            {"tickets", std::move(tickets)}};
}

PendingJournal from_json(const nlohmann::json& json) {
    PendingJournal journal;
    journal.journal_file = json.at("journal_file").get<std::string>();
    journal.export_file = json.at("export_file").get<std::string>();
    journal.run_time = json.at("run_time").get<std::string>();
    for (const auto& t : json.at("tickets")) {
        journal.tickets.push_back({t.at(0).get<std::string>(), t.at(1).get<std::string>(),
                                   t.at(2).get<std::string>(), t.at(3).get<std::string>()});
    }
    return journal;
}

}  // namespace

fs::path write_pending_journal(const fs::path& ledger_file, const PendingJournal& journal) {
    const fs::path folder = ledger_file.parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    const std::string base = pending_prefix(ledger_file) + history_stamp(local_now());
    AtomicFile file(folder / path_from_utf8(base + ".json"));
    file.write(to_json(journal).dump());
    int n = 1;
    return file.commit_new(
        [&](const fs::path&) { return folder / path_from_utf8(base + "-" + std::to_string(++n) + ".json"); });
}

std::vector<PendingJournal> read_pending_journals(const fs::path& ledger_file) {
    std::vector<PendingJournal> found;
    fs::path folder = ledger_file.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = pending_prefix(ledger_file);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
        try {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            PendingJournal journal = from_json(nlohmann::json::parse(bytes.str()));
            journal.file = it->path();
            found.push_back(std::move(journal));
        } catch (const std::exception&) {
            // Not one of ours after all, or cut short: left alone.
        }
    }
    std::sort(found.begin(), found.end(), [](const PendingJournal& a, const PendingJournal& b) {
        return a.run_time != b.run_time ? a.run_time < b.run_time : a.file < b.file;
    });
    return found;
}

void remove_pending_files(const std::vector<PendingJournal>& folded) {
    for (const PendingJournal& journal : folded) {
        std::error_code ec;
        fs::remove(journal.file, ec);
    }
}

}  // namespace tallyport
