#pragma once
// The two dialogs that end a conversion: success with the figures of the run, or failure with
// the error detail. Both are modal to the main window and return at once.
#include <QString>

#include "engine/run/transform_run.h"

class QWidget;

namespace tallyport {

void show_success_dialog(QWidget* main_window, const RunReport& report);
void show_error_dialog(QWidget* main_window, const QString& error_detail);

}  // namespace tallyport
