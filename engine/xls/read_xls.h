#pragma once
// Workbooks held in an OLE container: the old Excel 97-2003 format (.xls), and .xlsx workbooks
// encrypted with a password, which cannot be read and are named as such.
#include <filesystem>

#include "engine/xlsx/sheet_reader.h"

namespace tallyport {

// The cells of the first sheet of an .xls workbook, arranged as the .xlsx reader arranges them
// (header first, trailing blank rows gone, no-value texts below the header empty), so that both
// formats become a table by the same rules.
// Error naming the file for a password-protected workbook or a build without .xls support;
// NotAWorkbook for a container that holds no workbook; DamagedWorkbook for a broken one.
// The library that reads the format is not safe on hostile files, so it runs in a program of its
// own, tallyport-read-xls, found beside the running executable; Error naming the file when it is
// missing. A crash or a hang of that program is a DamagedWorkbook.
SheetGrid read_xls_grid(const std::filesystem::path& path);

// Where to find tallyport-read-xls instead of beside the running executable; empty for there.
void set_xls_reader_program(const std::filesystem::path& program);

}  // namespace tallyport
