#pragma once
// The billing export read once for a whole user action (the drop zone's summary, the validation,
// the conversion and the report), with what identifies the file as it was when it was read.
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/os/file_identity.h"
#include "engine/table/data_table.h"

namespace tallyport {

class ExportSnapshot {
public:
    // Reads the export with read_workbook; its errors pass through.
    static std::shared_ptr<const ExportSnapshot> read(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    const DataTable& table() const { return table_; }
    // True while the file under the path is the one that was read, unchanged.
    bool is_current() const;

    ExportSnapshot(std::filesystem::path path, std::optional<FileIdentity> identity, DataTable table)
        : path_(std::move(path)), identity_(identity), table_(std::move(table)) {}

private:
    std::filesystem::path path_;
    std::optional<FileIdentity> identity_;  // taken before reading, so a change meanwhile shows
    DataTable table_;
};

// `earlier` when it was read from `path` and the file has not changed since; otherwise the file
// read afresh (the user may have exported it again).
std::shared_ptr<const ExportSnapshot> current_export(const std::filesystem::path& path,
                                                     const std::shared_ptr<const ExportSnapshot>& earlier);

}  // namespace tallyport
