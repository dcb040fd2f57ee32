#pragma once
// Billing exports written as CMD Cloud writes them: one sheet, a header row, dates as date cells.
#include <filesystem>
#include <functional>
#include <span>

#include "tools/samples/export_generator.h"

namespace tallyport::samples {

enum class WorkbookStrings {
    Shared,  // as Excel and CMD Cloud write them; the writer holds every cell until the end
    Inline,  // rows streamed to disk as they come, for exports of hundreds of thousands of rows
};

void write_export_workbook(const std::filesystem::path& path, std::span<const ExportRow> rows,
                           WorkbookStrings strings = WorkbookStrings::Shared);
// Streams the generator's rows into the workbook, each changed by `adjust` when given first;
// gives the number of rows written.
size_t write_generated_export(const std::filesystem::path& path, const ExportOptions& options,
                              WorkbookStrings strings = WorkbookStrings::Shared,
                              const std::function<void(ExportRow&)>& adjust = {});

}  // namespace tallyport::samples
