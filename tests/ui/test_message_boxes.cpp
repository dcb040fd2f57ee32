// The real message boxes behind the prompts seam: the icon and buttons of each kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "qt_app_fixture.h"
#include "ui/platform/prompts.h"

namespace tallyport {
namespace {

TEST(MessageBoxes, EachKindHasItsIconAndButtons) {
    fixture::qt_app();
    struct Case {
        MessageKind kind;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
    };
    const QMessageBox::StandardButtons yes_no = QMessageBox::Yes | QMessageBox::No;
    for (const Case& c : {
             Case{MessageKind::Info, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
             Case{MessageKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
             Case{MessageKind::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
             Case{MessageKind::YesNo, QMessageBox::Question, yes_no, QMessageBox::Yes},
             Case{MessageKind::YesNoInfo, QMessageBox::Information, yes_no, QMessageBox::Yes},
             // A deletion that cannot be undone: Enter keeps what is there.
             Case{MessageKind::ConfirmDelete, QMessageBox::Question, yes_no, QMessageBox::No},
             // Closing with unsaved edits is a warning, not a plain question.
             Case{MessageKind::YesNoCancel, QMessageBox::Warning, yes_no | QMessageBox::Cancel,
                  QMessageBox::Cancel},
         }) {
        std::unique_ptr<QMessageBox> box(make_message_box(c.kind, nullptr, "Title", "Text"));
        EXPECT_EQ(box->icon(), c.icon) << int(c.kind);
        EXPECT_EQ(box->standardButtons(), c.buttons) << int(c.kind);
        EXPECT_EQ(box->defaultButton(), qobject_cast<QPushButton*>(box->button(c.default_button)))
            << int(c.kind);
        EXPECT_EQ(box->windowTitle(), "Title");
        EXPECT_EQ(box->text(), "Text");
    }
}

TEST(MessageBoxes, AShortTextUnderALongTitleLeavesTheTitleWhole) {
    fixture::qt_app();
    for (const char* title : {"Missing Field", "Tax Row 2 Agency ID required for two tax rows"}) {
        SCOPED_TRACE(title);
        std::unique_ptr<QMessageBox> box(make_message_box(MessageKind::Error, nullptr, title, "Ok."));
        box->show();
        QApplication::processEvents();
        // The title, plus the window icon and the title bar's three buttons.
        EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(title) + 150);
    }
}

}  // namespace
}  // namespace tallyport
