/*
 * Makes header names distinct in one pass from left to right, changing only blanks and repeats.
 */
#include "engine/table/column_names.h"

#include <unordered_map>
#include <unordered_set>

namespace tallyport {

std::vector<std::string> unique_column_names(std::vector<std::string> header) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i].empty()) header[i] = "Unnamed: " + std::to_string(i);

    const std::unordered_set<std::string> written(header.begin(), header.end());
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, size_t> next_number;
    for (auto& name : header) {
        if (taken.insert(name).second) continue;
        // The counter is kept per name, so a further repeat goes on from the last number: A, A.1,
        // A, A becomes A, A.1, A.2, A.3.
        size_t& number = next_number.try_emplace(name, 1).first->second;
        std::string renamed;
        do {
            renamed = name + "." + std::to_string(number++);
        } while (written.contains(renamed) || taken.contains(renamed));
        taken.insert(renamed);
        name = std::move(renamed);
    }
    return header;
}

}  // namespace tallyport
