#include "data/pending_tickets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "data/folders.h"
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

namespace {

// A folder and the start of the names of the pending files kept there.
struct PendingPlace {
    fs::path folder;
    std::string prefix;
};

PendingPlace beside(const fs::path& ledger_file) {
    fs::path folder = ledger_file.parent_path();
    if (folder.empty()) folder = ".";
    return {folder, pending_prefix(ledger_file)};
}

// For a ledger outside the data folder (a shared one, or --ledger's): the data folder, where
// its pending files go while its own folder is out of reach, under a name that tells which
// ledger they belong to (the ledger's whole path, hashed, since no name of a file can hold it).
// None for the user's own ledger, or when the data folder cannot be had.
std::optional<PendingPlace> stand_in(const fs::path& ledger_file, bool to_write) {
    try {
        const std::optional<fs::path> existing = existing_user_data_dir();
        if (!existing && !to_write) return std::nullopt;  // nothing kept there yet
        const fs::path data = existing ? *existing : get_user_data_dir();
        std::error_code ec;
        fs::path whole = fs::absolute(ledger_file, ec);
        if (ec) whole = ledger_file;
        whole = whole.lexically_normal();
        if (whole.parent_path() == data.lexically_normal()) return std::nullopt;
        uint64_t hash = 14695981039346656037ULL;  // FNV-1a: the same on every system and build
        for (const unsigned char c : path_to_utf8(whole)) hash = (hash ^ c) * 1099511628211ULL;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        return PendingPlace{data, std::string("ledger-") + hex + ".pending-"};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

fs::path write_in(const PendingPlace& place, const PendingJournal& journal) {
    std::error_code ec;
    fs::create_directories(place.folder, ec);
    const std::string base = place.prefix + history_stamp(local_now());
    AtomicFile file(place.folder / path_from_utf8(base + ".json"));
    file.write(to_json(journal).dump());
    int n = 1;
    return file.commit_new([&](const fs::path&) {
        return place.folder / path_from_utf8(base + "-" + std::to_string(++n) + ".json");
    });
}

void read_in(const PendingPlace& place, std::vector<PendingJournal>& found) {
    std::error_code ec;
    for (fs::directory_iterator it(place.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (!name.starts_with(place.prefix) || !name.ends_with(".json")) continue;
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
}

}  // namespace

fs::path write_pending_journal(const fs::path& ledger_file, const PendingJournal& journal) {
    const std::optional<PendingPlace> away = stand_in(ledger_file, true);
    // A ledger file that cannot be found lies in a folder out of reach, or a mount point left
    // empty: a file written there would be hidden once the share is back.
    std::error_code ec;
    if (away && !fs::exists(ledger_file, ec)) return write_in(*away, journal);
    try {
        return write_in(beside(ledger_file), journal);
    } catch (const std::exception&) {
        if (!away) throw;
        return write_in(*away, journal);
    }
}

std::vector<PendingJournal> read_pending_journals(const fs::path& ledger_file) {
    std::vector<PendingJournal> found;
    read_in(beside(ledger_file), found);
    if (const auto away = stand_in(ledger_file, false)) read_in(*away, found);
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
