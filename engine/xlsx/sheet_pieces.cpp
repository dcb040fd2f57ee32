#include "engine/xlsx/sheet_pieces.h"

#include <cstring>

#include "engine/table/read_limits.h"
#include "engine/xlsx/cell_reference.h"
#include "engine/xlsx/plain_cell.h"

namespace tallyport {

namespace {

// A piece's rows pad out to no more cells than this; more goes the reader's own way, which
// knows the limits of the whole sheet.
constexpr size_t kMaxPieceCells = size_t(1) << 20;
constexpr size_t kMaxRowAttributes = 16;

// The fifth byte must end the name, so that "<rowBreaks" does not pass for a row.
bool starts_row(const char* p, const char* end) {
    return end - p >= 5 && std::memcmp(p, "<row", 4) == 0 && (p[4] == ' ' || p[4] == '>' || p[4] == '/');
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '-' || c == '.';
}

// A row's start tag at `p` with ' name="value"' attributes; false when it has another form, or no
// row number of its own.
bool row_start(const char*& p, const char* end, uint32_t& number, bool& empty) {
    const char* q = p + 4;
    std::string_view r;
    bool r_seen = false;
    for (size_t count = 0;; ++count) {
        if (q >= end) return false;
        if (*q == '>') {
            ++q;
            empty = false;
            break;
        }
        if (*q == '/') {
            if (q + 1 >= end || q[1] != '>') return false;
            q += 2;
            empty = true;
            break;
        }
        if (*q != ' ' || count == kMaxRowAttributes) return false;
        const char* name = ++q;
        while (q < end && is_name_char(*q)) ++q;
        if (q == name || end - q < 2 || q[0] != '=' || q[1] != '"') return false;
        std::string_view attribute(name, size_t(q - name));
        // A namespace declaration could change the meaning of the names inside the row, so such a
        // row is declined.
        if (attribute.substr(0, 5) == "xmlns") return false;
        q += 2;
        const char* close = static_cast<const char*>(std::memchr(q, '"', size_t(end - q)));
        if (!close) return false;
        const size_t colon = attribute.rfind(':');
        // Attributes are compared without their prefix, so "x:r" counts as "r"; the first one
        // found gives the number.
        if (colon != std::string_view::npos) attribute.remove_prefix(colon + 1);
        if (attribute == "r" && !r_seen) {
            r = std::string_view(q, size_t(close - q));
            r_seen = true;
        }
        q = close + 1;
    }
    // An absent r leaves an empty view, which small_number refuses. `p` moves only after this
    // check, so a declined tag leaves it in place.
    if (!small_number(r, number) || number == 0 || number > kMaxSheetRow) return false;
    p = q;
    return true;
}

// The piece's own texts, each kept once: a piece's rows repeat most of their texts.
class PieceTexts {
public:
    // The index of the text among the piece's own; a new text not of the piece's bytes (`made`)
    // is kept in the piece.
    uint32_t find_or_add(std::string_view text, bool made, uint32_t column, SheetPiece& piece) {
        std::vector<SheetPiece::OwnText>& texts = piece.own_texts;
        const uint32_t hash = cell_text_hash(text);
        size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (; slots_[at] != 0; at = (at + 1) & mask) {
            const SheetPiece::OwnText& known = texts[slots_[at] - 1];
            if (known.hash == hash && known.text == text) return slots_[at] - 1;
        }
        const auto index = uint32_t(texts.size());
        if (made) text = piece.made_texts.emplace_back(text);
        texts.push_back({text, hash, column});
        slots_[at] = index + 1;
        if (texts.size() * 2 > slots_.size()) {
            std::vector<uint32_t> old(slots_.size() * 2, 0);
            old.swap(slots_);
            mask = slots_.size() - 1;
            for (const uint32_t slot : old) {
                if (slot == 0) continue;
                size_t to = texts[slot - 1].hash & mask;
                while (slots_[to] != 0) to = (to + 1) & mask;
                slots_[to] = slot;
            }
        }
        return index;
    }

private:
    std::vector<uint32_t> slots_ = std::vector<uint32_t>(512, 0);  // an index in `texts` + 1, or 0
};

class PieceRows {
public:
    PieceRows(const SheetStyles& styles, SheetPiece& piece) : styles_(styles), piece_(piece) {}

