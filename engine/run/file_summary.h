#pragma once
// The short summary of a billing export that the drop zone shows once an export is chosen.
#include <filesystem>
#include <string>

namespace tallyport {

// Invoice, ticket and customer counts, the dispatch date range and the total amount, one per
// line. Empty for an empty path or one that names nothing; "Could not read file: {e}" when the
// export cannot be read or summed. Never throws.
std::string get_file_summary(const std::filesystem::path& cmd_file);

}  // namespace tallyport
