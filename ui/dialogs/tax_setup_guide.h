#pragma once
// The Tax Setup Guide: how a new tax jurisdiction is set up in Sage and in CMD Cloud.
#include <QDialog>
#include <memory>

class QPushButton;
class QScrollArea;

namespace tallyport {

class WheelScrollGrab;

class TaxSetupGuide : public QDialog {
    Q_OBJECT
public:
    explicit TaxSetupGuide(QWidget* opener);
    ~TaxSetupGuide() override;

    QScrollArea* scroll_area() const { return scroll_; }
    QPushButton* close_button() const { return close_button_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QScrollArea* scroll_ = nullptr;
    QPushButton* close_button_ = nullptr;
    std::unique_ptr<WheelScrollGrab> wheel_;
};

TaxSetupGuide* show_tax_setup_guide(QWidget* opener);

}  // namespace tallyport
