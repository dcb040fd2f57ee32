#pragma once
// The short summary of a billing export that the drop zone shows once an export is chosen.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/run/export_snapshot.h"

namespace tallyport {

// Invoice, ticket and customer counts, the dispatch date range and the total amount, one per
// line. Empty for an empty path or one that names nothing; "Could not read file: {e}" when the
// export cannot be read or summed. Never throws.
std::string get_file_summary(const std::filesystem::path& cmd_file);

// The summary with the table it was made from, which the Transform that follows takes while the
// file stays unchanged. `earlier` is taken instead of reading when it is that file unchanged.
struct ExportSummary {
    std::string text;
    std::shared_ptr<const ExportSnapshot> snapshot;  // none when the file could not be read
    bool failed = false;  // the export could not be read or summed; `text` says why
    // What a run would refuse this workbook with because it lacks export columns (a tax mapping
    // chosen by mistake); empty when it has them. `text` still holds its counts.
    std::string refusal;
};
ExportSummary read_export_summary(const std::filesystem::path& cmd_file,
                                  const std::shared_ptr<const ExportSnapshot>& earlier = nullptr);

}  // namespace tallyport
