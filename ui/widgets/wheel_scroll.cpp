/*
 * Filters the whole application's events so that one window, with those opened over it, gets the
 * input while the wheel scrolls its area. Each grab adds itself to a shared list and installs
 * itself on qApp; in_charge lets just the last in the list act. eventFilter handles the wheel
 * first, then window activation, then other input; returning true stops an event and false lets it
 * go on.
 */
#include "ui/widgets/wheel_scroll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace tallyport {
namespace {

std::vector<WheelScrollGrab*>& active_grabs() {
    static std::vector<WheelScrollGrab*> grabs;
    return grabs;
}

// Whether `window` was opened over `base`, directly or through other windows.
bool opened_over(const QWidget* window, const QWidget* base) {
    // The walk starts at the parent, so a window does not count as opened over itself; callers
    // compare for equality separately.
    for (const QWidget* p = window ? window->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->window() == base) return true;
    return false;
}

// The top-level widget an event is for: a widget's window, or the widget of a native window.
const QWidget* window_of(QObject* watched) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window();
    if (auto* native = qobject_cast<QWindow*>(watched))
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == native) return top;
    return nullptr;
}

bool is_input(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::ToolTip:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
            return true;
        // A close() call made by the program is not spontaneous and goes through.
        case QEvent::Close:
            return event->spontaneous();  // the close box of a window below
        default:
            return false;
    }
}

}  // namespace

WheelScrollGrab::WheelScrollGrab(QScrollArea* area) : area_(area), window_(area ? area->window() : nullptr) {
    if (window_) window_->setWindowModality(Qt::NonModal);
    active_grabs().push_back(this);
    qApp->installEventFilter(this);
}

WheelScrollGrab::~WheelScrollGrab() {
    // qApp is null if the application object has already gone.
    if (qApp) qApp->removeEventFilter(this);
    auto& grabs = active_grabs();
    // Removed by value, since grabs need not end in the reverse of the order they began.
    grabs.erase(std::remove(grabs.begin(), grabs.end(), this), grabs.end());
}

void WheelScrollGrab::scroll_by_units(int units) {
    if (!area_ || units == 0) return;
    QScrollBar* bar = area_->verticalScrollBar();
    // At least 1 px, so a tiny viewport still scrolls. With a height of 437 a unit is 43 px, and a
    // delta of -360 gives 3 units, 129 px down; the bar itself stops at its ends.
    const int unit = std::max(1, area_->viewport()->height() / 10);
    bar->setValue(bar->value() + units * unit);
}

bool WheelScrollGrab::in_charge() const {
    // Both pointers turn null when their widgets are destroyed, which ends the grab's effect even
    // before its destructor runs.
    if (!area_ || !window_ || active_grabs().empty() || active_grabs().back() != this) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    // A modal window beneath the grab's own does not matter, but a message box opened over it
    // makes this false, and its events pass unfiltered.
    return !modal || modal == window_ || opened_over(window_, modal);
}

bool WheelScrollGrab::takes_input(const QWidget* window) const {
    return window && (window == window_ || opened_over(window, window_));
}

bool WheelScrollGrab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        if (!in_charge()) return false;
        // A wheel event reaches the native window first and then its widgets: act once, at the first.
        scroll_by_units(units_for_delta(static_cast<QWheelEvent*>(event)->angleDelta().y()));
        return true;
    }
    if (event->type() == QEvent::WindowActivate && in_charge() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !takes_input(static_cast<QWidget*>(watched))) {
        // A click on a window below brings the grab's window back to the front.
        QPointer<QWidget> window = window_;
        // Deferred until the current activation has been dealt with. The pointer is checked again
        // because the window may be hidden or destroyed by then.
        QTimer::singleShot(0, window, [window] {
            if (window && window->isVisible()) {
                window->raise();
                window->activateWindow();
            }
        });
        return false;
    }
    if (!is_input(event) || !in_charge()) return false;
    const QWidget* target = window_of(watched);
    if (!target || takes_input(target)) return false;
    // Stopping the event is not enough: it starts out accepted, which would let the window close.
    if (event->type() == QEvent::Close) static_cast<QCloseEvent*>(event)->ignore();
    // Ignoring tells the drag's source that this window refuses the drop.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) event->ignore();
    return true;
}

}  // namespace tallyport
