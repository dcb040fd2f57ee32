#pragma once
// A picture of the whole screen with the program's windows where they open, as on a laptop at
// its display scaling, and a check that each window lies inside the screen and that nothing in
// it is drawn over anything else or cut off.
#include <QImage>
#include <QStringList>

class QWidget;

namespace tallyport::shots {

// The height of a Windows 10 title bar at 100 %, which the offscreen platform does not draw.
constexpr int TITLE_BAR_HEIGHT = 31;

// The screen `scene` is on, at its pixels, with every visible window of the program drawn at its
// place (the main window first, `scene` on top), each under a title bar of its own.
QImage screen_picture(QWidget* scene);

// What is wrong with how `window` lies: outside the screen's available area (title bar
// included), widgets of one layout drawn over each other, or a widget cut by its parent. Empty
// when all is well.
QStringList placement_problems(QWidget* window);

}  // namespace tallyport::shots
