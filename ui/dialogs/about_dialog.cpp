/*
 * Builds the program's About window as one column of centred text lines, ending in a Close button.
 * Two local helpers make the lines and the ruled gaps, so show_about reads as the order of what
 * appears. The dialog lives on the heap and deletes itself when closed, which lets the function
 * return while the window is still open.
 */
#include "ui/dialogs/about_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/update_check.h"
#include "ui/widgets/look.h"

namespace tallyport {
namespace {

// The label has no parent until a layout takes it, so a caller must add it to one or delete it.
// The colour goes into the style sheet as it stands and must be in a form style sheets accept,
// such as "#2c3e50".
QLabel* centred_line(const QString& text, int points, bool bold, const char* colour) {
    auto* label = new QLabel(text);
    QFont font("Segoe UI", points);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString("color: %1;").arg(colour));
    return label;
}

void add_separator(QVBoxLayout* layout) {
    layout->addSpacing(15);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addSpacing(15);
}

}  // namespace

void show_about(QWidget* opener) {
    auto* dialog = new QDialog(opener);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("about_dialog");
    dialog->setWindowTitle("About Tallyport");
    dialog->setAutoFillBackground(true);
    QPalette background = dialog->palette();
    background.setColor(QPalette::Window, QColor("#f5f5f5"));
    dialog->setPalette(background);

    QVBoxLayout* layout = scrolling_content(dialog);  // a small screen scrolls the dialog
    layout->setContentsMargins(25, 25, 25, 25);
    // With no spacing of its own, the layout leaves just the gaps that addSpacing puts in.
    layout->setSpacing(0);
    layout->addWidget(centred_line("Tallyport", 20, true, "#2c3e50"));
    layout->addWidget(
        centred_line(QString("Version %1").arg(QString::fromUtf8(APP_VERSION)), 11, false, "#7f8c8d"));
    layout->addSpacing(5);
    layout->addWidget(centred_line("Billing Integration Tool", 10, false, "#95a5a6"));
    add_separator(layout);
    layout->addWidget(centred_line("Created for", 9, false, "#7f8c8d"));
    layout->addSpacing(2);
    layout->addWidget(centred_line("Norrow Concrete", 12, true, "#2c3e50"));
    add_separator(layout);
    layout->addWidget(
        centred_line("This software is not affiliated with, endorsed by,\n"
                     "or sponsored by Command Alkon or Sage Software.\n"
                     "All trademarks belong to their respective owners.",
                     8, false, "#95a5a6"));
    layout->addSpacing(15);
    layout->addWidget(centred_line("Developed by Corvin Hale", 9, false, "#7f8c8d"));
    layout->addSpacing(15);
    auto* close = new QPushButton("Close");
    set_button_style(close, ButtonStyle::Close);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);

    // Modality has to be set before show() to take effect, and sizing comes after the last widget
    // because it depends on what the layout asks for.
    make_modal_to(dialog, opener);
    auto_size_dialog(dialog);
    dialog->show();
}

}  // namespace tallyport
