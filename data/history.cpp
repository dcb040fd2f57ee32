/*
 * Lists, writes and prunes the copies in the history folder. Listing and both clean-ups start from
 * history_entries, which reads the folder anew on each call. A copy's age comes from the stamp in
 * its name, not from its file time, because copying carries over the source's modification time.
 * Writing goes through prepare_copy, which fills a temporary file; the caller then commits it,
 * either under the one name given or, for a new history copy, under the first free name that
 * history_copy_path_after leads to.
 */
#include "data/history.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "data/folders.h"
#include "data/local_clock.h"
#include "data/settings.h"
#include "engine/os/atomic_file.h"
#include "engine/os/input_file.h"
#include "engine/os/regular_file.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

// The regular files and other non-folder entries of the history folder, by name.
struct HistoryEntry {
    fs::path path;
    std::string name;
};

// Collected in full before it is returned, so the clean-ups delete files without disturbing a
// directory walk in progress. An error while reading ends the list with what was found so far, but
// a history folder that cannot be made throws from get_backup_dir.
std::vector<HistoryEntry> history_entries() {
    std::vector<HistoryEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(get_backup_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // When the type cannot be read, is_directory gives false and the entry stays in the list.
        if (it->is_directory(type_ec)) continue;
        entries.push_back({it->path(), path_to_utf8(it->path().filename())});
    }
    return entries;
}

bool remove_file(const fs::path& path) {
    std::error_code ec;
    // fs::remove gives false for a file that is already gone, so the clean-ups count only what
    // they deleted themselves.
    return fs::remove(path, ec) && !ec;
}

DateTime cleanup_cut_off(const nlohmann::ordered_json& retention_days) {
    if (!retention_days.is_number()) throw Error("backup_retention_days is not a number");
    // Days beyond the calendar's range cannot be subtracted from today.
    const double days = retention_days.get<double>();
    // The limit also keeps the product below within 64 bits: 3.6e6 days are about 3.1e17
    // microseconds, against a maximum of about 9.2e18. NaN and infinity are refused first, as
    // llround has no defined result for them.
    if (!std::isfinite(days) || std::fabs(days) > 3.6e6) throw Error("backup_retention_days is out of range");
    const DateTime now = local_now();
    // Fractions of a day count: 0.5 takes off 43,200,000,000 microseconds, which is twelve hours.
    return DateTime{now.micros - std::llround(days * 86400.0 * 1e6)};
}

}  // namespace

std::vector<VersionEntry> get_file_backups(const std::string& prefix) {
    std::vector<VersionEntry> versions;
    for (const HistoryEntry& entry : history_entries()) {
        if (entry.name.compare(0, prefix.size(), prefix) != 0) continue;
        const auto stamp = parse_history_stamp(entry.name);
        // Names without a valid stamp are dropped here, which is what lets the sort below
        // dereference both timestamps unchecked.
        if (!stamp) continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(entry.path, ec);
        // A file whose size cannot be read, for instance one deleted since the folder was listed,
        // is left out and the rest of the list stands.
        if (ec) continue;
        versions.push_back({entry.name, entry.path, stamp, history_display(*stamp), size, false});
    }
    // Copies of one second differ in their ".v2", ".v3" … : the longer name is the later copy.
    std::sort(versions.begin(), versions.end(), [](const VersionEntry& a, const VersionEntry& b) {
        if (*a.timestamp != *b.timestamp) return *a.timestamp > *b.timestamp;
        // Length goes before text because ".v10" is later than ".v9" although it sorts lower as
        // text; at equal length the digits compare correctly.
        if (a.filename.size() != b.filename.size()) return a.filename.size() > b.filename.size();
        return a.filename > b.filename;
    });
    return versions;
}

std::vector<VersionEntry> get_tax_mapping_backups() {
    std::vector<VersionEntry> versions = get_file_backups(TAX_MAPPING_PREFIX);
    // The comparison is case-sensitive, so a copy ending in ".XLSX" is not listed.
    std::erase_if(versions, [](const VersionEntry& v) { return !v.filename.ends_with(".xlsx"); });
    return versions;
}

