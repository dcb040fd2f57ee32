#pragma once
// Workbooks held in an OLE container: Excel 97-2003 and Excel 5/95 workbooks (.xls), and .xlsx
// workbooks encrypted with a password, which cannot be read and are named as such.
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/xlsx/sheet_grid.h"

namespace tallyport {

// The cells of the first sheet of an .xls workbook, arranged as the .xlsx reader arranges them
// (header first, trailing blank rows gone, no-value texts below the header empty), so that both
// formats become a table by the same rules.
// Error naming the file for a password-protected workbook; OtherFormat for an Excel 2.x-4.x
// stream inside the container; NotAWorkbook for a container that holds no workbook;
// DamagedWorkbook for a broken one.
SheetGrid read_xls_grid(const std::filesystem::path& path);

// The same for a workbook stream given as it is.
SheetGrid read_xls_stream_grid(std::string_view stream, const std::filesystem::path& path);
// Some programs write the workbook stream as the whole file, without a container: its cells
// when the file is one, nothing when it is not.
std::optional<SheetGrid> read_bare_xls_grid(const std::filesystem::path& path);

}  // namespace tallyport
