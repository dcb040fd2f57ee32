#pragma once
// The one QApplication of a widget test program, on whatever platform QT_QPA_PLATFORM names
// (offscreen under CTest), with the program's look applied.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "support/environment.h"
#include "ui/platform/platform.h"
#include "ui/widgets/look.h"

namespace tallyport::fixture {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "tallyport-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!get_env("QT_QPA_PLATFORM")) set_env("QT_QPA_PLATFORM", "offscreen");
        // No test starts Explorer or a browser, whatever it clicks.
        forbid_shell_launches_for_testing();
        auto* created = new QApplication(argc, argv);
        apply_look(*created);
        return created;
    }();
    return *app;
}

// Runs the deletions that closed dialogs asked for.
inline void flush_deletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The visible windows of type T, newest last.
template <class T>
QList<T*> visible_windows() {
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) found.push_back(window);
    return found;
}

// Closes every window a test left open.
inline void close_all_windows() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) widget->close();
    flush_deletions();
}

}  // namespace tallyport::fixture
