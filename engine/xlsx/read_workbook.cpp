// read_workbook: the first sheet of a workbook (.xlsx, or the old .xls) as a table.
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "engine/os/shown_path.h"
#include "engine/os/utf8_path.h"
#include "engine/table/column_names.h"
#include "engine/table/error.h"
#include "engine/table/read_limits.h"
#include "engine/xls/read_xls.h"
#include "engine/xlsx/background_inflater.h"
#include "engine/xlsx/cell_reference.h"
#include "engine/xlsx/other_formats.h"
#include "engine/xlsx/package.h"
#include "engine/xlsx/read_workbook.h"
#include "engine/xlsx/shared_strings.h"
#include "engine/xlsx/sheet_reader.h"
#include "engine/xlsx/workbook_parts.h"

namespace tallyport {

namespace {

constexpr size_t kMaxTableCells = kMaxSheetCells;

// Text is taken as it stands; a number, date or other kind goes through text_form, and so does an
// empty cell.
std::string header_name(const CellValue& cell) {
    return cell.is_text() ? std::string(cell.as_text()) : text_form(cell);
}

DataTable table_from_grid(SheetGrid&& grid) {
    // A sheet without rows gives a default table, and the division below never has a zero divisor.
    if (grid.row_count() == 0) return DataTable();
    // Dividing the limit keeps rows times width from overflowing. With a limit of 100 and 30 rows,
    // 100 / 30 is 3, so width 3 passes (90 cells) and width 4 is refused (120).
    if (grid.row_count() > 0 && grid.width > kMaxTableCells / grid.row_count())
        throw DamagedWorkbook(std::string("its first sheet is too large to read (more than ") +
                              kMaxSheetCellsText + " cells)");
    // The product cannot overflow after the check above. The count needs the grid whole, so it
    // comes before the kinds and rows are moved out.
    if (mostly_padding(grid.row_count() * grid.width, valued_cells(grid)))
        throw_mostly_padding(grid.row_count(), grid.width);

    // The first row may be shorter than the widest one; the columns beyond it keep an empty string
    // as their name until unique_column_names takes the list.
    std::vector<std::string> header(grid.width);
    const std::span<const CellValue> first = grid.header();
    for (size_t c = 0; c < first.size(); ++c) header[c] = header_name(first[c]);
    DataTable table(unique_column_names(std::move(header)));
    // Taken out before take_rows_after_first, which resets data_kinds along with the rows.
    std::optional<std::vector<StoredKinds>> kinds = std::move(grid.data_kinds);
    table.append_rows(grid.take_rows_after_first());
    if (kinds)
        table.settle_kinds_for_reading(*kinds);
    else
        table.settle_kinds_for_reading();
    return table;
}

DataTable read_xlsx(const std::filesystem::path& path) {
    XlsxPackage package(path);
    refuse_other_zip_formats(package);
    WorkbookLayout layout = read_workbook_layout(package);
    if (layout.first_sheet.empty()) throw DamagedWorkbook("it holds no worksheet");
    // The sheet inflates from a second handle on the file while the styles and shared strings are
    // read; a fault in opening it is reported after theirs, as when the parts are read in turn.
    XlsxPackage sheet_package(path);
    // Declared after sheet_package, so that it is destroyed before it, also when an exception
    // leaves this function.
    std::unique_ptr<BackgroundInflater> sheet;
    std::exception_ptr sheet_fault;
    try {
        sheet = start_inflating_sheet(sheet_package, layout.first_sheet);
    } catch (const DamagedWorkbook&) {
        // Only a DamagedWorkbook waits here; any other exception leaves at once.
        sheet_fault = std::current_exception();
    }
    std::vector<bool> date_styles = read_date_styles(package, layout.styles);
    SharedStrings strings = read_shared_strings(package, layout.shared_strings);
    if (sheet_fault) std::rethrow_exception(sheet_fault);
    if (!sheet) throw DamagedWorkbook("the first sheet's part \"" + layout.first_sheet + "\" is missing");
    SheetGrid grid =
        read_sheet_grid(*sheet, layout.first_sheet, SheetStyles{strings, date_styles, layout.date1904});
    // The inflater is destroyed before the table is built, as the grid now holds the cells.
    sheet.reset();
    return table_from_grid(std::move(grid));
}

}  // namespace

DataTable read_workbook(const std::filesystem::path& path) {
    const std::string file = shown_path(path);
    // This runs before the try, so what it throws reaches the caller without the wording below.
    const FileSignature signature = sniff_file_signature(path);
    try {
        // The content picks the reader, never the file's name.
        if (signature == FileSignature::OleContainer) return table_from_grid(read_xls_grid(path));
        if (signature == FileSignature::Zip) return read_xlsx(path);
        // An empty optional means no grid was read, and control falls to refuse_other_file.
        if (std::optional<SheetGrid> grid = read_bare_xls_grid(path))
            return table_from_grid(std::move(*grid));
        refuse_other_file(path);
    } catch (const OtherFormat& e) {
        throw Error("The file \"" + file + "\" " + e.what());
    } catch (const NotAWorkbook&) {
        throw Error("The file \"" + file + "\" is not an Excel workbook (.xlsx).");
    } catch (const TooLargeWorkbook& e) {
        throw Error("The workbook \"" + file + "\" cannot be read: " + e.what() + ".");
    } catch (const DamagedWorkbook& e) {
        throw Error("The workbook \"" + file + "\" is damaged and cannot be read: " + e.what() + ".");
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would also match bad_alloc.
        throw Error("The workbook \"" + file + "\" is too large to read with the memory available.");
    } catch (const Error&) {
        // Passed on unchanged, so that a finished message is not wrapped a second time.
        throw;
    } catch (const std::exception& e) {
        throw Error("The workbook \"" + file + "\" cannot be read: " + e.what());
    }
}

}  // namespace tallyport
