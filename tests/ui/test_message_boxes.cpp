// The real message boxes behind the prompts seam: the icon and buttons of each kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "qt_app_fixture.h"
#include "ui/platform/prompts.h"

namespace tallyport {
namespace {

// Builds message boxes through make_message_box and make_choice_box and inspects the QMessageBox
// that comes back, without waiting for a user. The kinds run through a table, one box per row; the
// title test shows its box, because the width has to be measured after layout. Each test calls
// qt_app() first, since Qt widgets need a QApplication, and holds its box in a unique_ptr because
// a box with no parent has no other owner.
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
        // button() returns a QAbstractButton and defaultButton() a QPushButton, so the cast makes
        // the pointers comparable. For ConfirmDelete this requires the box's own No button.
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
        // Three characters of text cannot be what makes the box wide enough, so the title has to
        // account for it.
        std::unique_ptr<QMessageBox> box(make_message_box(MessageKind::Error, nullptr, title, "Ok."));
        box->show();
        QApplication::processEvents();
        // The title, plus the window icon and the title bar's three buttons.
        EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(title) + 150);
    }
}

TEST(MessageBoxes, AChoiceBoxHasItsOwnButtonsFirstDefaultLastEscape) {
    fixture::qt_app();
    const QStringList texts = {"Skip Those Tickets", "Convert All Anyway", "Cancel"};
    std::unique_ptr<QMessageBox> box(make_choice_box(nullptr, "Already Converted", "Text", texts));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->windowTitle(), "Already Converted");
    QStringList shown;
    for (QAbstractButton* b : box->buttons()) shown << b->text();
    // The order of buttons() need not be the order of texts, so both lists are sorted and only
    // their contents compared.
    std::sort(shown.begin(), shown.end());
    QStringList expected = texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    // Stops the test here, because the next check dereferences the pointer.
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "Skip Those Tickets");
    ASSERT_NE(box->escapeButton(), nullptr);
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");
}

}  // namespace
}  // namespace tallyport
