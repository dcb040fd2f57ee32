/*
 * Turns the XML of one worksheet into a compact grid of cells. read_sheet_grid chains an inflater,
 * an XML scanner and a SheetReader, which pulls tokens and drives begin_row, begin_cell, end_cell
 * and end_row. Values are appended row after row to one vector while row_ends records where each
 * row stops, so rows must arrive in ascending order. Rows before the first one with a value are
 * dropped; that row becomes the header, and below it no-value texts turn into empty cells.
 * take_rows_after_first then reshapes the grid into padded rows of equal width.
 */
#include "engine/xlsx_sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "engine/table_io.h"
#include "engine/xlsx_background_inflater.h"
#include "engine/xlsx_number_formats.h"
#include "engine/xlsx_xml_scanner.h"

namespace tallyport {

namespace {

constexpr uint64_t kMaxSheetPart = 1ull << 30;
// Counts places in the grid, so the empty cells that fill gaps within a row use it up too.
constexpr size_t kMaxCells = 50'000'000;
constexpr uint32_t kMaxRow = 1'048'576;
constexpr uint32_t kMaxColumn = 16'384;  // XFD
constexpr size_t kFirstReservation = size_t(1) << 22;  // cells

// Lets the kernel back a large cell store with huge pages: touching it for the first time then
// costs a few faults instead of one per 4 KiB. Only a hint.
void prefer_huge_pages(const std::vector<CellValue>& cells) {
#ifdef __linux__
    constexpr uintptr_t kHugePage = 2u << 20;
    const size_t bytes = cells.capacity() * sizeof(CellValue);
    if (bytes < 4 * kHugePage) return;
    // The start is rounded up and the end down to multiples of 2 MiB, so the advice never reaches
    // outside the vector's own memory. For 10 MiB at address 0x1000 the range is 0x200000 to
    // 0xA00000, which is 8 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(cells.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(cells.data()) + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)cells;
#endif
}

enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, IsoDate };

// A cell without a type is a number, the default in the format. An unknown type is grouped with
// errors, for which end_cell stores nothing.
CellType cell_type(std::string_view t) {
    if (t.empty() || t == "n") return CellType::Number;
    if (t == "s") return CellType::SharedString;
    if (t == "inlineStr") return CellType::InlineString;
    if (t == "str") return CellType::FormulaString;
    if (t == "b") return CellType::Boolean;
    if (t == "d") return CellType::IsoDate;
    return CellType::Error;  // "e", and anything unknown
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole text is one number: from_chars takes no leading space or plus sign,
// and a leftover such as the x in "12x" fails the end check. In that case out already holds 12, so
// callers must not rely on it after false.
template <typename T>
bool parse_whole(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "2024-03-05T14:30:00.250Z" and its shorter forms.
std::optional<DateTime> parse_iso_date_time(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, micros = 0;
    auto num = [&s](size_t at, size_t len, int& out) {
        return at + len <= s.size() && parse_whole(s.substr(at, len), out);
    };
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, mi))
            return std::nullopt;
        size_t at = 16;
        if (at < s.size() && s[at] == ':') {
            if (!num(at + 1, 2, sec)) return std::nullopt;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                int digits = 0;
                // Keeps six digits and skips later ones; the loop below scales up shorter
                // fractions. ".25" gives 25 after two digits, and four multiplications make it
                // 250000 microseconds.
                for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at)
                    if (digits < 6) micros = micros * 10 + (s[at] - '0'), ++digits;
                for (; digits < 6; ++digits) micros *= 10;
            }
        }
        // A text with an offset such as +02:00 is refused here, and end_cell then keeps it as
        // text.
        if (at < s.size() && s.substr(at) != "Z") return std::nullopt;
    }
    return DateTime::from_fields(y, mo, d, h, mi, sec, micros);
}

enum class Tag { Other, SheetData, Row, Cell, Value, InlineString, Phonetic, Text };

// The length picks the few names worth comparing; a tag of any other length is dismissed without a
// comparison.
Tag classify(std::string_view n) {
    switch (n.size()) {
        case 1:
            return n[0] == 'c' ? Tag::Cell : n[0] == 'v' ? Tag::Value : n[0] == 't' ? Tag::Text : Tag::Other;
        case 2:
            return n[0] == 'i' && n[1] == 's' ? Tag::InlineString : Tag::Other;
        case 3:
            return n == "row" ? Tag::Row : n == "rPh" ? Tag::Phonetic : Tag::Other;
        case 9:
            return n == "sheetData" ? Tag::SheetData : Tag::Other;
        default:
            return Tag::Other;
    }
}

