#include "data/mapping/version_restore.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <system_error>

#include "data/folders.h"
#include "engine/csv/read_csv.h"
#include "engine/os/input_file.h"
#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"

namespace tallyport {
namespace fs = std::filesystem;
namespace {

bool same_bytes(const fs::path& a, const fs::path& b) {
    try {
        InputStream fa(a), fb(b);
        return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                          std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
    } catch (const Error&) {
        return false;
    }
}

Error file_error(const std::error_code& ec, const fs::path& file) {
    return Error(ec.message() + ": '" + shown_path(file) + "'");
}

}  // namespace

std::vector<VersionEntry> list_versions(const VersionedFile& file) {
    std::vector<VersionEntry> versions;
    const fs::path shipped =
        get_resource_path(fs::path("mapping") / path_from_utf8(file.filename_prefix + file.extension));
    std::error_code ec;
    if (fs::exists(shipped, ec)) {
        const std::uintmax_t size = fs::file_size(shipped, ec);
        if (!ec) {
            VersionEntry entry;
            entry.display = "\U0001F4E6 Bundled Default (Original)";
            entry.filepath = shipped;
            entry.size = size;
            entry.is_bundled = true;
            versions.push_back(std::move(entry));
        }
    }
    std::vector<VersionEntry> copies;
    try {
        copies = get_file_backups(file.filename_prefix);
    } catch (const std::exception&) {
        // A history folder that cannot be made holds no history copies to list.
    }
    // The tax mapping's history holds workbooks only.
    const bool workbooks_only = !file.expected_column;
    for (VersionEntry& copy : copies) {
        if (workbooks_only && !copy.filename.ends_with(".xlsx")) continue;
        versions.push_back(std::move(copy));
    }
    return versions;
}

std::optional<std::string> restore_refusal(const VersionedFile& file, const VersionEntry& version) {
    if (!file.expected_column) return std::nullopt;
    const DataTable header = peek_csv_columns(version.filepath);
    if (header.has_column(*file.expected_column)) return std::nullopt;
    return "This file appears to be corrupted or the wrong type.\n\nExpected column '" +
           *file.expected_column + "' not found.";
}

// The current user copy goes into the history before it is replaced or deleted, as the dialog
// promises; a restore that cannot keep it does not go ahead.
void restore_version(const VersionedFile& file, const VersionEntry& version) {
    const fs::path& dest = file.dest_path;
    std::error_code ec;
    if (fs::exists(dest, ec)) {
        const fs::path backup = history_copy_path(file.filename_prefix, file.extension);
        std::error_code same_ec;
        if (!version.is_bundled && fs::equivalent(backup, version.filepath, same_ec)) {
            // A history copy of this very second is the version chosen; keeping the current
            // file under its name would overwrite the version about to be restored.
            if (!same_bytes(dest, version.filepath))
                throw Error(
                    "The current file could not be backed up first: a history copy was "
                    "written this second. Please try again.");
        } else {
            try {
                copy_as_new_history_copy(dest, backup);
            } catch (const std::exception& e) {
                throw Error(std::string("The current file could not be backed up first: ") + e.what());
            }
        }
    }
    if (version.is_bundled) {
        if (fs::exists(dest, ec) && !fs::remove(dest, ec)) throw file_error(ec, dest);
        if (ec) throw file_error(ec, dest);
        return;
    }
    copy_with_metadata(version.filepath, dest);
}

void delete_version(const VersionEntry& version) {
    std::error_code ec;
    if (!fs::remove(version.filepath, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        throw file_error(ec, version.filepath);
    }
}

}  // namespace tallyport