namespace {

// The copy's bytes and metadata on the temporary file, so the copy appears under its name complete.
void prepare_copy(const fs::path& src, const fs::path& dst, AtomicFile& out) {
    // Not "'" + path: g++ 12 at -O3 wrongly warns (-Wrestrict) on a literal + a temporary string.
    const std::string quoted_src = std::string("'").append(shown_path(src)).append("'");
    require_regular_file(src, quoted_src);
    InputStream in(src);
    std::error_code ec;
    const fs::file_time_type modified = fs::last_write_time(src, ec);
    if (ec) throw Error(ec.message() + ": '" + shown_path(src) + "'");
    const fs::perms permissions = fs::status(src, ec).permissions();
    if (ec) throw Error(ec.message() + ": '" + shown_path(src) + "'");

    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // The last read usually comes up short and ends the loop, yet its bytes still count:
        // 70,000 bytes arrive as 65,536 and then 4,464. An empty source writes nothing.
        if (in.gcount() > 0) out.write(std::string_view(buffer.data(), size_t(in.gcount())));
    }
    // The metadata goes on the temporary file, so the copy appears under its name complete;
    // closed first, as closing a written file sets its modification time.
    out.close_temp_file();
    fs::permissions(out.temp_path(), permissions, fs::perm_options::replace, ec);
    // Names the target, not the temporary file, whose name would mean nothing to the user.
    if (ec) throw Error(ec.message() + ": '" + shown_path(dst) + "'");
    fs::last_write_time(out.temp_path(), modified, ec);
    if (ec) throw Error(ec.message() + ": '" + shown_path(dst) + "'");
}

}  // namespace

void copy_with_metadata(const fs::path& src, const fs::path& dst) {
    AtomicFile out(dst);
    prepare_copy(src, dst, out);
    // Reached only when the bytes and the metadata are all in place; a throw from prepare_copy
    // skips the commit.
    out.commit();
}

fs::path history_copy_path_after(const fs::path& taken) {
    const std::string extension = path_to_utf8(taken.extension());
    std::string stem = path_to_utf8(taken.stem());
    long version = 2;
    const size_t mark = stem.rfind(".v");
    // Accepts ".v" followed by one to nine digits at the end of the stem. The limit of 11
    // characters keeps the number at 999,999,999 or less, so stol and the added 1 fit even a
    // 32-bit long. With "TaxID_Mapping_20240305_143000.v2" the version becomes 3 and the mark is
    // cut off; a stem without such a mark keeps its whole text and gets ".v2".
    if (mark != std::string::npos && mark + 2 < stem.size() && stem.size() - mark <= 11 &&
        stem.find_first_not_of("0123456789", mark + 2) == std::string::npos) {
        version = std::stol(stem.substr(mark + 2)) + 1;
        stem.resize(mark);
    }
    return taken.parent_path() / path_from_utf8(stem + ".v" + std::to_string(version) + extension);
}

fs::path copy_as_new_history_copy(const fs::path& src, const fs::path& first_choice) {
    AtomicFile out(first_choice);
    prepare_copy(src, first_choice, out);
    // commit_new is handed the naming function and not a list of names, so the path returned may
    // differ from `first_choice`; callers must use the returned one.
    return out.commit_new(history_copy_path_after);
}

fs::path history_copy_path(const std::string& prefix, const std::string& extension) {
    const fs::path folder = get_backup_dir();
    return folder / path_from_utf8(history_copy_name(prefix, local_now(), extension));
}

std::optional<fs::path> write_history_copy(const fs::path& src_file, const std::string& prefix,
                                           const std::string& extension) {
    try {
        // history_copy_path is called inside the try as well, so a history folder that cannot be
        // made also gives none instead of an exception.
        return copy_as_new_history_copy(src_file, history_copy_path(prefix, extension));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int cleanup_old_backups() {
    const AppSettings settings = load_settings();
    // Tested before the retention value is read, so an unusable number of days raises an Error
    // only while the clean-up is switched on.
    if (!auto_cleanup_on(settings)) return 0;
    const DateTime cut_off = cleanup_cut_off(setting_value(settings, "backup_retention_days"));
    int deleted = 0;
    for (const HistoryEntry& entry : history_entries()) {
        const auto stamp = parse_history_stamp(entry.name);
        // The order matters: an entry without a stamp stops at the first test, and the file is
        // removed only once its stamp proves older than the cut-off.
        if (stamp && *stamp < cut_off && remove_file(entry.path)) ++deleted;
    }
    return deleted;
}

namespace {

// Looser than the stamp test of the other clean-up: any name containing "_20" matches, so
// "notes_2000.txt" goes as well as "TaxID_Mapping_20240305_143000.xlsx". The count and the
// deletion share this test, so the number asked about and the files deleted follow one rule.
bool deleted_by_full_cleanup(const HistoryEntry& entry) {
    return entry.name.find("_20") != std::string::npos;
}

}  // namespace

int history_files_to_delete() {
    int count = 0;
    for (const HistoryEntry& entry : history_entries()) count += deleted_by_full_cleanup(entry) ? 1 : 0;
    return count;
}

int delete_all_history_files() {
    int deleted = 0;
    for (const HistoryEntry& entry : history_entries()) {
        // A file that cannot be removed is not counted and the loop goes on, so the result can be
        // lower than history_files_to_delete gave.
        if (deleted_by_full_cleanup(entry) && remove_file(entry.path)) ++deleted;
    }
    return deleted;
}

}  // namespace tallyport
