#include "ui/widgets/drop_zone.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tallyport {
namespace {

QString colours_of(DropZone::Look look) {
    switch (look) {
        case DropZone::Look::DragOver:
            return "background-color: #cce5ff; color: #004085;";
        case DropZone::Look::Chosen:
            return "background-color: #d4edda; color: #155724;";
        case DropZone::Look::Idle:
            break;
    }
    return "background-color: #e8e8e8; color: #555555;";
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
    // Seven lines of text with 15 px of extra room above and below.
    setMinimumHeight(fontMetrics().lineSpacing() * 7 + 30);
    setAcceptDrops(accept_drops);
    show_colours(Look::Idle);
}

void DropZone::show_look(Look look, const QString& text) {
    setText(text);
    show_colours(look);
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
