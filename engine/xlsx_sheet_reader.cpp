#include "engine/xlsx_sheet_reader.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "engine/table_io.h"
#include "engine/xlsx_background_inflater.h"
#include "engine/xlsx_number_formats.h"
#include "engine/xlsx_xml_scanner.h"

namespace tallyport {

namespace {

constexpr uint64_t kMaxSheetPart = 1ull << 30;
constexpr size_t kMaxCells = 50'000'000;
constexpr uint32_t kMaxRow = 1'048'576;
constexpr uint32_t kMaxColumn = 16'384;  // XFD

enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, IsoDate };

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
                for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at)
                    if (digits < 6) micros = micros * 10 + (s[at] - '0'), ++digits;
                for (; digits < 6; ++digits) micros *= 10;
            }
        }
        if (at < s.size() && s.substr(at) != "Z") return std::nullopt;
    }
    return DateTime::from_fields(y, mo, d, h, mi, sec, micros);
}

enum class Tag { Other, SheetData, Row, Cell, Value, InlineString, Phonetic, Text };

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
        if (known_.size() >= kMaxKnown) {
            spare_ = Known{SharedText(s), is_no_value_text(s)};
            return spare_;
        }
        SharedText shared(s);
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
    SheetReader(XmlScanner& xml, const SheetStyles& styles, const std::string& part)
        : xml_(xml), styles_(styles), part_(part) {}

    SheetGrid read() {
        bool in_sheet_data = false, done = false;
        for (;;) {
            XmlScanner::Token token = xml_.next();
            if (token == XmlScanner::Token::End) break;
            if (token == XmlScanner::Token::Text) {
                if (collecting_) value_.append(xml_.text());
                continue;
            }
            Tag tag = classify(xml_.name());
            if (token == XmlScanner::Token::StartTag) {
                if (!in_sheet_data) {
                    in_sheet_data = tag == Tag::SheetData;
                } else if (tag == Tag::Row) {
                    begin_row();
                } else if (tag == Tag::Cell) {
                    begin_cell();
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
                    case Tag::Phonetic: phonetic_depth_ = phonetic_depth_ ? phonetic_depth_ - 1 : 0; break;
                    case Tag::InlineString: in_inline_ = false; break;
                    case Tag::Cell: end_cell(); break;
                    case Tag::Row: end_row(); break;
                    case Tag::SheetData: done = true; break;  // nothing after it holds cells
                    case Tag::Other: break;
                }
                if (done) break;
            }
        }
        if (in_row_) end_row();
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
    size_t row_start_ = 0;
    uint32_t column_ = 0;        // column of the current cell (1-based)

    bool in_cell_ = false, in_inline_ = false, collecting_ = false;
    size_t phonetic_depth_ = 0;
    CellType type_ = CellType::Number;
    uint32_t style_ = 0;
    std::string value_, unescaped_;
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

    void end_row() {
        in_row_ = false;
        if (!header_seen_ && !row_has_value_) return;
        if (!header_seen_) header_seen_ = true;
        grid_.row_ends.push_back(grid_.cells.size());
        if (row_has_value_) last_valued_row_ = grid_.row_ends.size();
    }

    void begin_cell() {
        if (!in_row_) begin_row_implicitly();
        std::string_view r = xml_.attribute("r");
        if (!r.empty()) {
            uint32_t col, row;
            parse_reference(r, col, row);
            column_ = col ? col : column_ + 1;
        } else {
            ++column_;
        }
        if (column_ > kMaxColumn) fail("has a cell beyond column XFD");
        type_ = cell_type(xml_.attribute("t"));
        style_ = 0;
        std::string_view s = xml_.attribute("s");
        if (!s.empty() && !parse_whole(s, style_)) style_ = 0;
        value_.clear();
        in_cell_ = true;
        in_inline_ = false;
        collecting_ = false;
        phonetic_depth_ = 0;
    }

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

    void store(CellValue&& value) {
        size_t index = row_start_ + column_ - 1;
        if (index == grid_.cells.size() && index < kMaxCells) {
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

    void store_text(std::string_view raw) {
        unescaped_.clear();
        append_unescaped_ooxml_text(raw, unescaped_);
        if (unescaped_.empty()) return;  // no empty texts come from a file
        const TextInterner::Known& known = interner_.intern(unescaped_, part_);
        if (is_data_row() && known.no_value) store(CellValue());
        else store(CellValue::text(known.text));
    }

    void store_number(std::string_view text) {
        std::string_view s = trimmed(text);
        if (s.empty()) return;
        bool is_date = style_ < styles_.date_styles.size() && styles_.date_styles[style_];
        int64_t whole;
        if (!is_date && parse_whole(s, whole)) return store(CellValue::integer(whole));
        double d;
        if (!parse_whole(s, d) || !std::isfinite(d)) return store_text(text);
        if (is_date) {
            if (auto dt = date_time_from_serial(d, styles_.date1904)) return store(CellValue::date_time(*dt));
        }
        if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return store(CellValue::integer(int64_t(d)));
        store(CellValue::real(d));
    }

    void end_cell() {
        in_cell_ = false;
        collecting_ = false;
        switch (type_) {
            case CellType::Number:
                return store_number(value_);
            case CellType::SharedString: {
                uint64_t index;
                std::string_view s = trimmed(value_);
                if (s.empty()) return;
                if (!parse_whole(s, index) || index >= styles_.strings.texts.size())
                    fail("refers to a shared string that does not exist");
                uint8_t flag = styles_.strings.flags[index];
                if (flag & SharedStrings::kEmptyText) return;
                if ((flag & SharedStrings::kNoValueText) && is_data_row()) return store(CellValue());
                return store(CellValue::text(styles_.strings.texts[index]));
            }
            case CellType::InlineString:
            case CellType::FormulaString:
                return store_text(value_);
            case CellType::Boolean: {
                std::string_view s = trimmed(value_);
                if (s == "1" || s == "true") return store(CellValue::integer(1));
                if (s == "0" || s == "false") return store(CellValue::integer(0));
                return;
            }
            case CellType::IsoDate: {
                std::string_view s = trimmed(value_);
                if (s.empty()) return;
                if (auto dt = parse_iso_date_time(s)) return store(CellValue::date_time(*dt));
                return store_text(value_);
            }
            case CellType::Error:
                return;
        }
    }
};

}  // namespace

SheetGrid read_sheet_grid(XlsxPackage& package, const std::string& part, const SheetStyles& styles) {
    auto stream = package.open_part(part, kMaxSheetPart);
    if (!stream) throw DamagedWorkbook("the first sheet's part \"" + part + "\" is missing");
    BackgroundInflater inflater(std::move(stream));
    XmlScanner xml([&inflater](char* b, size_t n) { return inflater.read(b, n); }, part);
    return SheetReader(xml, styles, part).read();
}

}  // namespace tallyport
