#include "engine/xls/xls_sheet_cells.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "engine/xls/biff8_text.h"
#include "engine/xls/biff_records.h"
#include "engine/xls/code_page_text.h"
#include "engine/xlsx/number_formats.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

constexpr int kMaxNesting = 16;
// A sheet has at most 65,536 rows of 256 cells; past this the records repeat themselves.
constexpr size_t kMaxCells = size_t(1) << 25;
constexpr uint32_t kMaxColumn = 255;  // IV, the last column of the format

// An RK number: 30 bits of either a signed integer or the top of a double, perhaps in hundredths.
double rk_number(uint32_t rk) {
    double d =
        (rk & 0x02) ? double(int32_t(rk) >> 2) : std::bit_cast<double>(uint64_t(rk & 0xFFFFFFFCu) << 32);
    return (rk & 0x01) ? d / 100 : d;
}

class SheetCells {
public:
    SheetCells(std::string_view stream, size_t at, const XlsGlobals& g) : records_(stream, at), g_(g) {
        if (!g.biff8) code_page_text_.emplace(g.code_page);
    }

    std::vector<PlacedCell> read() {
        std::optional<BiffRecord> bof = records_.next();
        if (!bof || bof->type != biff::kBof) biff_broken("point to a sheet that is not there");
        int depth = 1;  // charts embedded in the sheet bring their own BOF ... EOF
        while (depth > 0) {
            std::optional<BiffRecord> r = records_.next();
            if (!r) break;  // a sheet without its end: take what is there
            if (r->type == biff::kBof && ++depth > kMaxNesting) biff_broken("are nested too deeply");
            if (r->type == biff::kEof) --depth;
            if (depth == 1) take(*r);
        }
        return std::move(cells_);
    }

private:
    BiffRecords records_;
    const XlsGlobals& g_;
    std::optional<CodePageText> code_page_text_;
    std::vector<PlacedCell> cells_;
    std::optional<std::pair<uint32_t, uint32_t>> awaiting_text_;  // a formula whose text result follows

    void put(std::string_view d, uint32_t column, CellValue&& value) {
        if (column > kMaxColumn) biff_broken("hold a cell beyond the last column");
        if (cells_.size() >= kMaxCells)
            throw DamagedWorkbook("its first sheet holds more cells than can be read");
        cells_.push_back({biff_u16(d, 0), column, std::move(value)});
    }

    void put_number(std::string_view d, uint32_t column, uint16_t xf, double value) {
        if (!std::isfinite(value)) return;
        const bool shows_date = xf < g_.date_formats.size() && g_.date_formats[xf];
        put(d, column, number_cell_value(value, shows_date, g_.date1904));
    }

    void put_text(std::string_view d, uint32_t column, std::string&& text) {
        if (!text.empty()) put(d, column, CellValue::text(text));  // no empty texts come from a file
    }

    // The text of a LABEL or STRING record from `at`: a code-page string in Excel 5/95.
    std::string record_text(std::string_view d, size_t at) {
        if (g_.biff8) return ContinuedData(d.substr(std::min(at, d.size())), &records_).text();
        const size_t length = biff_u16(d, at);
        if (d.size() - at - 2 < length) biff_broken("hold a cut text");
        return code_page_text_->to_utf8(d.substr(at + 2, length));
    }

    void take(const BiffRecord& r) {
        const std::string_view d = r.data;
        // A formula's text result follows it, after the records that hold the formula itself.
        if (r.type != biff::kString && r.type != biff::kFormula && r.type != biff::kContinue &&
            r.type != biff::kSharedFormula && r.type != biff::kArray && r.type != biff::kTable)
            awaiting_text_.reset();
        switch (r.type) {
            case biff::kNumber:
                return put_number(d, biff_u16(d, 2), biff_u16(d, 4), biff_f64(d, 6));
            case biff::kRk:
                return put_number(d, biff_u16(d, 2), biff_u16(d, 4), rk_number(biff_u32(d, 6)));
            case biff::kMulRk: {
                if (d.size() < 6) biff_broken("hold a cut number row");
                const uint32_t first = biff_u16(d, 2);
                const size_t count = (d.size() - 6) / 6;
                for (size_t i = 0; i < count; ++i)
                    put_number(d, first + uint32_t(i), biff_u16(d, 4 + 6 * i),
                               rk_number(biff_u32(d, 6 + 6 * i)));
                return;
            }
            case biff::kLabelSst: {
                const uint32_t index = biff_u32(d, 6);
                if (index >= g_.strings.size()) biff_broken("refer to a shared text that does not exist");
                const SharedText& text = g_.strings[index];
                if (!text.view().empty()) put(d, biff_u16(d, 2), CellValue::text(text));
                return;
            }
            case biff::kLabel:
            case biff::kRichLabel:
                return put_text(d, biff_u16(d, 2), record_text(d, 6));
            case biff::kBoolErr:
                if (d.size() < 8) biff_broken("hold a cut cell");
                if (d[7] == 0) put(d, biff_u16(d, 2), CellValue::integer(d[6] ? 1 : 0));
                return;  // an error value is no value
            case biff::kFormula:
                return take_formula(d);
            case biff::kString:
                if (awaiting_text_) {
                    const auto [row, column] = *awaiting_text_;
                    awaiting_text_.reset();
                    std::string text = record_text(d, 0);
                    if (!text.empty()) {
                        if (cells_.size() >= kMaxCells)
                            throw DamagedWorkbook("its first sheet holds more cells than can be read");
                        cells_.push_back({row, column, CellValue::text(text)});
                    }
                }
                return;
            default:
                return;
        }
    }

    // A formula's stored result: a number, or a special value flagged by 0xFFFF in its last bytes.
    void take_formula(std::string_view d) {
        awaiting_text_.reset();
        if (d.size() < 14) biff_broken("hold a cut formula");
        const uint32_t column = biff_u16(d, 2);
        if (uint8_t(d[12]) != 0xFF || uint8_t(d[13]) != 0xFF)
            return put_number(d, column, biff_u16(d, 4), biff_f64(d, 6));
        switch (uint8_t(d[6])) {
            case 0:  // a text, given by the STRING record that follows
                if (column > kMaxColumn) biff_broken("hold a cell beyond the last column");
                awaiting_text_.emplace(biff_u16(d, 0), column);
                return;
            case 1:
                return put(d, column, CellValue::integer(d[8] ? 1 : 0));
            default:
                return;  // an error, or an empty text: no value
        }
    }
};

}  // namespace

std::vector<PlacedCell> read_xls_sheet_cells(std::string_view stream, size_t sheet_at,
                                             const XlsGlobals& globals) {
    return SheetCells(stream, sheet_at, globals).read();
}

}  // namespace tallyport
