#pragma once
// --show: a table printed exactly as the program reads it.
#include <iosfwd>

#include "cli_options.h"
#include "engine/table/data_table.h"

namespace tallyport::cli {

// The file read as the program reads it: a .csv through the CSV reader (strict unless lenient),
// anything else through the workbook reader. An Error when it cannot be read.
DataTable read_table_to_show(const ShowOptions& options);

// One CSV line per row, the header first, each cell by its text form.
void write_table_as_csv(const DataTable& table, std::ostream& out);
// {"columns": [...], "kinds": [...], "rows": [[null | {"kind": K, "text": T}, ...], ...]},
// indented by two blanks, written as it goes.
void write_table_as_json(const DataTable& table, std::ostream& out);

}  // namespace tallyport::cli
