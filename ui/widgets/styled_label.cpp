#include "ui/widgets/styled_label.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace tallyport {

void set_text_look(QLabel* label, const TextLook& look) {
    QString sheet = QString("font-family: \"%1\"; font-size: %2pt; font-weight: %3; font-style: %4;")
                        .arg(look.family)
                        .arg(look.points)
                        .arg(look.bold ? "bold" : "normal")
                        .arg(look.italic ? "italic" : "normal");
    if (!look.colour.isEmpty()) sheet += " color: " + look.colour + ";";
    label->setStyleSheet(sheet);
}

QLabel* styled_label(const QString& text, const TextLook& look) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    set_text_look(label, look);
    return label;
}

QLabel* wrap_at(QLabel* label, int pixels) {
    label->ensurePolished();  // the style sheet's font decides the width
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setWordWrap(true);
    const int width = std::min(widest + 2 * label->margin() + 4, pixels);
    label->setFixedWidth(width);
    // A layout that aligns the label sizes it by its hint, not by its height for this width.
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

}  // namespace tallyport
