/*
 * Pairs a table with its file's identity, so that a later step can reuse the table instead of
 * reading again.
 */
#include "engine/run/export_snapshot.h"

#include "engine/xlsx/read_workbook.h"

namespace tallyport {

std::shared_ptr<const ExportSnapshot> ExportSnapshot::read(const std::filesystem::path& path) {
    std::optional<FileIdentity> identity = identify_file(path);
    DataTable table = read_workbook(path);
    return std::make_shared<const ExportSnapshot>(path, identity, std::move(table));
}

bool ExportSnapshot::is_current() const {
    // Without an identity nothing can prove the file unchanged, so it is read again.
    if (!identity_) return false;
    const std::optional<FileIdentity> now = identify_file(path_);
    return now && *now == *identity_;
}

std::shared_ptr<const ExportSnapshot> current_export(const std::filesystem::path& path,
                                                     const std::shared_ptr<const ExportSnapshot>& earlier) {
    // Paths are compared as written; another spelling of the same file is read afresh.
    if (earlier && earlier->path() == path && earlier->is_current()) return earlier;
    return ExportSnapshot::read(path);
}

}  // namespace tallyport
