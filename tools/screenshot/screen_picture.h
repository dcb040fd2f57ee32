#pragma once
// A picture of the whole screen with the program's windows where they open, as on a laptop at
// its display scaling, and a check that each window lies inside the screen and that nothing in
// it is drawn over anything else or cut off.
#include <QImage>
#include <QRect>
#include <QStringList>

class QScreen;
class QWidget;

namespace tallyport::shots {

// The height of a Windows 10 title bar at 100 %, which the offscreen platform does not draw.
constexpr int TITLE_BAR_HEIGHT = 31;
// A maximised window's title bar: its frame lies beyond the screen's edges.
constexpr int MAXIMISED_TITLE_BAR_HEIGHT = 23;
// The Windows 10 task bar at the foot of the screen, at 100 %.
constexpr int TASK_BAR_HEIGHT = 40;

// What windows may cover: the screen less the task bar when the pictures have one (a
// maximised main window), else the screen's available area.
QRect work_area(const QScreen* screen);
// Where a maximised window's content lies on a screen of `screen`'s geometry.
QRect maximised_geometry(QRect screen);

// The screen `scene` is on, at its pixels, with every visible window of the program drawn at its
// place (the main window first, `scene` on top), each under a title bar of its own.
QImage screen_picture(QWidget* scene);

// What is wrong with how `window` lies: outside the screen's available area (title bar
// included), widgets of one layout drawn over each other, or a widget cut by its parent. Empty
// when all is well.
QStringList placement_problems(QWidget* window);

}  // namespace tallyport::shots
