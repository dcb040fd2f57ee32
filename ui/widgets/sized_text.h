#pragma once
// A read-only scrolling text that asks for a size in lines and characters of its font.
#include <QFont>
#include <QPlainTextEdit>
#include <QTextOption>

#include "ui/widgets/disposal.h"

class QTextDocument;

namespace tallyport {

// How a SizedText lays out its text, taken on the interface thread for a PreparedText.
struct DocumentLook {
    QFont font;
    QTextOption option;
    qreal margin = 0;
};

// A text put into a document of its own away from the window (any thread may make it), so that
// a long one, a large run's summary, is shown at once. The document belongs to it until shown.
class PreparedText {
public:
    PreparedText(const QString& text, const DocumentLook& look);
    ~PreparedText();
    PreparedText(const PreparedText&) = delete;
    PreparedText& operator=(const PreparedText&) = delete;

private:
    friend class SizedText;
    QTextDocument* document_ = nullptr;
};

class SizedText : public QPlainTextEdit {
    Q_OBJECT
public:
    SizedText(int lines, int columns, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    DocumentLook look() const;
    // Shows the prepared text, as setPlainText would show it; the document is taken over.
    void show_prepared(PreparedText& text);

private:
    int lines_;
    int columns_;
    Disposal disposal_;  // of the documents of texts no longer shown
};

}  // namespace tallyport
