/*
 * Walks the BIFF records of a workbook stream in two passes to recover the stored results of
 * formula cells. The first pass reads the workbook globals for what later decides how a result is
 * read: BIFF version, date system, number formats and the place of the first worksheet. The second
 * starts at that worksheet, decodes the sheet's own FORMULA records and, where a result is a text,
 * waits for the STRING record that carries it. Records hands out views into the stream, which must
 * outlive them.
 */
#include "engine/xls/formula_results.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/table/text_encoding.h"
#include "engine/table/text_utils.h"
#include "engine/xlsx/number_formats.h"
#include "engine/xlsx/package.h"

namespace tallyport {

namespace {

enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kString = 0x0207,
    kFormat = 0x041E,
    kBof = 0x0809,
};

constexpr int kMaxNesting = 16;

[[noreturn]] void broken(const std::string& what) {
    throw DamagedWorkbook("its Excel 97-2003 records " + what);
}

uint16_t le16(std::string_view d, size_t at) {
    if (at + 2 > d.size()) broken("are cut short");
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

uint32_t le32(std::string_view d, size_t at) {
    return uint32_t(le16(d, at)) | uint32_t(le16(d, at + 2)) << 16;
}

struct Record {
    uint16_t type;
    std::string_view data;
};

class Records {
public:
    Records(const std::string& stream, size_t at) : stream_(stream), at_(at) {
        if (at > stream.size()) broken("point beyond their stream");
    }
    std::optional<Record> next() {
        // Fewer than four bytes cannot hold a record header and count as the end; a header whose
        // body runs past the stream is damage instead.
        if (at_ + 4 > stream_.size()) return std::nullopt;
        const uint16_t type = le16(stream_, at_), length = le16(stream_, at_ + 2);
        if (at_ + 4 + length > stream_.size()) broken("are cut short");
        Record r{type, std::string_view(stream_).substr(at_ + 4, length)};
        at_ += 4 + size_t(length);
        return r;
    }
    std::optional<Record> peek() {
        const size_t at = at_;
        auto r = next();
        at_ = at;
        return r;
    }

private:
    const std::string& stream_;
    size_t at_;
};

std::string utf16_to_utf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // A surrogate pair joins into one code point: D83D DE00 gives 10000 + (3D << 10) + 200 =
        // 1F600 in hex. The ++i steps over the second half.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (u >= 0xD800 && u < 0xE000)
            u = 0xFFFD;  // a lone surrogate
        append_utf8(out, u);
    }
    return out;
}

// A BIFF8 text of `count` characters at `at`, after its option byte; a long one runs on into
// CONTINUE records, each of which starts with an option byte of its own.
std::string biff8_text(std::string_view data, size_t at, size_t count, Records* continues) {
    // Units are gathered across records before conversion, since a surrogate pair may be split
    // between two of them.
    std::vector<uint16_t> units;
    units.reserve(count);
    bool wide = false;
    auto take_options = [&](std::string_view d, size_t& pos) {
        if (pos >= d.size()) broken("hold a cut text");
        wide = (uint8_t(d[pos++]) & 1) != 0;
    };
    size_t pos = at;
    take_options(data, pos);
    // The count is in characters, not bytes, and the width may change at a record border: of 10
    // characters, 6 may come as single bytes and the other 4, after a CONTINUE, as 2-byte units.
    while (units.size() < count) {
        if (pos >= data.size()) {
            std::optional<Record> more = continues ? continues->peek() : std::nullopt;
            if (!more || more->type != kContinue) broken("hold a cut text");
            continues->next();
            data = more->data;
            pos = 0;
            take_options(data, pos);
            continue;
        }
        if (wide) {
            units.push_back(le16(data, pos));
            pos += 2;
        } else {
            units.push_back(uint8_t(data[pos++]));
        }
    }
    return utf16_to_utf8(units);
}

struct Globals {
    bool biff8 = true;
    bool date1904 = false;
    std::unordered_map<uint16_t, std::string> formats;
    // Format numbers of the XF records in stream order; a cell's XF index points into this list.
    std::vector<uint16_t> xf_formats;
    std::optional<uint32_t> first_worksheet;
};