// Texts stored in the cells themselves (inline strings, formula results) repeat as much as
// shared ones do in an export; the same text is stored once.
class TextInterner {
public:
    struct Known {
        SharedText text;
        bool no_value;
    };
    // The stored form of a text; a new text is checked once for UTF-8 here.
    const Known& intern(std::string_view s, const std::string& part) {
        auto it = known_.find(s);
        if (it != known_.end()) return it->second;
        require_utf8(s, part);
        // Once 1,048,576 texts are known, a new one is still checked but no longer remembered. It
        // is handed back in spare_, which the next such call overwrites, so the caller has to use
        // the reference at once.
        if (known_.size() >= kMaxKnown) {
            spare_ = Known{SharedText(s), is_no_value_text(s)};
            return spare_;
        }
        SharedText shared(s);
        // The key views the stored text and not s, because s points into store_text's buffer,
        // which is cleared for the next text.
        std::string_view key = shared.view();
        return known_.emplace(key, Known{shared, is_no_value_text(s)}).first->second;
    }

private:
    static constexpr size_t kMaxKnown = 1u << 20;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string_view, Known, Hash, std::equal_to<>> known_;  // keys view the values
    Known spare_;
};

class SheetReader {
public:
    // Keeps references to all three arguments, so they must outlive the reader.
    SheetReader(XmlScanner& xml, const SheetStyles& styles, const std::string& part)
        : xml_(xml), styles_(styles), part_(part) {}

    // Good for one call, since the grid is moved out at the end. The flags record where the
    // scanner stands, and text tokens are ignored unless collecting_ is set.
    SheetGrid read() {
        bool in_sheet_data = false, done = false;
        XmlScanner::PlainCell plain;
        for (;;) {
            if (in_sheet_data && !in_cell_) {
                // Most cells of an export take the short way, with the same outcome.
                while (xml_.next_plain_cell(plain)) {
                    begin_cell(plain.r, plain.t, plain.s);
                    // An inline string keeps its text in <is>, never in <v>.
                    end_cell(type_ == CellType::InlineString ? std::string_view() : plain.value);
                }
            }
            XmlScanner::Token token = xml_.next();
            if (token == XmlScanner::Token::End) break;
            if (token == XmlScanner::Token::Text) {
                // Appended, because a value can come in pieces: each run of a rich inline string
                // has a t element of its own.
                if (collecting_) value_.append(xml_.text());
                continue;
            }
            Tag tag = classify(xml_.name());
            if (token == XmlScanner::Token::StartTag) {
                if (!in_sheet_data) {
                    in_sheet_data = tag == Tag::SheetData;
                    if (xml_.name() == "dimension") note_dimension(xml_.attribute("ref"));
                } else if (tag == Tag::Row) {
                    begin_row();
                } else if (tag == Tag::Cell) {
                    begin_cell(xml_.attribute("r"), xml_.attribute("t"), xml_.attribute("s"));
                } else if (in_cell_) {
                    if (tag == Tag::Value && type_ != CellType::InlineString) collecting_ = true;
                    else if (tag == Tag::InlineString) in_inline_ = true;
                    else if (tag == Tag::Phonetic) ++phonetic_depth_;
                    else if (tag == Tag::Text && in_inline_ && phonetic_depth_ == 0 && type_ == CellType::InlineString)
                        collecting_ = true;
                }
            } else if (in_sheet_data) {
                switch (tag) {
                    case Tag::Value:
                    case Tag::Text: collecting_ = false; break;
                    // An unmatched end tag must not wrap the unsigned depth below zero.
                    case Tag::Phonetic: phonetic_depth_ = phonetic_depth_ ? phonetic_depth_ - 1 : 0; break;
                    case Tag::InlineString: in_inline_ = false; break;
                    case Tag::Cell: end_cell(value_); break;
                    case Tag::Row: end_row(); break;
                    case Tag::SheetData: done = true; break;  // nothing after it holds cells
                    case Tag::Other: break;
                }
                // The break inside the switch leaves only the switch, so the flag is needed to end
                // the loop.
                if (done) break;
            }
        }
        if (in_row_) end_row();
        // Cuts the blank rows after the last one with a value. They were recorded at first because
        // a later row with a value would have made them part of the grid.
        grid_.row_ends.resize(last_valued_row_);
        if (!grid_.row_ends.empty()) grid_.cells.resize(grid_.row_ends.back());
        return std::move(grid_);
    }

private:
    XmlScanner& xml_;
    const SheetStyles& styles_;
    const std::string& part_;
    SheetGrid grid_;

