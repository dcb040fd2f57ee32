#include "ui/widgets/sized_text.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <memory>

namespace tallyport {

PreparedText::PreparedText(const QString& text, const DocumentLook& look) {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(look.font);
    document->setDefaultTextOption(look.option);
    document->setDocumentMargin(look.margin);
    auto* layout = new QPlainTextDocumentLayout(document.get());
    document->setDocumentLayout(layout);
    document->setPlainText(text);
    // Gives every paragraph its layout here: the view only clears them when it takes the text.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) block.layout();
    document->moveToThread(QCoreApplication::instance()->thread());
    document_ = document.release();
}

PreparedText::~PreparedText() { delete document_; }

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
    // The view shows a last line only with a pixel to spare under it.
    return {width, metrics.lineSpacing() * lines_ + frame + 1};
}

DocumentLook SizedText::look() const {
    const QTextDocument* shown = document();
    return {shown->defaultFont(), shown->defaultTextOption(), shown->documentMargin()};
}

void SizedText::show_prepared(PreparedText& text) {
    QTextDocument* taken = text.document_;
    text.document_ = nullptr;
    QTextDocument* old = document();
    const bool old_is_ours = old->parent() == this;
    // The look may have changed since the text was prepared (a font chosen meanwhile).
    const DocumentLook now = look();
    if (taken->defaultFont() != now.font) taken->setDefaultFont(now.font);
    if (taken->documentMargin() != now.margin) taken->setDocumentMargin(now.margin);
    taken->documentLayout()->setPaintDevice(old->documentLayout()->paintDevice());
    taken->setParent(this);
    setDocument(taken);  // deletes the document the view made itself
    if (old_is_ours) {
        // Nothing of the window is tied to it any more: it may go on any thread.
        old->disconnect();
        old->documentLayout()->disconnect();
        old->setParent(nullptr);
        old->moveToThread(nullptr);
        disposal_.discard(std::unique_ptr<QTextDocument>(old));
    }
    // Read from its start, as a text set here is: the view scrolled by what it held before.
    ensureCursorVisible();
}

}  // namespace tallyport
