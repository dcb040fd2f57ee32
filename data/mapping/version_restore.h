#pragma once
// What the version history of one mapping file can do on disk: list its versions, put one in
// place of the user copy (keeping the current copy in the history first), delete a history copy.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/history.h"

namespace tallyport {

// One mapping file's versions: "sage_CustomerList" with ".CSV", the user copy's path, and the
// column a restored list must have (none: no content test, and only ".xlsx" history copies).
struct VersionedFile {
    std::string filename_prefix;
    std::string extension;
    std::filesystem::path dest_path;
    std::optional<std::string> expected_column;
};

// The shipped default first (when it exists), then the history copies newest first.
std::vector<VersionEntry> list_versions(const VersionedFile& file);

// The refusal text when `version` lacks the expected column; none when it passes or there is no
// test. An Error when the version cannot be read.
std::optional<std::string> restore_refusal(const VersionedFile& file, const VersionEntry& version);

// Keeps the current user copy as a history copy, then copies `version` over it, or for the
// shipped default deletes it. An Error, with nothing replaced, when the current copy cannot be
// kept.
void restore_version(const VersionedFile& file, const VersionEntry& version);

// Deletes a history copy. An Error naming the file when it cannot be deleted.
void delete_version(const VersionEntry& version);

}  // namespace tallyport
