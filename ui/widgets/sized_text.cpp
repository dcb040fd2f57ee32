/*
 * Shows read-only, word-wrapped text and turns a number of lines and columns into a pixel size
 * hint from the widget's current font.
 */
#include "ui/widgets/sized_text.h"

#include <QScrollBar>

namespace tallyport {

SizedText::SizedText(int lines, int columns, QWidget* parent)
    : QPlainTextEdit(parent), lines_(lines), columns_(columns) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    // Always shown, so the width sizeHint reserves for it is never left empty.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QSize SizedText::sizeHint() const {
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth() + 2 * int(document()->documentMargin());
    const int width =
        metrics.horizontalAdvance('0') * columns_ + frame + verticalScrollBar()->sizeHint().width();
    return {width, metrics.lineSpacing() * lines_ + frame};
}

}  // namespace tallyport
