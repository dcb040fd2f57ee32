/*
 * Gives the application its style, palette, font and style sheet, and sizes and places its
 * dialogs. apply_look sets up the whole application; set_button_style and set_status_style then
 * mark single widgets with a "look" property that the sheet's selectors match. The dialog
 * functions find the usable screen area, limit the asked size to it and centre the result.
 * scrolling_content complements them: a dialog cut to the screen can still scroll to all of its
 * content.
 */
#include "ui/widgets/look.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include <cmath>

#include "ui/widgets/accessible_text.h"
#include "ui/widgets/button_keys.h"

namespace tallyport {
namespace {

// The program's faces are Windows fonts; elsewhere they fall back to the system's faces.
void install_font_fallbacks() {
    const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Substitutes are tried in the order given, and only where the named family is not installed.
    QFont::insertSubstitutions("Segoe UI", {sans, "DejaVu Sans", "Noto Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Helvetica", {"Liberation Sans", "DejaVu Sans", sans});
    QFont::insertSubstitutions("Consolas", {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "monospace"});
}

// Fusion with group-box captions in bold, as the program's captions are everywhere.
class LookStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it wraps.
    LookStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_GroupBox) return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The painter is shared with whatever is drawn next, so the bold font must not outlast
        // this call.
        painter->save();
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }

    // A button with the keyboard's focus shows its ring however it got the focus, so that the
    // user always sees which button Enter and Space press.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect && qobject_cast<const QPushButton*>(widget)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(QColor("#2c3e50"), 1.5, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            // Moved in by half a pixel on each side, so the ring of an 80 by 24 button measures 79
            // by 23 and is not cut at the edge.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // The base style measures the caption in the widget's plain font, while drawComplexControl
    // paints it bold. The label grows by the difference: a caption 60 wide in plain and 66 in bold
    // gets 6 more pixels, without which its end would be cut.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        // The cast gives null for an option of another type, which the condition below checks
        // before using the caption's text.
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control == CC_GroupBox && part == SC_GroupBoxLabel && box && widget) {
            QFont bold = widget->font();
            bold.setBold(true);
            rect.setWidth(rect.width() + QFontMetrics(bold).horizontalAdvance(box->text) -
                          QFontMetrics(widget->font()).horizontalAdvance(box->text));
        }
        return rect;
    }
};

