#include "ui/widgets/drop_zone.h"

#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>

#include "ui/widgets/accessible_text.h"

namespace tallyport {
namespace {

QString colours_of(DropZone::Look look) {
    switch (look) {
        case DropZone::Look::DragOver:
            return "background-color: #cce5ff; color: #004085;";
        case DropZone::Look::Chosen:
            return "background-color: #d4edda; color: #155724;";
        case DropZone::Look::Error:
            // The failure red of the program's headers on a pale red: not the loaded green.
            return "background-color: #f8d7da; color: #CC0000;";
        case DropZone::Look::Reading:
        case DropZone::Look::Idle:
            break;
    }
    return "background-color: #e8e8e8; color: #555555;";
}

// Seven lines of text with 15 px of extra room above and below.
constexpr int kLines = 7;
constexpr int kExtraHeight = 30;

QTextOption wrapping() {
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QString text_of(const QMimeData* data) {
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl first = data->urls().first();
        // As the system writes paths: C:\Users\..., not C:/Users/... on Windows.
        return first.isLocalFile() ? QDir::toNativeSeparators(first.toLocalFile()) : first.toString();
    }
    return data->text();
}

}  // namespace

DropZone::DropZone(bool accept_drops, QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(QFont("Segoe UI", 11));
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setAcceptDrops(accept_drops);
    show_colours(Look::Idle);
}

void DropZone::show_look(Look look, const QString& text) {
    setText(text);
    show_colours(look);
    updateGeometry();  // a longer text may need more lines
    // The zone draws its text itself: a screen reader gets its words from these. The first line
    // names the file (or what to do), the rest is its summary or why it cannot be used.
    const QString words = words_without_emoji(text);
    setAccessibleName(words.section('\n', 0, 0));
    setAccessibleDescription(words.section('\n', 1));
    QAccessibleEvent name_changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name_changed);
    QAccessibleEvent description_changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description_changed);
}

int DropZone::minimum_height() const { return fontMetrics().lineSpacing() * kLines + kExtraHeight; }

int DropZone::text_height(int width) const {
    QTextLayout layout(text(), font());
    layout.setTextOption(wrapping());
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    // Each line break of the text begins a line of its own.
    return std::max(lines, int(text().count('\n')) + 1) * fontMetrics().lineSpacing();
}

int DropZone::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return std::max(minimum_height(), text_height(width - m.left() - m.right()) + kExtraHeight);
}

QSize DropZone::sizeHint() const {
    // As wide as seven lines are high: the column's other rows decide its width.
    return {fontMetrics().averageCharWidth() * 30, minimum_height()};
}

QSize DropZone::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 10, minimum_height()}; }

void DropZone::paintEvent(QPaintEvent* event) {
    // The frame's painting (the look's background) without QLabel's text, drawn here instead.
    QFrame::paintEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRectF(contentsRect()), text(), wrapping());
}

void DropZone::show_colours(Look look) {
    look_ = look;
    setStyleSheet("QLabel { " + colours_of(look) + " }");
}

void DropZone::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(event);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
    emit drag_entered();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    emit drag_left();
}

void DropZone::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    emit dropped(text_of(event->mimeData()));
}

QString path_from_dropped_text(QString text) {
    if (text.size() >= 2 && text.startsWith('{') && text.endsWith('}')) text = text.mid(1, text.size() - 2);
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == '"') ++begin;
    while (end > begin && text[end - 1] == '"') --end;
    return text.mid(begin, end - begin);
}

bool has_excel_ending(const QString& path) {
    return path.endsWith(".xlsx", Qt::CaseInsensitive) || path.endsWith(".xls", Qt::CaseInsensitive);
}

}  // namespace tallyport
