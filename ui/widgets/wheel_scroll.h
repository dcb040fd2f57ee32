#pragma once
// While a scrolling dialog is open, the mouse wheel scrolls it wherever the pointer is in the
// program. Grabs stack: the newest one scrolls, and when it ends the one before it takes over.
#include <QObject>
#include <QPointer>

class QScrollArea;

namespace tallyport {

class WheelScrollGrab : public QObject {
public:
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
    QPointer<QScrollArea> area_;
};

}  // namespace tallyport
