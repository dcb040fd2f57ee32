#include "engine/xls/xls_globals.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/xls/biff8_text.h"
#include "engine/xls/biff_records.h"
#include "engine/xls/code_page_text.h"
#include "engine/xlsx/number_formats.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

// A stated count of shared texts is reserved only up to this; the table grows as it is read.
constexpr size_t kReserveLimit = 1u << 16;

std::vector<SharedText> read_shared_strings(const BiffRecord& sst, BiffRecords& records) {
    ContinuedData data(sst.data, &records);
    data.skip(4);  // the count of cells that use the table
    const uint32_t unique = data.u32();
    std::vector<SharedText> strings;
    strings.reserve(std::min<size_t>(unique, kReserveLimit));
    // The stated count is not trusted either way: some writers state too few or too many. What
    // follows the stated count is taken while it reads as texts, and left as padding when not.
    while (!data.at_end()) {
        if (strings.size() < unique) {
            strings.emplace_back(data.text());
            continue;
        }
        try {
            strings.emplace_back(data.text());
        } catch (const DamagedWorkbook&) {
            break;
        }
    }
    return strings;
}

std::string format_code(const BiffRecord& r, bool biff8, std::optional<CodePageText>& code_page_text) {
    if (biff8) {
        ContinuedData data(r.data.substr(std::min<size_t>(2, r.data.size())), nullptr);
        return data.text();
    }
    if (r.data.size() < 3) biff_broken("hold a cut number format");
    const size_t length = std::min<size_t>(uint8_t(r.data[2]), r.data.size() - 3);
    return code_page_text ? code_page_text->to_utf8(r.data.substr(3, length))
                          : std::string(r.data.substr(3, length));
}

}  // namespace

XlsGlobals read_xls_globals(std::string_view stream) {
    BiffRecords records(stream, 0);
    std::optional<BiffRecord> bof = records.next();
    if (!bof || bof->type != biff::kBof) biff_broken("do not begin as a workbook");
    XlsGlobals g;
    // Excel 5/95 writes 0x0500 here, Excel 97 and later 0x0600.
    g.biff8 = bof->data.size() >= 2 && biff_u16(bof->data, 0) >= 0x0600;
    std::unordered_map<uint16_t, bool> custom_date_formats;
    std::vector<uint16_t> xf_formats;
    std::optional<CodePageText> code_page_text;
    // Excel 5/95 names its code page before any text; until then, Western is assumed.
    if (!g.biff8) code_page_text.emplace(g.code_page);
    while (std::optional<BiffRecord> r = records.next()) {
        if (r->type == biff::kEof) break;
        switch (r->type) {
            case biff::kFilePass:
                g.encrypted = true;
                return g;
            case biff::kCodePage:
                g.code_page = biff_u16(r->data, 0);
                if (!g.biff8) code_page_text.emplace(g.code_page);
                break;
            case biff::kDateMode:
                g.date1904 = biff_u16(r->data, 0) == 1;
                break;
            case biff::kFormat: {
                const uint16_t id = biff_u16(r->data, 0);
                custom_date_formats[id] = is_date_format_code(format_code(*r, g.biff8, code_page_text));
                break;
            }
            case biff::kXf:
                xf_formats.push_back(biff_u16(r->data, 2));
                break;
            case biff::kBoundSheet:
                g.sheet_offsets.push_back(biff_u32(r->data, 0));
                break;
            case biff::kSharedStrings:
                if (g.biff8) g.strings = read_shared_strings(*r, records);
                break;
            default:
                break;
        }
    }
    g.end = records.position();
    g.date_formats.reserve(xf_formats.size());
    for (uint16_t id : xf_formats) {
        auto custom = custom_date_formats.find(id);
        g.date_formats.push_back(custom != custom_date_formats.end() ? custom->second
                                                                     : is_builtin_date_format(id));
    }
    return g;
}

}  // namespace tallyport
