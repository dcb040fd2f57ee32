#pragma once
// Column names from a header row, made unique the same way for workbooks and CSV files.
#include <string>
#include <vector>

namespace tallyport {

// An empty header cell becomes "Unnamed: {position}" (from 0); when a name repeats, the first
// column keeps it and each later one gets the name followed by ".1", ".2" ..., skipping names
// that the header already holds.
std::vector<std::string> unique_column_names(std::vector<std::string> header);

}  // namespace tallyport