    uint32_t sheet_row_ = 0;     // number of the current sheet row (1-based), 0 before the first
    bool header_seen_ = false;   // a row with a value has been read
    size_t last_valued_row_ = 0; // grid rows up to and including the last one with a value
    bool in_row_ = false, row_has_value_ = false;
    // Index in grid_.cells of the current row's first column.
    size_t row_start_ = 0;
    uint32_t column_ = 0;        // column of the current cell (1-based)

    bool in_cell_ = false, in_inline_ = false, collecting_ = false;
    size_t phonetic_depth_ = 0;
    CellType type_ = CellType::Number;
    uint32_t style_ = 0;
    std::string value_, unescaped_;
    size_t claimed_cells_ = 0;  // by the sheet's dimension
    TextInterner interner_;

    [[noreturn]] void fail(const std::string& what) const {
        throw DamagedWorkbook("sheet \"" + part_ + "\" " + what);
    }

    // Splits a reference like "AB12" into column 28 and row 12 (0 where a part is missing).
    void parse_reference(std::string_view ref, uint32_t& column, uint32_t& row) const {
        column = 0;
        row = 0;
        size_t i = 0;
        for (; i < ref.size(); ++i) {
            char c = ref[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c < 'A' || c > 'Z') break;
            // Base 26 with A as 1 and no zero: XFD is (24 * 26 + 6) * 26 + 4 = 16384, the last
            // column allowed. Testing the limit after each letter also keeps a long reference from
            // overflowing.
            column = column * 26 + uint32_t(c - 'A' + 1);
            if (column > kMaxColumn) fail("has a cell beyond column XFD");
        }
        for (; i < ref.size(); ++i) {
            char c = ref[i];
            if (c < '0' || c > '9') fail("has a malformed cell reference \"" + std::string(ref) + "\"");
            row = row * 10 + uint32_t(c - '0');
            if (row > kMaxRow) fail("has a row beyond row 1048576");
        }
    }

    // A row without a number follows the previous one. With the header in row 3 and the next row
    // numbered 6, rows 4 and 5 each get an end equal to the current cell count, which makes them
    // rows without cells.
    void begin_row() {
        if (in_row_) end_row();
        uint32_t number = sheet_row_ + 1;
        std::string_view r = xml_.attribute("r");
        if (!r.empty()) {
            uint32_t n = 0;
            if (!parse_whole(r, n) || n == 0) fail("has a malformed row number \"" + std::string(r) + "\"");
            number = n;
        }
        if (number > kMaxRow) fail("has a row beyond row 1048576");
        // The grid is only extended at its end, so a repeated or earlier row number would have no
        // place to go.
        if (sheet_row_ != 0 && number <= sheet_row_) fail("lists its rows out of order");
        // Blank rows between the header and this row stay; before the header they leave no trace.
        if (header_seen_)
            for (uint32_t skipped = sheet_row_ + 1; skipped < number; ++skipped)
                grid_.row_ends.push_back(grid_.cells.size());
        row_start_ = grid_.cells.size();
        row_has_value_ = false;
        sheet_row_ = number;
        column_ = 0;
        in_row_ = true;
    }

    // header_seen_ turns true only when the header row ends. While the header's own cells are
    // read, is_data_row is still false, so they keep texts that would become empty cells further
    // down.
    void end_row() {
        in_row_ = false;
        if (!header_seen_ && !row_has_value_) return;
        if (!header_seen_) header_seen_ = true;
        grid_.row_ends.push_back(grid_.cells.size());
        if (row_has_value_) last_valued_row_ = grid_.row_ends.size();
    }

    // A cell without a reference goes right after the previous one, so after C5 it lands in column
    // 4. From a reference only the column places the cell; the row part is merely checked for form
    // and range.
    void begin_cell(std::string_view r, std::string_view t, std::string_view s) {
        if (!in_row_) begin_row_implicitly();
        if (!r.empty()) {
            uint32_t col, row;
            parse_reference(r, col, row);
            column_ = col ? col : column_ + 1;
        } else {
            ++column_;
        }
        if (column_ > kMaxColumn) fail("has a cell beyond column XFD");
        type_ = cell_type(t);
        style_ = 0;
        // parse_whole can fail and still leave a number in style_, as with "12x", hence the second
        // reset.
        if (!s.empty() && !parse_whole(s, style_)) style_ = 0;
        // value_ is appended to and never assigned, so the previous cell's text must be gone
        // before the first token of this one.
        value_.clear();
        in_cell_ = true;
        in_inline_ = false;
        collecting_ = false;
        phonetic_depth_ = 0;
    }

