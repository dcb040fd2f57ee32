/*
 * Makes plain-text labels whose font and colour come from a style sheet built from a TextLook.
 */
#include "ui/styled_label.h"

#include <QLabel>

namespace tallyport {

void set_text_look(QLabel* label, const TextLook& look) {
    QString sheet = QString("font-family: \"Segoe UI\"; font-size: %1pt; font-weight: %2; font-style: %3;")
                        .arg(look.points)
                        .arg(look.bold ? "bold" : "normal")
                        .arg(look.italic ? "italic" : "normal");
    if (!look.colour.isEmpty()) sheet += " color: " + look.colour + ";";
    // This replaces the label's whole sheet, so a look without a colour also drops an earlier one.
    label->setStyleSheet(sheet);
}

QLabel* styled_label(const QString& text, const TextLook& look) {
    auto* label = new QLabel(text);
    // Markup in the text is shown as typed.
    label->setTextFormat(Qt::PlainText);
    set_text_look(label, look);
    return label;
}

}  // namespace tallyport
