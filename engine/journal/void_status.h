#pragma once
// Which rows of a billing export are voided.
#include "engine/table/cell_value.h"

namespace tallyport {

// A "Status" cell that is exactly "void" once lower-cased, without trimming.
bool is_void_status(const CellValue& status);

}  // namespace tallyport
