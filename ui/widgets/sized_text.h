#pragma once
// A read-only scrolling text that asks for a size in lines and characters of its font.
#include <QPlainTextEdit>

namespace tallyport {

class SizedText : public QPlainTextEdit {
    Q_OBJECT
public:
    SizedText(int lines, int columns, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    int lines_;
    int columns_;
};

}  // namespace tallyport
