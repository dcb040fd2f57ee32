#pragma once
// The Validation Check dialog: lists what the mapping files lack and lets the user go back and
// fix it (recommended) or, after a second confirmation, convert anyway with the report remembered.
#include <QDialog>

#include "engine/validation/validation.h"

namespace tallyport {

class LedgerbeamApp;

class ValidationDialog : public QDialog {
    Q_OBJECT
public:
    ValidationDialog(LedgerbeamApp& app, ValidationReport report);

    void go_back();
    void proceed_anyway();  // opens the confirmation window
    void confirm_proceed();

private:
    QWidget* build_tabs();
    QWidget* build_choices();

    LedgerbeamApp& app_;
    ValidationReport report_;
};

// Opens the dialog modal to the main window and sets the progress line to wait for the choice.
void show_validation_issues(LedgerbeamApp& app, const ValidationReport& report);

// "The billing data contains … that weren't found in the mapping files."
QString validation_summary_sentence(const ValidationReport& report);
// The Results text written by "Go Back & Fix First (Recommended)".
QString validation_stopped_text(const ValidationReport& report);

}  // namespace tallyport
