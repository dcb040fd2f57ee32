#pragma once
// The rows of a large sheet, read on several threads. The inflated sheet is cut into pieces just
// before a <row> tag, and the rows of each piece are read on a thread of their own as far as they
// have the plain form of an export's rows. The sheet reader takes them where its own reading has
// come to the piece's start, between two rows, and reads whatever follows them itself: the
// outcome is what its own reading of those rows would be.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/data_table.h"
#include "engine/xlsx/background_inflater.h"
#include "engine/xlsx/sheet_reader.h"
#include "engine/xlsx/text_interner.h"

namespace tallyport {

struct SheetPiece : PieceResult {
    struct Row {
        uint32_t number;  // the sheet's row number
        uint32_t end;     // the end of its cells in `cells`
        bool has_value;
    };
    // The rows' cells as the reader stores them, each row up to its last stored cell; the cells
    // that hold a shared string are empty here, and listed in `texts` with its index.
    std::vector<CellValue> cells;
    std::vector<std::pair<uint32_t, uint32_t>> texts;
    // The texts of the cells that hold their own (inline strings), each once, with its hash: the
    // piece's bytes as written where that is the text, or else a text of `made_texts`. Those
    // cells are empty in `cells` too, and listed in `own_text_cells` with the index of their
    // text. The texts hold as long as the piece and its bytes; the reader checks them as it
    // stores them.
    struct OwnText {
        std::string_view text;
        uint32_t hash;
        uint32_t column;  // of the first cell that holds it, from 1
    };
    std::vector<OwnText> own_texts;
    std::vector<std::pair<uint32_t, uint32_t>> own_text_cells;
    std::deque<std::string> made_texts;  // decoded or unescaped: their characters never move
    std::vector<Row> rows;               // row numbers ascending
    size_t stored = 0;                   // cells stored, as the reader counts them
    uint32_t width = 0;                  // the largest column of a stored cell
    bool has_gap = false;                // a row skips columns before a stored cell
    std::vector<StoredKinds> kinds;      // of the stored cells, texts included, by column
    size_t taken = 0;                    // the bytes of the piece its rows take, from its start
};

// Cuts before the last "<row" tag of the bytes (0 when there is none after their start).
size_t cut_before_last_row(std::string_view bytes);

class SheetPieceReader : public PieceWork {
public:
    // The styles' tables must outlive the work: the caller stops it before they go.
    explicit SheetPieceReader(const SheetStyles& styles) : styles_(styles) {}
    // The plain rows at the piece's start; null when there are none.
    std::unique_ptr<PieceResult> work(std::string_view piece) const override;
    // A piece taken, for the next piece's work to fill again: its room is in the cache already.
    void give_back(std::unique_ptr<PieceResult> piece) const;

private:
    SheetStyles styles_;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<SheetPiece>> spare_;
};

}  // namespace tallyport
