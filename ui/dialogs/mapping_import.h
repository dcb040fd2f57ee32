#pragma once
// The dialog side of importing a customer or item list: the file dialog, then the outcome of
// the data layer's import told through the prompts.
#include "data/mapping/list_import.h"
#include "data/mapping_files.h"

class QWidget;

namespace tallyport {

// Asks for the file, imports it and resolves `files` again, telling the user each outcome
// through the prompts. True when the user copy was replaced (the dialog then shows a new state).
bool import_mapping_list(QWidget* parent, ListKind kind, MappingFiles& files);

}  // namespace tallyport