    // The cells of one row up to its end tag; false, having stored what it read, when a cell is
    // not of the plain kinds.
    bool read_cells(const char*& p, const char* end) {
        for (;;) {
            if (end - p >= 6 && std::memcmp(p, "</row>", 6) == 0) {
                p += 6;
                return true;
            }
            PlainCell cell;
            if (scan_plain_cell(p, end, cell) != PlainScan::Read || !take(cell)) return false;
        }
    }

    void begin_row() {
        row_start_ = piece_.cells.size();
        column_ = 0;
        has_value_ = false;
    }
    void end_row(uint32_t number) {
        piece_.rows.push_back({number, uint32_t(piece_.cells.size()), has_value_});
    }
    // Takes back the counts of the row's cells stored from `texts` and `own_text_cells` on, for
    // a row given up: the reader reads it.
    void forget_row(size_t texts, size_t own_text_cells) {
        std::vector<StoredKinds>& kinds = piece_.kinds;
        for (size_t i = row_start_; i < piece_.cells.size(); ++i)
            kinds[i - row_start_].forget(piece_.cells[i].kind());
        for (size_t t = texts; t < piece_.texts.size(); ++t)
            kinds[piece_.texts[t].first - row_start_].forget(CellValue::Kind::Text);
        for (size_t t = own_text_cells; t < piece_.own_text_cells.size(); ++t)
            kinds[piece_.own_text_cells[t].first - row_start_].forget(CellValue::Kind::Text);
    }

private:
    const SheetStyles& styles_;
    SheetPiece& piece_;
    size_t row_start_ = 0;
    uint32_t column_ = 0;
    bool has_value_ = false;

    PieceTexts own_;
    std::string decoded_, unescaped_, fault_;

    // As the reader takes a plain cell of the usual kinds.
    bool take(const PlainCell& c) {
        const bool number = !c.t.data();
        if (c.inline_text ? c.t != "inlineStr" : !number && !(c.t.size() == 1 && c.t[0] == 's')) return false;
        uint32_t column;
        if (c.r.empty()) {
            column = column_ + 1;
            if (column > kMaxSheetColumn) return false;
        } else {
            column = usual_reference_column(c.r);
            if (column == 0) {
                const CellReference ref = parse_cell_reference(c.r);
                if (ref.fault != CellReference::Fault::None || ref.column == 0) return false;
                column = ref.column;
            }
        }
        uint32_t style = 0;
        if (!c.s.empty() && !small_number(c.s, style)) return false;
        column_ = column;
        if (c.inline_text) {
            if (!c.entities) return take_own_text(c.value, false);
            // A reference XML refuses: the reader reports it.
            decoded_.clear();
            return decode_xml_text(c.value, decoded_, fault_) && take_own_text(decoded_, true);
        }
        if (number) {
            const bool is_date = style < styles_.date_styles.size() && styles_.date_styles[style];
            CellValue value;
            if (read_plain_number(c.value, is_date, styles_.date1904, value)) return store(std::move(value));
            switch (read_number_text(c.value, is_date, styles_.date1904, value)) {
                case NumberText::Value:
                    return store(std::move(value));
                case NumberText::Nothing:
                    return true;
                case NumberText::Text:
                    return false;
            }
            return false;
        }
        uint32_t index;
        if (!small_number(c.value, index) || index >= styles_.strings.texts.size()) return false;
        const uint8_t flag = styles_.strings.flags[index];
        if (flag & SharedStrings::kEmptyText) return true;
        // Rows after the header: a text that stands for no value is an empty cell.
        if (flag & SharedStrings::kNoValueText) return store(CellValue());
        if (!store(CellValue(), CellValue::Kind::Text)) return false;
        piece_.texts.emplace_back(uint32_t(row_start_ + column_ - 1), index);
        return true;
    }

