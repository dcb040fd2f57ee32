#pragma once
// The drop zone of the main window: a flat label that takes files dragged from the desktop
// shell and opens the browse dialog when clicked. It only reports; the window decides.
#include <QLabel>

namespace tallyport {

class DropZone : public QLabel {
    Q_OBJECT
public:
    // Chosen: the export was read (or names nothing yet); Reading: its summary is being read;
    // Error: it could not be read.
    enum class Look { Idle, DragOver, Chosen, Reading, Error };

    // Without `accept_drops` the zone takes no drops; a click still browses.
    explicit DropZone(bool accept_drops, QWidget* parent = nullptr);

    void show_look(Look look, const QString& text);
    // Changes the colours only, leaving the text as it is.
    void show_colours(Look look);
    Look look() const { return look_; }

    // The text wraps at word boundaries, and inside a word too long for a line (a path): the
    // zone never asks for more width than the column gives it, only for more height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();
    void drag_entered();
    void drag_left();
    // The dropped data as text: the first file's path when files were dropped.
    void dropped(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int text_height(int width) const;
    int minimum_height() const;

    Look look_ = Look::Idle;
};

// The path inside dropped text: one pair of surrounding braces, then every double quote at
// either end, removed.
QString path_from_dropped_text(QString text);
// Whether a path ends in ".xlsx" or ".xls", whatever the case.
bool has_excel_ending(const QString& path);

}  // namespace tallyport