    // The row stays open afterwards, so further stray cells join it until a row element starts or
    // ends.
    void begin_row_implicitly() {
        // A cell outside any <row>: a broken writer; treat it as the next row.
        if (!in_row_) {
            row_start_ = grid_.cells.size();
            row_has_value_ = false;
            ++sheet_row_;
            column_ = 0;
            in_row_ = true;
        }
    }

    // The sheet's own statement of its extent ("A1:X100001"), a hint for reserving room only:
    // it is trusted with memory once as many cells as the first reservation holds are read.
    void note_dimension(std::string_view ref) {
        // Reads the corner after the colon: "A1:X100001" gives column 24 and row 100001, so
        // 2,400,024 claimed cells. The limits in the loop conditions prevent overflow. A malformed
        // or oversized extent is ignored rather than refused, since the grid's content does not
        // depend on it.
        size_t colon = ref.find(':');
        std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
        uint64_t column = 0, row = 0;
        size_t i = 0;
        for (; i < last.size() && last[i] >= 'A' && last[i] <= 'Z' && column <= kMaxColumn; ++i)
            column = column * 26 + uint64_t(last[i] - 'A' + 1);
        for (; i < last.size() && last[i] >= '0' && last[i] <= '9' && row <= kMaxRow; ++i)
            row = row * 10 + uint64_t(last[i] - '0');
        if (i != last.size() || column > kMaxColumn || row > kMaxRow) return;
        claimed_cells_ = size_t(std::min<uint64_t>(column * row, kMaxCells));
        grid_.cells.reserve(std::min(claimed_cells_, kFirstReservation));
        prefer_huge_pages(grid_.cells);
        grid_.row_ends.reserve(size_t(row));
    }

    // Places a value at the current column. With row_start_ 10 and 11 cells stored, column 4 has
    // index 13, so the vector grows to 14 and cells 11 and 12 are left empty. An index below the
    // size means the row went back to a column it had already reached, and the later value wins.
    void store(CellValue&& value) {
        size_t index = row_start_ + column_ - 1;
        if (index == grid_.cells.size() && index < kMaxCells) {
            // The reserved room is used up and the sheet claims more: reserving the claimed total
            // now takes one move of the cells instead of one for each growth step.
            if (index == grid_.cells.capacity() && claimed_cells_ > index) {
                grid_.cells.reserve(claimed_cells_);
                prefer_huge_pages(grid_.cells);
            }
            grid_.cells.push_back(std::move(value));
        } else {
            if (index >= kMaxCells) throw DamagedWorkbook("it holds more cells than can be read (50 million)");
            if (index > grid_.cells.size()) grid_.cells.resize(index + 1);
            grid_.cells[index] = std::move(value);
        }
        if (column_ > grid_.width) grid_.width = column_;
        row_has_value_ = true;
    }

    bool is_data_row() const { return header_seen_; }

    // Also takes numbers and dates that do not parse. Emptiness is judged after unescaping, and an
    // empty text stores no cell at all.
    void store_text(std::string_view raw) {
        unescaped_.clear();
        append_unescaped_ooxml_text(raw, unescaped_);
        if (unescaped_.empty()) return;  // no empty texts come from a file
        const TextInterner::Known& known = interner_.intern(unescaped_, part_);
        if (is_data_row() && known.no_value) store(CellValue());
        else store(CellValue::text(known.text));
    }

    // Integers are tried first so that they keep every digit, which a double cannot promise above
    // 2^53. "12.0" and "1E3" fail that step, parse as doubles and still end as the integers 12 and
    // 1000. Cells with a date style skip it, because their serial has to be converted.
    void store_number(std::string_view text) {
        std::string_view s = trimmed(text);
        if (s.empty()) return;
        bool is_date = style_ < styles_.date_styles.size() && styles_.date_styles[style_];
        int64_t whole;
        if (!is_date && parse_whole(s, whole)) return store(CellValue::integer(whole));
        double d;
        // from_chars also accepts "inf" and "nan" for a double; these are kept as text.
        if (!parse_whole(s, d) || !std::isfinite(d)) return store_text(text);
        if (is_date) {
            // A serial that gives no date falls through and is stored as a plain number.
            if (auto dt = date_time_from_serial(d, styles_.date1904)) return store(CellValue::date_time(*dt));
        }
        // The upper bound is exclusive: 2^63 is exact as a double but one more than the largest
        // int64_t, and converting it would be undefined. Whole numbers outside the range stay
        // reals.
        if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return store(CellValue::integer(int64_t(d)));
        store(CellValue::real(d));
    }

