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

// Sends key events to real widgets in an active window. Qt reports a focus widget only while one
// of the application's windows is active, so the tests call activate() before they set or read the
// focus.
class KeyboardTest : public AppTest {
protected:
    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The button as drawn with and without the keyboard's focus on it.
    static std::pair<QImage, QImage> drawn_with_and_without_focus(QPushButton* button) {
        // The focus is given as if by Tab, because a style may draw its ring only for focus that
        // came from the keyboard.
        button->setFocus(Qt::TabFocusReason);
        settle();
        const QImage focused = button->grab().toImage();
        // The second picture is taken from the same button once the focus is gone, so text, size
        // and state are equal and a difference comes from the focus. The pair holds the focused
        // picture first.
        button->clearFocus();
        settle();
        return {focused, button->grab().toImage()};
    }
};

TEST_F(KeyboardTest, AfterARunTheFocusIsOnTransformAgain) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    choose_export(write_export(orders(1)));
    w.transform_btn()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.transform_btn(), Qt::Key_Return);
    // The argument is the number of returns to idle before the run started: 0 here, as this window
    // has run nothing yet.
    wait_for_idle(0);
    close_all_dialogs();
    // The run's dialogs may have taken the activation with them, and without an active window
    // focusWidget() would be null whatever the window remembers.
    activate(&w);
    EXPECT_EQ(QApplication::focusWidget(), w.transform_btn())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

TEST_F(KeyboardTest, EveryButtonShowsAFocusRing) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    const QList<QPushButton*> buttons = w.findChildren<QPushButton*>();
    // Guards the loop: with no buttons found it would pass without checking anything.
    ASSERT_GE(buttons.size(), 6);
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->text().toStdString());
        if (b->isHidden()) b->show();  // one the window shows only after a run, drawn as it is then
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

// Tab walks the window in reading order, from the path entry on; Shift+Tab walks back.
TEST_F(KeyboardTest, TabMovesFromThePathEntryThroughTheButtonsInOrder) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    const std::vector<QWidget*> order = {w.path_entry(), w.browse_btn(),    w.clear_btn(), w.transform_btn(),
                                         w.data_btn(),   w.tutorials_btn(), w.about_btn()};
    w.path_entry()->setFocus(Qt::MouseFocusReason);
    type_text(w.path_entry(), "C:\\exports\\a.xlsx");
    for (size_t i = 1; i < order.size(); ++i) {
        // The key goes to whichever widget has the focus now, so each step continues from where
        // the last one really landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Tab number " << i;
    }
    // Starts on the last button, where the forward walk ended, and checks place i - 1. Stopping at
    // i > 0 keeps the unsigned index from wrapping below zero.
    for (size_t i = order.size() - 1; i > 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[i - 1]) << "Shift+Tab back to place " << i - 1;
    }
    EXPECT_EQ(w.path_entry()->text(), "C:\\exports\\a.xlsx") << "Tab typed nothing into the entry";
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonLikeSpace) {
    LedgerbeamApp& w = make_app();
    activate(&w);
    choose_export("/nowhere/export.xlsx");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The first round's key press has emptied the path, so it is filled again; otherwise the
        // second key would pass without doing anything.
        choose_export("/nowhere/export.xlsx");
        w.clear_btn()->setFocus(Qt::TabFocusReason);
        // Key_Enter is the key on the number pad, and a real press of it carries the keypad
        // modifier, so the event sent here does too.
        QTest::keyClick(w.clear_btn(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(w.cmd_file(), "") << int(key);
    }
    // A disabled button takes no Enter.
    choose_export("/nowhere/export.xlsx");
    w.clear_btn()->setFocus(Qt::TabFocusReason);
    w.clear_btn()->setEnabled(false);
    // Sent straight to the button, as a disabled widget cannot keep the focus and the key would
    // otherwise go elsewhere.
    QTest::keyClick(w.clear_btn(), Qt::Key_Return);
    EXPECT_EQ(w.cmd_file(), "/nowhere/export.xlsx");
    w.clear_btn()->setEnabled(true);

    w.about_btn()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.about_btn(), Qt::Key_Return);
    EXPECT_NE(open_dialog("about_dialog"), nullptr);
}

TEST_F(KeyboardTest, ShortcutsPressTheirButtonsAndTheTooltipsNameThem) {
    LedgerbeamApp& w = make_app();
    int data_opened = 0;
    // Replaces the action with a counter, so the shortcut can be counted without a dialog opening
    // over the window.
    w.on_show_data_management = [&](LedgerbeamApp&) { ++data_opened; };
    activate(&w);
    // Each count is read when called and gives a running total. F5 and both Ctrl+Enter forms share
    // the error count, so the loop checks for one more than before and not for a fixed value.
    const struct {
        QKeyCombination key;
        std::function<int()> count;  // how often the button's action ran
    } cases[] = {
        {Qt::CTRL | Qt::Key_O, [&] { return int(prompts.of_kind("open_file").size()); }},
        {QKeyCombination(Qt::Key_F1), [&] { return int(browsed.size()); }},
        {Qt::CTRL | Qt::Key_D, [&] { return data_opened; }},
        // Transform with no export chosen: its first input check answers.
        {QKeyCombination(Qt::Key_F5), [&] { return int(prompts.of_kind("error").size()); }},
        {Qt::CTRL | Qt::Key_Return, [&] { return int(prompts.of_kind("error").size()); }},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter),
         [&] { return int(prompts.of_kind("error").size()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        const int before = c.count();
        // Sent to the window and not to a button, so the action can only be reached through the
        // shortcut.
        QTest::keyClick(&w, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(c.count(), before + 1);
    }
    EXPECT_EQ(prompts.of_kind("error").back().text, "Please select a CMD billing file");

    // While a run is busy, Transform is disabled and so are its keys.
    choose_export(write_export(orders(3)));
    // Taken before the run starts, so that wait_for_idle waits for this run to end and not for an
    // earlier return.
    const int before = returns_to_idle;
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_TRUE(w.transform_running());
    QTest::keyClick(&w, Qt::Key_F5);  // a second run is refused
    wait_for_idle(before);
    EXPECT_EQ(journals().size(), 1u);

    const struct {
        QPushButton* button;
        const char* hint;
    } hints[] = {{w.browse_btn(), "(Ctrl+O)"},
                 {w.transform_btn(), "(Ctrl+Enter or F5)"},
                 {w.data_btn(), "(Ctrl+D)"},
                 {w.tutorials_btn(), "(F1)"}};
    for (const auto& h : hints)
        EXPECT_TRUE(h.button->toolTip().endsWith(h.hint)) << h.button->toolTip().toStdString();
}

}  // namespace
}  // namespace tallyport::uitest
