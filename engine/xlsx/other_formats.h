#pragma once
// Files that are spreadsheets or tables of a kind the program does not read, told apart by
// their content so that the user hears what the file is and what to do with it.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/xlsx/package.h"

namespace tallyport {

// A file of a known kind that is not read; what() is the sentence that follows the file's name
// ("is an Excel binary workbook (.xlsb), ...").
class OtherFormat : public std::runtime_error {
public:
    explicit OtherFormat(const std::string& sentence) : std::runtime_error(sentence) {}
};

inline constexpr const char* kExcel2To4Sentence =
    "is an Excel 2.x-4.x file; open it in Excel and save it as .xlsx.";

// OtherFormat for a zip package that is a binary Excel workbook or an OpenDocument spreadsheet.
void refuse_other_zip_formats(XlsxPackage& package);

// For a file that is neither a zip package nor an OLE container: OtherFormat when it is an
// Excel 2.x-4.x file, a flat OpenDocument spreadsheet or a CSV text; NotAWorkbook otherwise.
[[noreturn]] void refuse_other_file(const std::filesystem::path& path);

}  // namespace tallyport
