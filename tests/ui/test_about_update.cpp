// About, tutorials and the update notice.
#include <QDialog>
#include <QMessageBox>

#include <memory>

#include "app_fixture.h"
#include "data/update_check.h"

namespace tallyport::uitest {
namespace {

// Drives the main window's About, Data and Tutorials buttons and its update notice, then checks
// the dialogs, messages and web addresses that come out. The tests read two records: the scripted
// prompts for what the user was told or asked, and the browsed list for the addresses that were
// opened. A failing browser is switched on just around the one call that needs it. Where an
// address cannot be opened, the user must still be given it as text.
class AboutUpdateTest : public AppTest {};

TEST_F(AboutUpdateTest, AboutShowsTheRunningVersionAndCloses) {
    LedgerbeamApp& w = make_app();
    w.about_btn()->click();
    QDialog* about = open_dialog("about_dialog");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Tallyport");
    EXPECT_TRUE(about->isModal());
    const QStringList texts = label_texts(about);
    const char* disclaimer =
        "This software is not affiliated with, endorsed by,\nor sponsored by Command Alkon or "
        "Sage Software.\nAll trademarks belong to their respective owners.";
    // The list is searched for whole label texts, not parts of them, so the disclaimer has to be
    // one label with exactly these line breaks.
    for (const char* line : {"Tallyport", "Version 1.0.0", "Billing Integration Tool", "Created for",
                             "Norrow Concrete", "Developed by Corvin Hale", disclaimer})
        EXPECT_TRUE(texts.contains(line)) << line;
    button(about, "Close")->click();
    settle();
    EXPECT_EQ(open_dialog("about_dialog"), nullptr);
}

TEST_F(AboutUpdateTest, TheDataButtonOpensDataManagement) {
    LedgerbeamApp& w = make_app();
    // Counts every visible top-level QDialog, subclasses included; each true condition adds 1. The
    // test compares with the count before the click, so it needs no name for the new dialog.
    auto visible_dialogs = [] {
        int n = 0;
        for (QWidget* t : QApplication::topLevelWidgets()) n += qobject_cast<QDialog*>(t) && t->isVisible();
        return n;
    };
    const int before = visible_dialogs();
    w.data_btn()->click();
    settle();
    EXPECT_EQ(visible_dialogs(), before + 1);
}

TEST_F(AboutUpdateTest, WithoutABrowserTutorialsGivesTheAddress) {
    LedgerbeamApp& w = make_app();
    set_browser_failing_for_testing(true);
    w.tutorials_btn()->click();
    // Switched back before the first ASSERT, which would leave the test early and keep the failure
    // on for the tests after it.
    set_browser_failing_for_testing(false);
    EXPECT_TRUE(browsed.empty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text,
              QString("Could not open a web browser. The tutorials are at: ") + TUTORIALS_BASE_URL);
    // The real box lets the address be selected and copied.
    std::unique_ptr<QMessageBox> box(
        make_message_box(MessageKind::Warning, &w, prompts.last().title, prompts.last().text));
    // The scripted prompts only record the text, so the flag can be seen only on a box built for
    // real. The box has the window as parent; deleting it first through the unique_ptr takes it
    // off the parent's list, so it is not deleted twice.
    EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(AboutUpdateTest, WithoutABrowserTheUpdateNoticeGivesTheDownloadAddress) {
    LedgerbeamApp& w = make_app();
    const QString address = "https://www.corvinworks.example/tallyport/Tallyport-1.1.exe";
    // An unscripted question is answered No, and then the browser would not be tried at all.
    prompts.yes_no_answers = {true};
    set_browser_failing_for_testing(true);
    w.show_update_notification("1.1", address);
    set_browser_failing_for_testing(false);
    EXPECT_TRUE(browsed.empty());
    // The question itself is on record too, so the warning is picked out by its kind.
    const auto warned = prompts.of_kind("warning");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].title, "Update Available");
    EXPECT_EQ(warned[0].text, "Could not open a web browser. The download is at: " + address);
}

TEST_F(AboutUpdateTest, TutorialsOpensTheTutorialsPage) {
    LedgerbeamApp& w = make_app();
    w.tutorials_btn()->click();
    ASSERT_EQ(browsed.size(), 1);
    EXPECT_EQ(browsed[0].toString(), TUTORIALS_BASE_URL);
    EXPECT_TRUE(browsed[0].path().endsWith("/tallyport/tutorials"));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AboutUpdateTest, TheUpdateNoticeAsksAndOpensOnlyWebAddresses) {
    // An address is opened only after a Yes and only when it is http or https. The third case has
    // a good address but a No; the last four have a Yes but an address that must not be launched.
    struct Case {
        bool yes;
        QString address;
        bool opened;
    } cases[] = {
        {true, "https://www.corvinworks.example/tallyport/Tallyport-1.1.exe", true},
        {true, "http://www.corvinworks.example/dl", true},
        {false, "https://www.corvinworks.example/dl", false},
        {true, "", false},
        {true, "file:///bin/sh", false},
        {true, "C:\\Windows\\System32\\cmd.exe", false},
        {true, "javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        LedgerbeamApp& w = make_app();
        // The records outlive the window that make_app gives, so each case empties them; assigning
        // the answers also drops any left unused.
        prompts.shown.clear();
        browsed.clear();
        prompts.yes_no_answers = {c.yes};
        w.show_update_notification("1.1", c.address);
        const auto asked = prompts.of_kind("yes_no_info");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Update Available");
        EXPECT_EQ(
            asked[0].text,
            "A new version of Tallyport is available!\n\nCurrent version: 1.0.0\nLatest version: 1.1\n\n"
            "Would you like to download the update?");
        EXPECT_EQ(browsed.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(browsed[0].toString(), c.address);
        }
    }
}

}  // namespace
}  // namespace tallyport::uitest
