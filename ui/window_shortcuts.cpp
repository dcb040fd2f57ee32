#include "ui/window_shortcuts.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <initializer_list>

#include "ui/ledgerbeam_app.h"

namespace tallyport {
namespace {

// The keys press the button, as a click would: nothing happens while it is disabled (a run).
void bind(LedgerbeamApp& app, QPushButton* button, const QString& tooltip, const QString& keys_named,
          std::initializer_list<QKeySequence> keys) {
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &app);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->click();
        });
    }
    button->setToolTip(tooltip + " (" + keys_named + ")");
}

}  // namespace

void add_window_shortcuts(LedgerbeamApp& app) {
    bind(app, app.browse_btn(), "Choose the CMD export file", "Ctrl+O", {QKeySequence(Qt::CTRL | Qt::Key_O)});
    // Enter is Return on the main keys and Enter on the number pad; both are "Enter" to the user.
    bind(app, app.transform_btn(), "Check the export and write the Sage journal", "Ctrl+Enter or F5",
         {QKeySequence(Qt::CTRL | Qt::Key_Return),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)),
          QKeySequence(Qt::Key_F5)});
    bind(app, app.data_btn(), "Customer list, item list, tax mapping and their history", "Ctrl+D",
         {QKeySequence(Qt::CTRL | Qt::Key_D)});
    bind(app, app.tutorials_btn(), "Open the tutorials in the web browser", "F1", {QKeySequence(Qt::Key_F1)});
}

}  // namespace tallyport
