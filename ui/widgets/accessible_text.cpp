/*
 * Strips pictographs from text so that a screen reader speaks only the words. One test decides
 * what counts as a pictograph, both for stripping and for picking buttons. An event filter on the
 * application names those buttons as they are shown; outcomes are announced through a widget's
 * description.
 */
#include "ui/widgets/accessible_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace tallyport {
namespace {

bool is_pictograph(char32_t c) {
    // Variation selectors, the zero-width joiner and the keycap mark only shape the emoji before them.
    if (c == 0xFE0F || c == 0xFE0E || c == 0x200D || c == 0x20E3) return true;
    if (c == 0x2139) return true;  // ℹ: a letter to Unicode, a picture here
    return QChar::category(c) == QChar::Symbol_Other;
}

QString plain_line(const QString& line) {
    QString words;
    // Goes by code points: an emoji beyond U+FFFF is a surrogate pair, whose halves would not be
    // recognised singly.
    for (const uint point : line.toUcs4()) {
        const auto c = char32_t(point);
        if (is_pictograph(c)) {
            // A space keeps neighbours apart: "Save✨now" gives "Save now".
            words += ' ';
            continue;
        }
        words += QString::fromUcs4(&c, 1);
    }
    return words.simplified();
}

// "Transform && Save" as the user reads it: "Transform & Save".
QString without_shortcut_marks(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            // Consumes both marks; a lone or trailing one matches neither branch and is dropped.
            out += '&';
            ++i;
        }
    }
    return out;
}

class EmojiButtonNames : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && starts_with_emoji(button->text()))
            button->setAccessibleName(words_without_emoji(without_shortcut_marks(button->text())));
        // False passes the event on to the widget.
        return false;
    }
};

}  // namespace

QString words_without_emoji(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        const QString words = plain_line(line);
        if (!words.isEmpty()) lines << words;
    }
    return lines.join('\n');
}

bool starts_with_emoji(const QString& text) {
    // Two QChars hold any one code point; empty text yields none.
    const QList<uint> points = text.left(2).toUcs4();
    return !points.isEmpty() && is_pictograph(char32_t(points.front()));
}

void install_emoji_button_names(QApplication& app) {
    const QString name = "tallyport-emoji-button-names";
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    // The application owns the filter, whose object name stops a second installation.
    auto* rule = new EmojiButtonNames(&app);
    rule->setObjectName(name);
    app.installEventFilter(rule);
}

void announce(QWidget* source, const QString& text) {
    // Set before the events, so that a reader asking in response gets the new text.
    source->setAccessibleDescription(text);
    QAccessibleEvent changed(source, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace tallyport