    // A case that yields nothing returns without calling store, so the cell neither marks the row
    // as having a value nor lengthens it. This holds for errors, empty texts and unrecognised
    // booleans.
    void end_cell(std::string_view value) {
        in_cell_ = false;
        collecting_ = false;
        switch (type_) {
            case CellType::Number:
                return store_number(value);
            case CellType::SharedString: {
                uint64_t index;
                std::string_view s = trimmed(value);
                if (s.empty()) return;
                // The index is unsigned, so a minus sign already fails to parse. The range check
                // has to come before the lookups below.
                if (!parse_whole(s, index) || index >= styles_.strings.texts.size())
                    fail("refers to a shared string that does not exist");
                uint8_t flag = styles_.strings.flags[index];
                if (flag & SharedStrings::kEmptyText) return;
                if ((flag & SharedStrings::kNoValueText) && is_data_row()) return store(CellValue());
                return store(CellValue::text(styles_.strings.texts[index]));
            }
            case CellType::InlineString:
            case CellType::FormulaString:
                return store_text(value);
            case CellType::Boolean: {
                std::string_view s = trimmed(value);
                if (s == "1" || s == "true") return store(CellValue::integer(1));
                if (s == "0" || s == "false") return store(CellValue::integer(0));
                return;
            }
            case CellType::IsoDate: {
                std::string_view s = trimmed(value);
                if (s.empty()) return;
                if (auto dt = parse_iso_date_time(s)) return store(CellValue::date_time(*dt));
                return store_text(value);
            }
            case CellType::Error:
                return;
        }
    }
};

}  // namespace

// For example, width 3 and row_ends {1, 2, 3, 6} give data rows starting at 1, 2 and 3 that belong
// at 0, 3 and 6. The store grows from 6 to 9 cells, the last row moves to 6, the middle one to 3,
// and then the first one to 0.
std::vector<CellValue> SheetGrid::take_rows_after_first() {
    std::vector<CellValue> out;
    const size_t rows = row_count() > 1 ? row_count() - 1 : 0;
    if (rows > 0) {
        // Data row r (0-based) goes from row_begin(r + 1) to r * width. The shift grows with r, so
        // the rows that move right are moved first, from the last one back, then those that
        // move left, from the first one on: no row lands on cells not yet moved, and every cell
        // left behind lies in the place of a row still to come.
        auto source = [this](size_t r) { return row_begin(r + 1); };
        auto length = [this](size_t r) { return row_ends[r + 1] - row_begin(r + 1); };
        const size_t final_size = rows * width;
        if (final_size > cells.size()) {
            // Asks for exactly the final size, where resize alone may round the capacity up.
            if (final_size > cells.capacity()) cells.reserve(final_size);
            cells.resize(final_size);
        }
        // The strict comparison leaves rows already in place in the other group, where their move
        // is skipped.
        size_t first_right = rows;  // the rows from here on move right
        while (first_right > 0 && (first_right - 1) * width > source(first_right - 1)) --first_right;
        const auto at = [this](size_t i) { return cells.begin() + ptrdiff_t(i); };
        for (size_t r = rows; r-- > first_right;) {
            const size_t from = source(r), to = r * width, n = length(r);
            // Source and target may overlap with the target higher up, so the cells are moved from
            // the end.
            std::move_backward(at(from), at(from + n), at(to + n));
            // Pads the row and also wipes what rows moved before it left in these places.
            std::fill(at(to + n), at(to + width), CellValue());
        }
        for (size_t r = 0; r < first_right; ++r) {
            const size_t from = source(r), to = r * width, n = length(r);
            if (from != to) std::move(at(from), at(from + n), at(to));
            // The padding stops at (r + 1) * width, which lies at or before the start of the next
            // row still to move, so it overwrites nothing that is needed.
            std::fill(at(to + n), at(to + width), CellValue());
        }
        cells.resize(final_size);
        out = std::move(cells);
    }
    // Without data rows the header's cells are dropped as well and the result is empty.
    cells = {};
    row_ends.clear();
    return out;
}

SheetGrid read_sheet_grid(XlsxPackage& package, const std::string& part, const SheetStyles& styles) {
    auto stream = package.open_part(part, kMaxSheetPart);
    if (!stream) throw DamagedWorkbook("the first sheet's part \"" + part + "\" is missing");
    // Declared before the scanner, which reads through a reference to it and so has to be
    // destroyed first.
    BackgroundInflater inflater(std::move(stream));
    XmlScanner xml([&inflater](char* b, size_t n) { return inflater.read(b, n); }, part);
    return SheetReader(xml, styles, part).read();
}

}  // namespace tallyport
