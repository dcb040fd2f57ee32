#pragma once
// Importing a new Sage export of the customer list or the item list over the user copy, with the
// tests that the chosen file is the right kind of list.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyport {

enum class ListKind { Customers, Items };

// The "Wrong File Type" text for a header that is not the kind of list asked for; none when the
// header passes.
std::optional<std::string> header_refusal(ListKind kind, const std::vector<std::string>& columns);

struct ListImport {
    enum class Outcome {
        Imported,
        WrongFileType,  // `detail` is the refusal text
        Unreadable,     // the chosen file could not be read; `detail` says why
        CopyFailed,     // the user copy could not be written; `detail` says why
        NotSaved,       // the copy seemed to succeed, yet no user copy is there
    };
    Outcome outcome = Outcome::Imported;
    std::string detail;
    std::filesystem::path dest;  // the user copy
    std::uintmax_t source_size = 0;
    std::optional<std::uintmax_t> dest_size;  // none when it cannot be read
    bool history_written = false;

    bool sizes_match() const { return dest_size && *dest_size == source_size; }
};

// Tests `source`, keeps a history copy of it and copies it over the user copy.
ListImport import_list(ListKind kind, const std::filesystem::path& source);

}  // namespace tallyport
