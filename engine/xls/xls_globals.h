#pragma once
// The workbook-wide records of an Excel 5-2003 workbook stream, up to the end of its globals:
// the format version, the date system, the code page, which cell formats show dates, the shared
// texts, and where the first sheet begins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/table/cell_value.h"

namespace tallyport {

struct XlsGlobals {
    bool biff8 = true;       // Excel 97-2003; otherwise Excel 5/95, whose texts are in `code_page`
    bool encrypted = false;  // a FILEPASS record: the rest of the stream is unreadable without a password
    bool date1904 = false;
    uint16_t code_page = 1252;
    std::vector<bool> date_formats;   // by cell format (XF) index: shows a date or a time
    std::vector<SharedText> strings;  // the shared string table, by index
    // The stream offsets of the sheets' BOF records, in the workbook's order of sheets.
    std::vector<uint32_t> sheet_offsets;
    size_t end = 0;  // just past the globals' EOF record
};

// `stream` starts with the globals' BOF record. DamagedWorkbook when the records are broken.
XlsGlobals read_xls_globals(std::string_view stream);

}  // namespace tallyport
