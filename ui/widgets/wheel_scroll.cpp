#include "ui/widgets/wheel_scroll.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace tallyport {
namespace {

std::vector<WheelScrollGrab*>& active_grabs() {
    static std::vector<WheelScrollGrab*> grabs;
    return grabs;
}

}  // namespace

WheelScrollGrab::WheelScrollGrab(QScrollArea* area) : area_(area) {
    active_grabs().push_back(this);
    qApp->installEventFilter(this);
}

WheelScrollGrab::~WheelScrollGrab() {
    if (qApp) qApp->removeEventFilter(this);
    auto& grabs = active_grabs();
    grabs.erase(std::remove(grabs.begin(), grabs.end(), this), grabs.end());
}

void WheelScrollGrab::scroll_by_units(int units) {
    if (!area_ || units == 0) return;
    QScrollBar* bar = area_->verticalScrollBar();
    const int unit = std::max(1, area_->viewport()->height() / 10);
    bar->setValue(bar->value() + units * unit);
}

bool WheelScrollGrab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || active_grabs().empty() || active_grabs().back() != this)
        return QObject::eventFilter(watched, event);
    // A modal window opened over the scrolling one (the tax editor over Data Management) keeps
    // its own wheel; the grab covers the rest of the program.
    QWidget* modal = QApplication::activeModalWidget();
    if (area_ && modal && modal != area_->window() && !modal->isAncestorOf(area_))
        return QObject::eventFilter(watched, event);
    // A wheel event reaches the window first and then its widgets: act once, at the first.
    scroll_by_units(units_for_delta(static_cast<QWheelEvent*>(event)->angleDelta().y()));
    return true;
}

}  // namespace tallyport
