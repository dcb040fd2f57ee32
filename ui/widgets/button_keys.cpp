/*
 * An event filter on the application turns a plain Return or keypad Enter on a focused, enabled
 * and visible push button into a click, and lets other events through. The installer finds an
 * earlier filter by its object name, so a second one is not added.
 */
#include "ui/widgets/button_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace tallyport {
namespace {

class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // With Ctrl or another modifier the key is a shortcut, not a press.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        button->click();
        // Consuming the key keeps the same press from also triggering a dialog's default button.
        return true;
    }
};

}  // namespace

void install_enter_presses_focused_button(QApplication& app) {
    const QString name = "tallyport-enter-presses-focused-button";
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* rule = new EnterPressesFocusedButton(&app);
    rule->setObjectName(name);
    app.installEventFilter(rule);
}

}  // namespace tallyport