Globals read_globals(const std::string& stream) {
    Records records(stream, 0);
    std::optional<Record> bof = records.next();
    if (!bof || bof->type != kBof) broken("do not start as a workbook");
    Globals g;
    g.biff8 = le16(bof->data, 0) == 0x0600;
    while (auto r = records.next()) {
        if (r->type == kEof) break;
        switch (r->type) {
            case kDateMode:
                g.date1904 = le16(r->data, 0) == 1;
                break;
            case kXf:
                g.xf_formats.push_back(le16(r->data, 2));
                break;
            case kFormat: {
                const uint16_t id = le16(r->data, 0);
                // BIFF8 has a 2-byte character count at offset 2 and the option byte at 4; the
                // older layout has a 1-byte count at 2 and the text from 3, limited to what the
                // record holds.
                if (g.biff8) {
                    g.formats[id] = biff8_text(r->data, 4, le16(r->data, 2), nullptr);
                } else if (r->data.size() >= 3) {
                    const size_t n = std::min<size_t>(uint8_t(r->data[2]), r->data.size() - 3);
                    g.formats[id] = windows1252_to_utf8(r->data.substr(3, n));
                }
                break;
            }
            case kBoundSheet:
                // Byte 5 is the sheet type, 0 for a worksheet, so chart and macro sheets are
                // passed over; the first match is kept.
                if (r->data.size() >= 6 && uint8_t(r->data[5]) == 0 && !g.first_worksheet)
                    g.first_worksheet = le32(r->data, 0);
                break;
            default:
                break;
        }
    }
    return g;
}

// Goes from the cell's XF to its format number, then to a built-in date format or a custom format
// code. An XF index beyond the list counts as no date, so the value stays a number.
bool shows_a_date(const Globals& g, uint16_t xf) {
    if (xf >= g.xf_formats.size()) return false;
    const uint16_t id = g.xf_formats[xf];
    if (is_builtin_date_format(id)) return true;
    auto f = g.formats.find(id);
    return f != g.formats.end() && is_date_format_code(f->second);
}

std::optional<CellValue> number_result(const Globals& g, uint16_t xf, double d) {
    if (!std::isfinite(d)) return std::nullopt;
    if (shows_a_date(g, xf))
        if (auto dt = date_time_from_serial(d, g.date1904)) return CellValue::date_time(*dt);
    // 2^63 does not fit int64_t but -2^63 does, hence the strict upper bound. The range is tested
    // before the cast because converting a double outside it is undefined. 42.0 becomes an
    // integer, 42.5 stays real.
    if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return CellValue::integer(int64_t(d));
    return CellValue::real(d);
}

}  // namespace

XlsFormulaResults read_xls_formula_results(const std::string& workbook) {
    const Globals g = read_globals(workbook);
    XlsFormulaResults results;
    if (!g.first_worksheet) return results;
    Records records(workbook, *g.first_worksheet);
    std::optional<Record> bof = records.next();
    if (!bof || bof->type != kBof) broken("point to a sheet that is not there");
    int depth = 1;  // charts embedded in the sheet bring their own BOF ... EOF
    std::optional<uint64_t> awaiting_text;
    while (depth > 0) {
        std::optional<Record> r = records.next();
        if (!r) break;  // a sheet without its end: take what is there
        if (r->type == kBof && ++depth > kMaxNesting) broken("are nested too deeply");
        if (r->type == kEof) --depth;
        // A nested BOF raises depth to 2 and its records are skipped until its EOF brings it back
        // to 1; the sheet's own EOF makes it 0 and ends the loop.
        if (depth != 1) continue;
        if (r->type == kFormula) {
            // Drops a text still awaited, so that a later STRING record cannot land in an earlier
            // cell.
            awaiting_text.reset();
            const std::string_view d = r->data;
            if (d.size() < 20) broken("hold a cut formula");
            const uint64_t key = XlsFormulaResults::key(le16(d, 0), le16(d, 2));
            // FFFF in the top two bytes would make the double a NaN, so it can mark a result that
            // is not a number; byte 6 then tells its kind.
            if (uint8_t(d[12]) == 0xFF && uint8_t(d[13]) == 0xFF) {
                switch (uint8_t(d[6])) {
                    case 0:
                        awaiting_text = key;
                        break;  // the text follows in a STRING record
                    case 1:
                        results.cells[key] = CellValue::integer(uint8_t(d[8]) ? 1 : 0);
                        break;
                    default:
                        break;  // an error or an empty text: no value
                }
            } else {
                const double value =
                    std::bit_cast<double>(uint64_t(le32(d, 6)) | uint64_t(le32(d, 10)) << 32);
                if (auto v = number_result(g, le16(d, 4), value)) results.cells[key] = std::move(*v);
            }
        } else if (r->type == kString && awaiting_text) {
            // Other records may stand between a formula and its STRING; the key waits through
            // them. A STRING that no formula awaits is passed over.
            const std::string_view d = r->data;
            const size_t count = le16(d, 0);
            std::string text = g.biff8 ? biff8_text(d, 2, count, &records)
                                       : windows1252_to_utf8(d.substr(2, std::min(count, d.size() - 2)));
            if (!text.empty()) results.cells[*awaiting_text] = CellValue::text(text);
            awaiting_text.reset();
        }
    }
    return results;
}

}  // namespace tallyport
