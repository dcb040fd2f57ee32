#pragma once
// The windows of the user guide's pictures, each brought into a known state by the program's own
// code: the main window driven through its buttons, the dialogs opened as a user opens them, the
// questions built by the real message-box code. Shared by the screenshot command, which saves
// them, and by the test of their sizes, so that both see the same windows.
#include <QSize>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/platform/prompts.h"

class QMessageBox;
class QWidget;

namespace tallyport {
class LedgerbeamApp;
}

namespace tallyport::shots {

// How a window's size is decided.
enum class SizeRule {
    MainWindow,  // what its content asks for plus 40 px, at least 1000 x 550
    AutoSized,   // what its layout asks for plus 40 px, within the screen less 100 px, centred
    FixedSize,   // a size of its own, centred
    MessageBox,  // the toolkit's message box, sized by the toolkit
};

class WindowStates;

struct Scene {
    const char* name;  // the picture's file name, without ".png"
    SizeRule rule;
    QSize fixed_size;  // FixedSize only
    QWidget* (*build)(WindowStates&);
};

// Every picture of the guide, in the order built; later scenes see the history copies that
// earlier ones made, as a user's would.
const std::vector<Scene>& scenes();

// A screen as Windows describes it: its pixels, and the scaling of its display settings.
struct PictureScreen {
    int width = 1920;
    int height = 1080;
    int scale_percent = 100;  // 125, 150, 200: windows are laid out in pixels / scale
    // The main window maximised, as a user who clicks the title bar's ☐ sees it: the whole width
    // of the screen, between a maximised window's title bar and the task bar.
    bool maximised = false;
};

// The screen given to use_picture_screen (the default one before it is called).
const PictureScreen& picture_screen();

// The screen the pictures are taken on (by default 1920 x 1080 at 100 %). Points the offscreen
// platform at it unless another platform was asked for; call before the QApplication exists.
// `folder` holds the platform's screen description until the application has started.
void use_picture_screen(const std::filesystem::path& folder, PictureScreen screen = {});

// Answers questions without a person: message boxes are built with the real prompts' code and
// kept open (so they can be pictured) while the question is answered No; files to open come
// from a list.
class PicturePrompts : public Prompts {
public:
    PicturePrompts();
    ~PicturePrompts() override;

    std::vector<QString> files_to_open;
    // The last message or question, its box still shown; null when none was asked since clear().
    QMessageBox* last_box() const { return box_.get(); }
    void clear();

    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no_info(QWidget* parent, const QString& title, const QString& text) override;
    bool confirm_delete(QWidget* parent, const QString& title, const QString& text) override;
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
    // Kept open like the others and answered with the second button (Convert All Anyway).
    int choose(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override;
    QString open_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir) override;

private:
    void keep(MessageKind kind, QWidget* parent, const QString& title, const QString& text);
    std::unique_ptr<QMessageBox> box_;
};

// The scratch world of the pictures: HOME and LOCALAPPDATA in `work`, the sample export and the
// exports made from it in `work`/exports, the local clock standing still on a Monday morning,
// the prompts above installed. Restores the environment, the clock and the prompts on the way out.
class WindowStates {
public:
    WindowStates(const std::filesystem::path& work, const std::filesystem::path& sample_export);
    ~WindowStates();
    WindowStates(const WindowStates&) = delete;
    WindowStates& operator=(const WindowStates&) = delete;

    // Closes what the previous scene left open and builds `scene`'s window, shown. Throws
    // std::runtime_error when the state is not reached.
    QWidget* build(const Scene& scene);

    // --- for the scenes ---
    enum class Export { Sample, Unknowns, MissingColumn, LargeBatch };
    std::filesystem::path export_path(Export which) const;
    // A new main window (the previous one closed), shown, without the update check.
    LedgerbeamApp& fresh_app();
    LedgerbeamApp& app();
    // Chooses `which` in the main window, clicks "✨ Transform & Save" and waits for the run
    // to come back to idle and for what it posts afterwards. Unless `keep_ledger`, the conversion
    // ledger is emptied first, so that no earlier scene's run makes it ask "Already Converted".
    void transform(Export which, bool keep_ledger = false);
    // Waits until the main window's drop zone shows the summary of the chosen export.
    void wait_for_summary();
    // Three imports of the customer list a week apart, through the program's import; once.
    void make_history_copies();
    PicturePrompts& prompts() { return prompts_; }

private:
    void write_exports(const std::filesystem::path& sample_export);
    void close_windows();

    std::filesystem::path work_;
    std::filesystem::path exports_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
    PicturePrompts prompts_;
    std::unique_ptr<LedgerbeamApp> app_;
    bool history_made_ = false;
};

// Lets shown windows lay out and paint, and closed ones go.
void settle();
// Runs the event loop until `done` gives true or `timeout_ms` passes; what `done` gave last.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 60000);

}  // namespace tallyport::shots
