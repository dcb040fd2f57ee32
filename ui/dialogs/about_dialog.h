#pragma once
// The About dialog behind "ℹ️ About".
class QWidget;

namespace tallyport {

// Opens the dialog, modal to `opener`, and returns at once.
void show_about(QWidget* opener);

}  // namespace tallyport
