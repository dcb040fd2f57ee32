#include "engine/xlsx/sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "engine/table/read_limits.h"
#include "engine/xlsx/background_inflater.h"
#include "engine/xlsx/cell_reference.h"
#include "engine/xlsx/number_formats.h"
#include "engine/xlsx/placed_cells.h"
#include "engine/xlsx/plain_cell.h"
#include "engine/xlsx/sheet_pieces.h"
#include "engine/xlsx/text_interner.h"
#include "engine/xlsx/xml_scanner.h"

namespace tallyport {

namespace {

// A million rows written as inline strings, as a writer that streams its rows writes them, take
// over 1 GiB of XML; the cell limit, not this, bounds what reading the sheet holds.
constexpr uint64_t kMaxSheetPart = 3ull << 30;
constexpr size_t kMaxCells = kMaxSheetCells;
constexpr uint32_t kMaxRow = kMaxSheetRow;
constexpr uint32_t kMaxColumn = kMaxSheetColumn;
constexpr size_t kFirstReservation = size_t(1) << 22;  // cells
constexpr size_t kPieceWorkers = 2;         // more slow the inflating thread, which shares the cores
constexpr size_t kMaxDepthForPieces = 200;  // far within the scanner's nesting limit

// Lets the kernel back a large cell store with huge pages: touching it for the first time then
// costs a few faults instead of one per 4 KiB. Only a hint.
void prefer_huge_pages(const std::vector<CellValue>& cells) {
#ifdef __linux__
    constexpr uintptr_t kHugePage = 2u << 20;
    const size_t bytes = cells.capacity() * sizeof(CellValue);
    if (bytes < 4 * kHugePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(cells.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(cells.data()) + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)cells;
#endif
}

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

class SheetReader {
public:
    SheetReader(XmlScanner& xml, const SheetStyles& styles, const std::string& part,
                BackgroundInflater* pieces, const SheetPieceReader* piece_reader)
        : xml_(xml), styles_(styles), part_(part), pieces_(pieces), piece_reader_(piece_reader) {}

    SheetGrid read() {
        bool in_sheet_data = false, done = false;
        XmlScanner::PlainCell plain;
        for (;;) {
            // Between two rows, where the bytes read so far end a piece: the rows read from the
            // next pieces on other threads are taken as they are, as far as they go.
            if (pieces_ && in_sheet_data && !in_row_ && !in_cell_ && header_seen_ && !placed_ &&
                xml_.all_taken() && xml_.depth() < kMaxDepthForPieces && pieces_->at_piece_end())
                take_pieces();
            if (in_sheet_data && !in_cell_) {
                // Most rows and cells of an export take the short way, with the same outcome.
                std::string_view r;
                if (!in_row_ && xml_.next_plain_row_start(r)) begin_row(r);
                while (xml_.next_plain_cell(plain)) take_plain_cell(plain);
                if (in_row_ && xml_.next_plain_row_end()) {
                    end_row();
                    continue;  // between two rows: the pieces come first
                }
            }
            XmlScanner::Token token = xml_.next();
            if (token == XmlScanner::Token::End) break;
            if (token == XmlScanner::Token::Text) {
                if (collecting_) {
                    value_.append(xml_.text());
                    // No character takes more than 14 bytes here (an escaped surrogate pair).
                    if (value_.size() > 14 * MAX_CELL_TEXT_CHARS) throw cell_text_too_long();
                }
                continue;
            }
            Tag tag = classify(xml_.name());
            if (token == XmlScanner::Token::StartTag) {
                if (!in_sheet_data) {
                    in_sheet_data = tag == Tag::SheetData;
                    if (xml_.name() == "dimension") note_dimension(xml_.attribute("ref"));
                } else if (tag == Tag::Row) {
                    begin_row(xml_.attribute("r"));
                } else if (tag == Tag::Cell) {
                    begin_cell(xml_.attribute("r"), xml_.attribute("t"), xml_.attribute("s"));
                } else if (in_cell_) {
                    if (tag == Tag::Value && type_ != CellType::InlineString)
                        collecting_ = true;
                    else if (tag == Tag::InlineString)
                        in_inline_ = true;
                    else if (tag == Tag::Phonetic)
                        ++phonetic_depth_;
                    else if (tag == Tag::Text && in_inline_ && phonetic_depth_ == 0 &&
                             type_ == CellType::InlineString)
                        collecting_ = true;
                }
            } else if (in_sheet_data) {
                switch (tag) {
                    case Tag::Value:
                    case Tag::Text:
                        collecting_ = false;
                        break;
                    case Tag::Phonetic:
                        phonetic_depth_ = phonetic_depth_ ? phonetic_depth_ - 1 : 0;
                        break;
                    case Tag::InlineString:
                        in_inline_ = false;
                        break;
                    case Tag::Cell:
                        end_cell(value_);
                        break;
                    case Tag::Row:
                        end_row();
                        break;
                    case Tag::SheetData:
                        done = true;
                        break;  // nothing after it holds cells
                    case Tag::Other:
                        break;
                }
                if (done) break;
            }
        }
        if (in_row_) end_row();
        if (placed_) return grid_from_placed_cells(std::move(*placed_));
        grid_.row_ends.resize(last_valued_row_);
        grid_.cells.resize(grid_.row_ends.empty() ? 0 : grid_.row_ends.back());
        if (grid_.first_row) {
            // The header's cells were counted too.
            for (size_t c = 0; c < grid_.first_row->size(); ++c)
                kinds_[c].forget((*grid_.first_row)[c].kind());
            grid_.data_kinds = std::move(kinds_);
        }
        return std::move(grid_);
    }

private:
    XmlScanner& xml_;
    const SheetStyles& styles_;
    const std::string& part_;
    BackgroundInflater* pieces_;
    const SheetPieceReader* piece_reader_;
    SheetGrid grid_;

    uint32_t sheet_row_ = 0;      // number of the current sheet row (1-based), 0 before the first
    bool header_seen_ = false;    // a row with a value has been read: the grid's first row, held apart
    uint32_t header_row_ = 0;     // its number
    size_t last_valued_row_ = 0;  // rows after the header up to and including the last one with a value
    bool in_row_ = false, row_has_value_ = false;
    size_t row_start_ = 0;
    uint32_t column_ = 0;  // column of the current cell (1-based)

    bool in_cell_ = false, in_inline_ = false, collecting_ = false;
    size_t phonetic_depth_ = 0;
    CellType type_ = CellType::Number;
    uint32_t style_ = 0;
    std::string value_, unescaped_, decoded_, fault_;
    size_t claimed_cells_ = 0;
    size_t valued_cells_ = 0;  // cells stored with a value, so far  // by the sheet's dimension
    TextInterner interner_;
    struct TextColumn {
        uint32_t looked_up = 0, new_texts = 0;
        bool apart = false;
    };
    std::vector<TextColumn> text_columns_;  // by column
    TextInterner::Known apart_;             // the last text kept apart
    std::vector<SharedText> own_texts_;     // a piece's own texts as stored
    std::vector<StoredKinds> kinds_;        // of the cells stored, by column
    // Once a row number repeats or goes back, every cell from then on is kept with its place and
    // the grid is arranged at the end, as a spreadsheet program arranges such a sheet.
    std::optional<std::vector<PlacedCell>> placed_;

    [[noreturn]] void fail(const std::string& what) const {
        throw DamagedWorkbook("sheet \"" + part_ + "\" " + what);
    }

    // Splits a reference like "AB12" into column 28 and row 12 (0 where a part is missing).
    void parse_reference(std::string_view ref, uint32_t& column, uint32_t& row) const {
        const CellReference cell = parse_cell_reference(ref);
        switch (cell.fault) {
            case CellReference::Fault::None:
                break;
            case CellReference::Fault::ColumnBeyond:
                fail("has a cell beyond column XFD");
            case CellReference::Fault::RowBeyond:
                fail("has a row beyond row 1048576");
            case CellReference::Fault::Malformed:
                fail("has a malformed cell reference \"" + std::string(ref) + "\"");
        }
        column = cell.column;
        row = cell.row;
    }

    // `r`: the row's number as written, if it has one.
    void begin_row(std::string_view r) {
        if (in_row_) end_row();
        uint32_t number = sheet_row_ + 1;
        if (!r.empty()) {
            uint32_t n = 0;
            if (!parse_whole(r, n) || n == 0) fail("has a malformed row number \"" + std::string(r) + "\"");
            number = n;
        }
        if (number > kMaxRow) fail("has a row beyond row 1048576");
        if (sheet_row_ != 0 && number <= sheet_row_ && !placed_) place_cells_read_so_far();
        if (placed_) {
            sheet_row_ = number;
            column_ = 0;
            in_row_ = true;
            return;
        }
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
        if (placed_) return;
        if (!header_seen_) {
            if (!row_has_value_) return;
            // Rows before the header hold no cells, so the header's are all the cells so far.
            header_seen_ = true;
            header_row_ = sheet_row_;
            grid_.first_row.emplace(std::make_move_iterator(grid_.cells.begin()),
                                    std::make_move_iterator(grid_.cells.end()));
            grid_.cells.clear();
            return;
        }
        grid_.row_ends.push_back(grid_.cells.size());
        if (row_has_value_) last_valued_row_ = grid_.row_ends.size();
    }

    // The grid so far as placed cells: the header's row, then one row after another from it.
    void place_cells_read_so_far() {
        placed_.emplace();
        if (!header_seen_) return;  // rows before the header hold no cells
        placed_->reserve(grid_.cells.size() + grid_.first_row->size());
        for (size_t c = 0; c < grid_.first_row->size(); ++c)
            placed_->push_back({header_row_ - 1, uint32_t(c), std::move((*grid_.first_row)[c])});
        size_t start = 0;
        for (size_t r = 0; r < grid_.row_ends.size(); ++r) {
            for (size_t i = start; i < grid_.row_ends[r]; ++i)
                placed_->push_back(
                    {header_row_ + uint32_t(r), uint32_t(i - start), std::move(grid_.cells[i])});
            start = grid_.row_ends[r];
        }
        grid_ = SheetGrid();
    }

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

    // The sheet's own statement of its extent ("A1:X100001"), a hint for reserving room only:
    // it is trusted with memory once as many cells as the first reservation holds are read.
    void note_dimension(std::string_view ref) {
        size_t colon = ref.find(':');
        std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
        const CellReference cell = parse_cell_reference(last);
        if (cell.fault != CellReference::Fault::None) return;
        claimed_cells_ = size_t(std::min<uint64_t>(uint64_t(cell.column) * cell.row, kMaxCells));
        grid_.cells.reserve(std::min(claimed_cells_, kFirstReservation));
        prefer_huge_pages(grid_.cells);
        grid_.row_ends.reserve(size_t(cell.row));
    }

    void store(CellValue&& value) {
        if (placed_) {
            if (placed_->size() >= kMaxCells)
                throw DamagedWorkbook(std::string("it holds more cells than can be read (") +
                                      kMaxSheetCellsText + ")");
            placed_->push_back({sheet_row_ - 1, column_ - 1, std::move(value)});
            row_has_value_ = true;
            return;
        }
        size_t index = row_start_ + column_ - 1;
        const CellValue::Kind kind = value.kind();
        if (index == grid_.cells.size() && index < kMaxCells) {
            if (index == grid_.cells.capacity() && claimed_cells_ > index) {
                grid_.cells.reserve(claimed_cells_);
                prefer_huge_pages(grid_.cells);
            }
            grid_.cells.push_back(std::move(value));
        } else {
            if (index >= kMaxCells)
                throw DamagedWorkbook(std::string("it holds more cells than can be read (") +
                                      kMaxSheetCellsText + ")");
            if (index > grid_.cells.size()) {
                // Refused before the gap is filled: a few values far apart would pad out to
                // millions of empty cells.
                if (mostly_padding(index + 1, valued_cells_ + 1)) throw_mostly_padding(sheet_row_, column_);
                grid_.cells.resize(index + 1);
            } else {
                // A column given again in its row: the later cell stands.
                kinds_[column_ - 1].forget(grid_.cells[index].kind());
            }
            grid_.cells[index] = std::move(value);
        }
        if (column_ > grid_.width) {
            grid_.width = column_;
            kinds_.resize(column_);
        }
        kinds_[column_ - 1].take(kind);
        row_has_value_ = true;
        ++valued_cells_;
    }

    // The stored form of a cell's own text, of the column `column` (from 1). A column whose texts
    // are nearly all new (an address on every row) keeps them apart: in the interner's table they
    // would only push out the texts that do repeat. `hash`: the text's, or 0 to work it out.
    const TextInterner::Known& known_text(std::string_view text, uint32_t column, uint32_t hash = 0) {
        constexpr uint32_t kTrial = 512;  // texts of a column looked up before it may be kept apart
        if (column > text_columns_.size()) text_columns_.resize(column);
        TextColumn& seen = text_columns_[column - 1];
        if (seen.apart) {
            require_utf8(text, part_);
            apart_ = TextInterner::Known{SharedText(text), 0, is_no_value_text(text)};
            return apart_;
        }
        const size_t known = interner_.size();
        const TextInterner::Known& found =
            hash ? interner_.intern(text, hash, part_) : interner_.intern(text, part_);
        if (seen.looked_up < kTrial) {
            ++seen.looked_up;
            seen.new_texts += interner_.size() != known;
            seen.apart = seen.looked_up == kTrial && seen.new_texts * 8 > kTrial * 7;
        }
        return found;
    }

    // Placed cells keep their texts: which row is the header is known only at the end.
    bool is_data_row() const { return header_seen_ && !placed_; }

    void store_text(std::string_view raw) {
        std::string_view text = raw;
        if (raw.find("_x") != std::string_view::npos) {
            unescaped_.clear();
            append_unescaped_ooxml_text(raw, unescaped_);
            text = unescaped_;
        }
        if (text.empty()) return;  // no empty texts come from a file
        if (exceeds_cell_text_limit(text)) throw cell_text_too_long();
        const TextInterner::Known& known = known_text(text, column_);
        if (is_data_row() && known.no_value)
            store(CellValue());
        else
            store(CellValue::text(known.text));
    }

    bool is_date_style() const { return style_ < styles_.date_styles.size() && styles_.date_styles[style_]; }

    void store_number(std::string_view text) {
        CellValue value;
        switch (read_number_text(text, is_date_style(), styles_.date1904, value)) {
            case NumberText::Value:
                return store(std::move(value));
            case NumberText::Nothing:
                return;
            case NumberText::Text:
                return store_text(text);
        }
    }

    // False, having stored nothing, for a number in another than the usual form.
    bool store_plain_number(std::string_view s) {
        CellValue value;
        if (!read_plain_number(s, is_date_style(), styles_.date1904, value)) return false;
        store(std::move(value));
        return true;
    }

    void take_pieces() {
        while (pieces_->at_piece_end()) {
            std::unique_ptr<PieceResult> result = pieces_->take_next_work();
            if (!result) return;
            const SheetPiece& piece = static_cast<const SheetPiece&>(*result);
            const bool taken = take_piece(piece);
            if (taken) pieces_->skip(piece.taken);
            piece_reader_->give_back(std::move(result));
            if (!taken) return;
        }
    }

    // The piece's rows, as reading them here would store them; false, having taken nothing, where
    // that reading could differ: it is then left to do.
    bool take_piece(const SheetPiece& piece) {
        if (piece.rows.front().number <= sheet_row_) return false;
        const size_t base = grid_.cells.size();
        if (base + piece.cells.size() > kMaxCells) return false;
        if (piece.has_gap && mostly_padding(base + piece.cells.size(), valued_cells_ + 1)) return false;
        const size_t needed = base + piece.cells.size();
        if (needed > grid_.cells.capacity()) {
            grid_.cells.reserve(claimed_cells_ >= needed ? claimed_cells_
                                                         : std::max(needed, 2 * grid_.cells.capacity()));
            prefer_huge_pages(grid_.cells);
        }
        grid_.cells.insert(grid_.cells.end(), piece.cells.begin(), piece.cells.end());
        for (const auto& [at, index] : piece.texts)
            grid_.cells[base + at] = CellValue::text(styles_.strings.texts[index]);
        if (!piece.own_texts.empty()) {
            // A text read before, here or in another piece, is the one its cells share.
            own_texts_.clear();
            for (const SheetPiece::OwnText& text : piece.own_texts)
                own_texts_.push_back(known_text(text.text, text.column, text.hash).text);
            for (const auto& [at, index] : piece.own_text_cells)
                grid_.cells[base + at] = CellValue::text(own_texts_[index]);
            own_texts_.clear();
        }
        size_t row_end = base;
        for (const SheetPiece::Row& row : piece.rows) {
            for (uint32_t skipped = sheet_row_ + 1; skipped < row.number; ++skipped)
                grid_.row_ends.push_back(row_end);
            row_end = base + row.end;
            grid_.row_ends.push_back(row_end);
            if (row.has_value) last_valued_row_ = grid_.row_ends.size();
            sheet_row_ = row.number;
        }
        grid_.width = std::max<size_t>(grid_.width, piece.width);
        kinds_.resize(grid_.width);
        for (size_t c = 0; c < piece.kinds.size(); ++c) kinds_[c].add(piece.kinds[c]);
        valued_cells_ += piece.stored;
        return true;
    }

    // The column of a well-formed reference with letters, or of none; false sends the cell the
    // general way, which reports what is wrong.
    bool quick_column(std::string_view r, uint32_t& column) const {
        if (r.empty()) {
            column = column_ + 1;
            return column <= kMaxColumn;
        }
        column = usual_reference_column(r);
        if (column != 0) return true;
        const CellReference cell = parse_cell_reference(r);
        if (cell.fault != CellReference::Fault::None || cell.column == 0) return false;
        column = cell.column;
        return true;
    }

    // A plain cell of the kinds most cells are (a number, a shared string or an inline string, a
    // usual reference and style) is taken here; any other goes the general way, with the same
    // outcome.
    void take_plain_cell(const XmlScanner::PlainCell& c) {
        uint32_t column, style = 0;
        const bool number = !c.t.data();
        const bool shared = !number && c.t.size() == 1 && c.t[0] == 's';
        // An inline string's own text, in <is>, and a shared string's or number's in <v>.
        const bool usual = c.inline_text ? c.t == "inlineStr" : number || shared;
        if (!in_row_ || !usual || c.entities || !quick_column(c.r, column) ||
            !(c.s.empty() || small_number(c.s, style))) {
            begin_cell(c.r, c.t, c.s);
            // Read as XML reads it, after the cell's start: a fault in its text comes second.
            std::string_view text = c.value;
            if (c.entities) {
                decoded_.clear();
                if (!decode_xml_text(c.value, decoded_, fault_)) xml_.fail(fault_);
                text = decoded_;
            }
            // An inline string keeps its text in <is>, never in <v>; no other type reads <is>.
            const bool own_text = c.inline_text == (type_ == CellType::InlineString);
            return end_cell(own_text ? text : std::string_view());
        }
        column_ = column;
        style_ = style;
        if (c.inline_text) {
            type_ = CellType::InlineString;
            store_text(c.value);
        } else if (number) {
            type_ = CellType::Number;
            if (!store_plain_number(c.value)) store_number(c.value);
        } else {
            type_ = CellType::SharedString;
            uint32_t index;
            if (small_number(c.value, index))
                store_shared_string(index);
            else
                end_cell(c.value);
        }
    }

    void store_shared_string(uint64_t index) {
        if (index >= styles_.strings.texts.size()) fail("refers to a shared string that does not exist");
        uint8_t flag = styles_.strings.flags[index];
        if (flag & SharedStrings::kEmptyText) return;
        if ((flag & SharedStrings::kNoValueText) && is_data_row()) return store(CellValue());
        store(CellValue::text(styles_.strings.texts[index]));
    }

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
                if (!parse_whole(s, index)) fail("refers to a shared string that does not exist");
                return store_shared_string(index);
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

std::unique_ptr<BackgroundInflater> start_inflating_sheet(XlsxPackage& package, const std::string& part) {
    auto stream = package.open_part(part, kMaxSheetPart);
    if (!stream) return nullptr;
    return std::make_unique<BackgroundInflater>(std::move(stream), cut_before_last_row);
}

SheetGrid read_sheet_grid(BackgroundInflater& inflater, const std::string& part, const SheetStyles& styles) {
    const SheetPieceReader pieces(styles);
    // The work ends before `pieces` and the styles' tables go, however the reading ends.
    struct StopWork {
        BackgroundInflater& inflater;
        ~StopWork() { inflater.stop_work(); }
    } stop_work{inflater};
    inflater.start_work(pieces, kPieceWorkers);
    XmlScanner xml([&inflater](char* b, size_t n) { return inflater.read(b, n); }, part);
    return SheetReader(xml, styles, part, &inflater, &pieces).read();
}

}  // namespace tallyport
