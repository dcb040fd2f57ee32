#pragma once
// Importing a new Sage export of the customer list or the item list over the user copy, with the
// tests that the chosen file is the right kind of list.
#include <optional>
#include <string>
#include <vector>

#include "data/mapping_files.h"

class QWidget;

namespace tallyport {

enum class ListKind { Customers, Items };

// The "Wrong File Type" text for a header that is not the kind of list asked for; none when the
// header passes.
std::optional<std::string> header_refusal(ListKind kind, const std::vector<std::string>& columns);

// Asks for the file, tests it, keeps a history copy, copies it over the user copy and resolves
// `files` again, telling the user each outcome through the prompts. True when the user copy was
// replaced (the dialog then shows a new state).
bool import_mapping_list(QWidget* parent, ListKind kind, MappingFiles& files);

}  // namespace tallyport
