/*
 * Copies the fixed column names into strings, in file order.
 */
#include "engine/journal/sage_columns.h"

namespace tallyport {

std::vector<std::string> sage_column_names() { return {SAGE_COLUMNS.begin(), SAGE_COLUMNS.end()}; }

}  // namespace tallyport
