#pragma once
// The look shared by every window: palette, fonts, named button styles, dialog sizing.
#include <QRect>
#include <QSize>
#include <QString>

class QApplication;
class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class QLabel;
class QWidget;

namespace tallyport {

// Fusion with the program's style sheet and palette, and Enter pressing a focused button; call
// once after QApplication exists.
void apply_look(QApplication& app);

// Named button styles; the style sheet keys on the object's "look" property.
enum class ButtonStyle { Default, Accent, Save, Close };
void set_button_style(QPushButton* button, ButtonStyle style);
// The label style `Status`: "Segoe UI" 10 in #666666.
void set_status_style(QLabel* label);

// A window's title bar and borders as Windows draws them, which its size leaves out: what a
// window takes of the screen is its size plus this.
inline constexpr QSize FRAME_ALLOWANCE(16, 40);

// A dialog's content in a scroll area that asks for all of the content's size, so that a dialog
// cut to a small screen scrolls instead of overflowing it. Returns the content's layout.
QVBoxLayout* scrolling_content(QDialog* dialog);

// Sizes a dialog to what its layout asks for plus `padding`, capped at the screen's available
// area (without the task bar) less 100 px, and centres it there, rounding down.
void auto_size_dialog(QWidget* dialog, int padding = 40);
// A dialog of a fixed size of its own, as far as the screen's available area holds it, centred
// there; its content scrolls when it is cut.
void place_fixed_size_dialog(QWidget* dialog, QSize size);
// Where place_fixed_size_dialog puts a dialog of `size` on a screen with `available` area.
QRect fixed_dialog_geometry(QSize size, QRect available);
// The available area of the screen `widget` is on (the primary screen without one).
QRect available_screen_area(const QWidget* widget);
// Where auto_size_dialog puts a dialog that asks for `asked` on `screen`.
QRect dialog_geometry(QSize asked, QRect screen, int padding = 40);
// x or y that centres `extent` on `screen_extent`, rounded down.
int centred_offset(int screen_extent, int extent);
// Makes a dialog transient and modal to its opener (a window of its own holding the input grab).
void make_modal_to(QDialog* dialog, QWidget* opener);
// A dialog's closing row: `left` at its left edge, `right` at its right, each 5 px in.
QHBoxLayout* edge_button_row(QPushButton* left, QPushButton* right);

}  // namespace tallyport
