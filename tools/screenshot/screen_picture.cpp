/*
 * Paints the program's visible windows onto a drawn desktop as one image, and separately measures
 * whether a window and its widgets lie where they fit. Both halves take a window's footprint from
 * covered(), which adds the title bar by calculation, so the picture and the check agree on where
 * a window is. Whether the main window counts as maximised comes from picture_screen(), shared
 * state that has to be set before either half runs. The check walks the widget tree recursively
 * and appends one sentence per finding to a single list.
 */
#include "tools/screenshot/screen_picture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "tools/screenshot/window_states.h"
#include "ui/ledgerbeam_app.h"

namespace tallyport::shots {
namespace {

// Holds for a LedgerbeamApp alone: dialogs keep the ordinary title bar even in a maximised
// picture.
bool maximised(const QWidget* window) {
    return picture_screen().maximised && qobject_cast<const LedgerbeamApp*>(window);
}

int title_bar_height(const QWidget* window) {
    return maximised(window) ? MAXIMISED_TITLE_BAR_HEIGHT : TITLE_BAR_HEIGHT;
}

// Where a window's frame begins on the screen and what it covers with a Windows title bar.
QRect covered(const QWidget* window) {
    // A maximised window's content meets its title bar; the offscreen frame is not drawn.
    const QPoint at = maximised(window) ? window->geometry().topLeft() - QPoint(0, title_bar_height(window))
                                        : window->frameGeometry().topLeft();
    // The height is the content plus the bar: content of 800x600 covers 800x631, or 800x623 when
    // maximised.
    return {at, QSize(window->width(), window->height() + title_bar_height(window))};
}

QString name_of(const QWidget* widget) {
    QString name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) name += " '" + widget->objectName() + "'";
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += " \"" + label->text().left(30) + "\"";
    return name;
}

// Descends into nested layouts because a widget in an inner row or column is still a direct child
// of the outer widget; looking at the top layout alone would miss it.
bool in_layout(const QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return true;
        if (item->layout() && in_layout(item->layout(), widget)) return true;
    }
    return false;
}

// Children of `parent` that a layout places side by side: shown, not windows of their own, not
// the parts of a scroll area or the stacked pages of a tab.
QList<QWidget*> laid_out_children(QWidget* parent) {
    QList<QWidget*> out;
    if (!parent->layout()) return out;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && in_layout(parent->layout(), child)) out << child;
    return out;
}

void check_widget(QWidget* widget, QStringList& problems) {
    const QList<QWidget*> children = laid_out_children(widget);
    for (int i = 0; i < children.size(); ++i) {
        const QRect a = children[i]->geometry();
        // Inside a scroll area the content may be larger than the view: it scrolls, it is not cut.
        const bool scrolls = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) != nullptr;
        // Both rectangles are in the parent's coordinates. One pixel of excess on each side is
        // tolerated: a child starting at x = -1 passes, one at x = -2 is reported.
        if (!scrolls && !widget->rect().adjusted(-1, -1, 1, 1).contains(a))
            problems << name_of(children[i]) + " is cut by " + name_of(widget);
        // Starting at i + 1 compares each pair once and no widget with itself.
        for (int j = i + 1; j < children.size(); ++j) {
            // An overlap must exceed one pixel both ways to count: a shared edge of 1x200 passes,
            // 2x2 is reported.
            const QRect overlap = a.intersected(children[j]->geometry());
            if (overlap.width() > 1 && overlap.height() > 1)
                problems << name_of(children[i]) + " and " + name_of(children[j]) + " overlap";
        }
    }
    // Goes down through visible children whether or not a layout places them, so the contents of
    // scroll areas and tab pages are checked too.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow()) check_widget(child, problems);
}

}  // namespace

QRect work_area(const QScreen* screen) {
    if (!picture_screen().maximised) return screen->availableGeometry();
    // A 1366x768 screen leaves 1366x728.
    return screen->geometry().adjusted(0, 0, 0, -TASK_BAR_HEIGHT);
}

QRect maximised_geometry(QRect screen) {
    // On a 1366x768 screen the content starts at y = 23 and is 705 high. With the bar that
    // covered() adds back it fills 1366x728, exactly work_area(), so a change to one of them must
    // be matched in the others.
    return screen.adjusted(0, MAXIMISED_TITLE_BAR_HEIGHT, 0, -TASK_BAR_HEIGHT);
}

QImage screen_picture(QWidget* scene) {
    QScreen* screen = scene->screen() ? scene->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    // The image is sized in device pixels, while the painting below uses logical ones: an area of
    // 1000x600 at ratio 1.5 gives 1500x900. The ratio must be set before the painter starts on the
    // image.
    QImage picture((area.size() * ratio), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor("#2d5f8b"));  // the desktop

    // The list's order is the painting order, so later windows cover earlier ones.
    QList<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != scene && qobject_cast<LedgerbeamApp*>(top)) windows << top;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != scene && !windows.contains(top)) windows << top;
    windows << scene;

    QPainter painter(&picture);
    // Window positions are global; this makes the screen's top left corner the image's origin,
    // also for a screen that does not start at 0,0.
    painter.translate(-area.topLeft());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: at 768 high it is 767
    // and the bar starts at 728.
    if (picture_screen().maximised)
        painter.fillRect(
            QRect(area.left(), area.bottom() + 1 - TASK_BAR_HEIGHT, area.width(), TASK_BAR_HEIGHT),
            QColor("#1f2430"));
    for (QWidget* window : windows) {
        const QRect place = covered(window);
        const QRect title_bar(place.topLeft(), QSize(place.width(), title_bar_height(window)));
        painter.fillRect(title_bar, QColor("#ffffff"));
        painter.setPen(QColor("#1f1f1f"));
        painter.drawText(title_bar.adjusted(10, 0, -140, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         window->windowTitle());
        painter.drawText(title_bar.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, "—    ☐    ✕");
        // grab() renders the content without a frame, so it goes below the painted bar.
        painter.drawPixmap(place.topLeft() + QPoint(0, title_bar_height(window)), window->grab());
        painter.setPen(QColor("#7a7a7a"));
        // A one-pixel outline reaches one pixel past the rectangle's size, so it is drawn one
        // smaller to stay within the window's place.
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
    return picture;
}

QStringList placement_problems(QWidget* window) {
    QStringList problems;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = work_area(screen);
    if (!available.contains(covered(window)))
        problems << QString("the window (%1,%2 %3x%4 with its title bar) is not inside the screen (%5x%6)")
                        .arg(covered(window).x())
                        .arg(covered(window).y())
                        .arg(covered(window).width())
                        .arg(covered(window).height())
                        .arg(available.width())
                        .arg(available.height());
    check_widget(window, problems);
    return problems;
}

}  // namespace tallyport::shots