// The coloured buttons carry a transparent 2px border at all times, so that focus only changes its
// colour and the button neither grows nor shifts.
const char* kStyleSheet = R"(
QPushButton { font-size: 10pt; padding: 6px 12px; }
QPushButton[look="accent"], QPushButton[look="save"], QPushButton[look="close"] {
    color: white; border: 2px solid transparent; border-radius: 3px;
}
QPushButton[look="accent"]:focus, QPushButton[look="save"]:focus, QPushButton[look="close"]:focus {
    border-color: #2c3e50;
}
QPushButton[look="accent"] { font-size: 11pt; font-weight: bold; padding: 10px 20px;
                             background-color: #5cb85c; }
QPushButton[look="save"] { background-color: #5cb85c; }
QPushButton[look="close"] { background-color: #d9534f; }
QPushButton[look="accent"]:hover, QPushButton[look="save"]:hover { background-color: #4cae4c; }
QPushButton[look="close"]:hover { background-color: #c9302c; }
QPushButton[look="accent"]:disabled, QPushButton[look="save"]:disabled { background-color: #a3d7a3; }
QPushButton[look="close"]:disabled { background-color: #eba5a3; }
QLabel[look="status"] { font-size: 10pt; color: #666666; }
QProgressBar { max-height: 8px; min-height: 8px; }
)";

// The names must match the look values in kStyleSheet's selectors; a new style needs its rules
// there as well.
const char* look_name(ButtonStyle style) {
    switch (style) {
        case ButtonStyle::Accent:
            return "accent";
        case ButtonStyle::Save:
            return "save";
        case ButtonStyle::Close:
            return "close";
        case ButtonStyle::Default:
            break;
    }
    return "";
}

// A property change takes effect in the style sheet only once the widget is polished again.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

void apply_look(QApplication& app) {
    install_font_fallbacks();
    if (!dynamic_cast<LookStyle*>(app.style())) app.setStyle(new LookStyle);
    // Read after the style is set, so that it is the new style's palette; only the window and
    // button colours are replaced.
    QPalette palette = app.style()->standardPalette();
    const QColor background("#f5f5f5");
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Button, background);
    app.setPalette(palette);
    app.setFont(QFont("Segoe UI", 10));
    app.setStyleSheet(kStyleSheet);
    install_enter_presses_focused_button(app);
    install_emoji_button_names(app);
}

void set_button_style(QPushButton* button, ButtonStyle style) {
    // The property has to be set before repolish, which makes the sheet's selectors look at it
    // again.
    button->setProperty("look", look_name(style));
    repolish(button);
}

void set_status_style(QLabel* label) {
    label->setProperty("look", "status");
    repolish(label);
}

void auto_size_dialog(QWidget* dialog, int padding) {
    // Polishing applies the sheet's fonts and padding, and activating the layout brings it up to
    // date; the size hint read afterwards depends on both.
    dialog->ensurePolished();
    if (dialog->layout()) dialog->layout()->activate();
    const QRect place = dialog_geometry(dialog->sizeHint(), available_screen_area(dialog), padding);
    dialog->resize(place.size());
    dialog->move(place.topLeft());
}

// Falls back to the primary screen for a null widget or one without a screen, and to a fixed area
// when there is no screen at all.
QRect available_screen_area(const QWidget* widget) {
    QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void place_fixed_size_dialog(QWidget* dialog, QSize size) {
    // The parent's screen decides, as the dialog itself may not have been placed yet; without a
    // parent it is the primary screen.
    const QRect place = fixed_dialog_geometry(size, available_screen_area(dialog->parentWidget()));
    dialog->resize(place.size());
    dialog->move(place.topLeft());
}

QRect fixed_dialog_geometry(QSize size, QRect available) {
    // If the allowance were 20 by 40, a dialog of 600 by 900 in an area of 1000 by 800 would have
    // a room of 980 by 760 and become 600 by 760, at x = (1000 - 620) / 2 = 190 and y = 0.
    const QSize room = available.size() - FRAME_ALLOWANCE;
    const int width = std::min(size.width(), room.width());
    const int height = std::min(size.height(), room.height());
    // Centred with its frame, so that the title bar lies inside the area too.
    return {available.x() + centred_offset(available.width(), width + FRAME_ALLOWANCE.width()),
            available.y() + centred_offset(available.height(), height + FRAME_ALLOWANCE.height()), width,
            height};
}

namespace {

// Asks for the whole content, where a plain scroll area asks for a few lines of it at most.
class FittingScrollArea : public QScrollArea {
public:
    // Lets auto_size_dialog see the full height of the content; dialog_geometry then cuts it to
    // the screen, and only then are scroll bars needed.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

}  // namespace

// Returns the inner layout for the caller to fill. The dialog ends up owning everything made here,
// through its layout and the scroll area.
QVBoxLayout* scrolling_content(QDialog* dialog) {
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FittingScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view; otherwise it would keep its own size when the
    // dialog is resized.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Window);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return layout;
}

// At least 100 pixels of the screen stay free each way. For 900 by 1200 asked, a padding of 40, a
// screen of 1280 by 1024 and an allowance under 100, the width is 940 and the height min(1240,
// 924) = 924, placed at x = 170 and y = 50.
QRect dialog_geometry(QSize asked, QRect screen, int padding) {
    // Never so near the screen's size that the title bar would stand outside it.
    const int width =
        std::min(asked.width() + padding, screen.width() - std::max(100, FRAME_ALLOWANCE.width()));
    const int height =
        std::min(asked.height() + padding, screen.height() - std::max(100, FRAME_ALLOWANCE.height()));
    return {screen.x() + centred_offset(screen.width(), width),
            screen.y() + centred_offset(screen.height(), height), width, height};
}

int centred_offset(int screen_extent, int extent) {
    // Rounds down for negative values too: an extent of 103 on 100 gives -1.5 and so -2, where
    // integer division would give -1.
    return static_cast<int>(std::floor((screen_extent - extent) / 2.0));
}

void make_modal_to(QDialog* dialog, QWidget* opener) {
    // setParent replaces the window flags and hides the widget, so the old flags are passed on
    // with Qt::Dialog, which keeps it a window of its own, and this must come before the dialog is
    // shown.
    if (opener && dialog->parentWidget() != opener)
        dialog->setParent(opener, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
}

// The stretch pushes the buttons to opposite edges. The row has no parent yet: the caller owns it
// until adding it to a layout.
QHBoxLayout* edge_button_row(QPushButton* left, QPushButton* right) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 0, 5, 0);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    return row;
}

}  // namespace tallyport
