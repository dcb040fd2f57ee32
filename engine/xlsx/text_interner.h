#pragma once
// Texts stored in a sheet's cells themselves, each stored once however many cells hold it.
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/table/cell_value.h"
#include "engine/table/no_value_text.h"
#include "engine/xlsx/shared_strings.h"

namespace tallyport {

// Inline strings and formula results repeat as much as shared strings do in an export.
class TextInterner {
public:
    struct Known {
        SharedText text;
        bool no_value;
    };
    // The stored form of a text; a new text is checked once for UTF-8 here.
    const Known& intern(std::string_view s, const std::string& part) {
        auto it = known_.find(s);
        if (it != known_.end()) return it->second;
        require_utf8(s, part);
        if (known_.size() >= kMaxKnown) {
            spare_ = Known{SharedText(s), is_no_value_text(s)};
            return spare_;
        }
        SharedText shared(s);
        std::string_view key = shared.view();
        return known_.emplace(key, Known{shared, is_no_value_text(s)}).first->second;
    }

private:
    static constexpr size_t kMaxKnown = 1u << 20;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string_view, Known, Hash, std::equal_to<>> known_;  // keys view the values
    Known spare_;
};

}  // namespace tallyport
