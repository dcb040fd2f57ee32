// The keyboard in the main window and the dialogs: a visible focus ring on every button, Enter
// pressing the focused button, and the main window's shortcuts with their hints.
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "app_fixture.h"
#include "ui/dialogs/data_management_dialog.h"

namespace tallyport::uitest {
namespace {

class KeyboardTest : public AppTest {
protected:
    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The button as drawn with and without the keyboard's focus on it.
    static std::pair<QImage, QImage> drawn_with_and_without_focus(QPushButton* button) {
        button->setFocus(Qt::TabFocusReason);
        settle();
        const QImage focused = button->grab().toImage();
        button->clearFocus();
        settle();
        return {focused, button->grab().toImage()};
    }
};

TEST_F(KeyboardTest, EveryButtonShowsAFocusRing) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    const QList<QPushButton*> buttons = w.findChildren<QPushButton*>();
    ASSERT_GE(buttons.size(), 6);
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->text().toStdString());
        const auto [focused, plain] = drawn_with_and_without_focus(b);
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus);
        EXPECT_NE(focused, plain);
    }
    DataManagementDialog* dialog = show_data_management(w);
    activate(dialog);
    for (const char* text : {"Close", "\U0001F4E5 Import Customer List"}) {
        SCOPED_TRACE(text);
        QPushButton* b = button(dialog, text);
        ASSERT_NE(b, nullptr);
        const auto [focused, plain] = drawn_with_and_without_focus(b);
        EXPECT_NE(focused, plain);
    }
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonLikeSpace) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    choose_export("/nowhere/export.xlsx");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        choose_export("/nowhere/export.xlsx");
        w.clear_btn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.clear_btn(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(w.cmd_file(), "") << int(key);
    }
    // A disabled button takes no Enter.
    choose_export("/nowhere/export.xlsx");
    w.clear_btn()->setFocus(Qt::TabFocusReason);
    w.clear_btn()->setEnabled(false);
    QTest::keyClick(w.clear_btn(), Qt::Key_Return);
    EXPECT_EQ(w.cmd_file(), "/nowhere/export.xlsx");
    w.clear_btn()->setEnabled(true);

    w.about_btn()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.about_btn(), Qt::Key_Return);
    EXPECT_NE(open_dialog("about_dialog"), nullptr);
}

}  // namespace
}  // namespace tallyport::uitest
