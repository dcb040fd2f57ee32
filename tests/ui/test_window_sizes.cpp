// Every window of the user guide's pictures, built by the same code as the pictures, has the size
// its kind of window is given: the main window at least 1000 x 550; an auto-sized dialog what its
// layout asks for plus 40 px, within the screen less 100 px, centred; Data Management and the
// Tax Setup Guide their own fixed sizes, centred; a message box within the screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "qt_app_fixture.h"
#include "support/run_fixture.h"
#include "tools/screenshot/window_states.h"
#include "ui/ledgerbeam_app.h"
#include "ui/widgets/look.h"

namespace tallyport {
namespace {

using shots::SizeRule;

class WindowSizesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifndef _WIN32
        screen_folder_ = std::make_unique<fixture::ScratchFolder>();
        shots::use_picture_screen(screen_folder_->path());
        fixture::qt_app();
#endif
    }
    static void TearDownTestSuite() { screen_folder_.reset(); }

    static QRect screen_of(QWidget* window) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        return screen->availableGeometry();
    }

    fixture::ScratchFolder work_;

private:
    static inline std::unique_ptr<fixture::ScratchFolder> screen_folder_;
};

TEST_F(WindowSizesTest, EveryPicturedWindowHasTheSizeRuleOfItsKind) {
#ifdef _WIN32
    GTEST_SKIP() << "the picture screen is given to Qt after a colon, and a Windows path holds one";
#endif
    const std::filesystem::path sample =
        std::filesystem::path(TALLYPORT_SOURCE_DIR) / "resources/samples/CMD_Billing_Export_Sample.xlsx";
    shots::WindowStates states(work_.path(), sample);
    for (const shots::Scene& scene : shots::scenes()) {
        SCOPED_TRACE(scene.name);
        QWidget* window = nullptr;
        try {
            window = states.build(scene);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "state not reached: " << e.what();
            continue;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        const QRect screen = screen_of(window);
        switch (scene.rule) {
            case SizeRule::MainWindow:
                EXPECT_EQ(window->minimumSize(), main_window_minimum(screen));
                EXPECT_GE(window->width(), window->minimumWidth());
                EXPECT_GE(window->height(), window->minimumHeight());
                if (std::string(scene.name) == "main_window_idle") {
                    // Sized once, at start-up, for what the idle window asks for.
                    const QRect expected = main_window_geometry(window->sizeHint(), screen);
                    EXPECT_EQ(window->size(), expected.size());
                    EXPECT_EQ(window->pos(), expected.topLeft());
                }
                break;
            case SizeRule::AutoSized: {
                const QRect expected = dialog_geometry(window->sizeHint(), screen);
                EXPECT_EQ(window->size(), expected.size());
                EXPECT_EQ(window->pos(), expected.topLeft());
                EXPECT_LE(window->width(), screen.width() - 100);
                EXPECT_LE(window->height(), screen.height() - 100);
                break;
            }
            case SizeRule::FixedSize:
                EXPECT_EQ(QRect(window->pos(), window->size()),
                          fixed_dialog_geometry(scene.fixed_size, screen));
                break;
            case SizeRule::MessageBox:
                EXPECT_GT(window->width(), 0);
                EXPECT_LE(window->width(), screen.width() - 100);
                EXPECT_LE(window->height(), screen.height() - 100);
                break;
        }
    }
}

}  // namespace
}  // namespace tallyport
