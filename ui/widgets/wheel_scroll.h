#pragma once
// The grab of a scrolling dialog (Data Management, the Tax Setup Guide): while it is open, no
// other window of the program takes mouse or keyboard input, and the mouse wheel scrolls the
// dialog wherever the pointer is in the program, over the windows below it too. Grabs stack:
// the newest one acts, and when it ends the one before it takes over. A window opened over the
// dialog (the tax editor over Data Management, a message box) keeps its own input and wheel.
//
// The toolkit's own modality cannot serve here: it drops wheel events to the windows it blocks
// before the program sees them, so the dialog is shown without it and the grab blocks the rest.
#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace tallyport {

class WheelScrollGrab : public QObject {
public:
    // Takes the grab for the window that holds `area`; call before that window is shown.
    explicit WheelScrollGrab(QScrollArea* area);
    ~WheelScrollGrab() override;
    WheelScrollGrab(const WheelScrollGrab&) = delete;
    WheelScrollGrab& operator=(const WheelScrollGrab&) = delete;

    // Units one wheel event moves: -delta / 120 cut toward zero; a unit is a tenth of the
    // visible height, positive moves down.
    static int units_for_delta(int delta) { return -(delta / 120); }
    void scroll_by_units(int units);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether this grab decides now: it is the newest, and no window opened over its own (or
    // apart from it) holds the toolkit's modality.
    bool in_charge() const;
    // Whether input to `window` goes through: the grab's window and those opened over it.
    bool takes_input(const QWidget* window) const;

    QPointer<QScrollArea> area_;
    QPointer<QWidget> window_;
};

}  // namespace tallyport