    // `made`: the text is not the piece's bytes, and is kept in the piece if it is stored.
    bool take_own_text(std::string_view raw, bool made) {
        std::string_view text = raw;
        if (raw.find("_x") != std::string_view::npos) {
            unescaped_.clear();
            append_unescaped_ooxml_text(raw, unescaped_);
            text = unescaped_;
            made = true;
        }
        if (text.empty()) return true;
        if (exceeds_cell_text_limit(text)) return false;  // the reader reports it
        if (is_no_value_text(text)) return store(CellValue());
        if (!store(CellValue(), CellValue::Kind::Text)) return false;
        piece_.own_text_cells.emplace_back(uint32_t(row_start_ + column_ - 1),
                                           own_.find_or_add(text, made, column_, piece_));
        return true;
    }

    bool store(CellValue&& value) {
        const CellValue::Kind kind = value.kind();
        return store(std::move(value), kind);
    }
    // `kind`: what the cell holds in the end (a text's cell is empty until the reader takes it).
    bool store(CellValue&& value, CellValue::Kind kind) {
        const size_t index = row_start_ + column_ - 1;
        std::vector<CellValue>& cells = piece_.cells;
        if (index < cells.size()) return false;  // a column again, or back: left to the reader
        if (index >= kMaxPieceCells) return false;
        if (index > cells.size()) {
            piece_.has_gap = true;
            cells.resize(index);
        }
        cells.push_back(std::move(value));
        if (column_ > piece_.kinds.size()) piece_.kinds.resize(column_);
        piece_.kinds[column_ - 1].take(kind);
        if (column_ > piece_.width) piece_.width = column_;
        has_value_ = true;
        ++piece_.stored;
        return true;
    }
};

}  // namespace

// Searches backwards and never tests the first byte, so 0 means that there is no row start to cut
// at after the beginning.
size_t cut_before_last_row(std::string_view bytes) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = end; p-- > begin + 1;)
        if (*p == '<' && starts_row(p, end)) return size_t(p - begin);
    return 0;
}

void SheetPieceReader::give_back(std::unique_ptr<PieceResult> result) const {
    constexpr size_t kMaxSpare = 8;
    if (!result) return;
    std::unique_ptr<SheetPiece> piece(static_cast<SheetPiece*>(result.release()));
    piece->cells.clear();
    piece->texts.clear();
    piece->own_texts.clear();
    piece->own_text_cells.clear();
    piece->made_texts.clear();
    piece->rows.clear();
    piece->stored = 0;
    piece->width = 0;
    piece->has_gap = false;
    piece->kinds.clear();
    piece->taken = 0;
    const std::lock_guard lock(mutex_);
    if (spare_.size() < kMaxSpare) spare_.push_back(std::move(piece));
}

std::unique_ptr<PieceResult> SheetPieceReader::work(std::string_view bytes) const {
    std::unique_ptr<SheetPiece> piece;
    {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!piece) piece = std::make_unique<SheetPiece>();
    piece->cells.reserve(bytes.size() / 24);  // an export's cells take some 30 bytes each
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    PieceRows rows(styles_, *piece);
    uint32_t last_number = 0;
    while (starts_row(p, end)) {
        const char* q = p;
        uint32_t number;
        bool empty;
        if (!row_start(q, end, number, empty) || number <= last_number) break;
        // A row is taken whole or not at all.
        const size_t cells = piece->cells.size(), texts = piece->texts.size(),
                     own_text_cells = piece->own_text_cells.size(), stored = piece->stored;
        const uint32_t width = piece->width;
        const bool has_gap = piece->has_gap;
        rows.begin_row();
        if (!empty && !rows.read_cells(q, end)) {
            rows.forget_row(texts, own_text_cells);
            piece->cells.resize(cells);
            piece->texts.resize(texts);
            piece->own_text_cells.resize(own_text_cells);
            piece->stored = stored;
            piece->width = width;
            piece->has_gap = has_gap;
            break;
        }
        rows.end_row(number);
        last_number = number;
        p = q;
    }
    if (piece->rows.empty()) {
        give_back(std::move(piece));
        return nullptr;
    }
    piece->taken = size_t(p - bytes.data());
    return piece;
}

}  // namespace tallyport
