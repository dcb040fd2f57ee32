// Renders every picture of the user guide: each window of the program in a known state, saved
// as PNG, without a display.
//   tallyport-screenshot SAMPLE_EXPORT.xlsx OUTPUT_FOLDER [NAME...]
// With names, only those pictures (names as in the output: "about", "main_window", ...).
// The data folder, the exports and the journals live in a scratch folder that is removed after.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <system_error>

#include "tools/screenshot/window_states.h"
#include "ui/widgets/look.h"

namespace fs = std::filesystem;

namespace {

// One fixed scratch folder, so that the paths the pictures show are the same on every run. It is
// only ever replaced when it carries the mark of an earlier run of this program.
const char* kMark = ".tallyport-pictures";

fs::path make_scratch_folder() {
    const fs::path folder = fs::path(QDir::tempPath().toStdString()) / "tallyport-pictures";
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (!fs::exists(folder / kMark, ec))
            throw std::runtime_error(folder.string() + " exists and is not an earlier run's folder");
        fs::remove_all(folder);
    }
    fs::create_directories(folder);
    std::ofstream(folder / kMark) << "scratch folder of tallyport-screenshot\n";
    return folder;
}

// The offscreen platform's notes about what it cannot do say nothing about the pictures.
void quiet_platform_notes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints") || message.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
        return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << "\n";
}

bool save(QWidget* window, const fs::path& file) {
    // The smallest PNG the writer makes; the pictures are committed.
    return window->grab().toImage().save(QString::fromStdString(file.string()), "PNG", 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: tallyport-screenshot SAMPLE_EXPORT.xlsx OUTPUT_FOLDER [NAME...]\n";
        return 64;
    }
    const fs::path sample = argv[1];
    const fs::path output = argv[2];
    const std::set<std::string> wanted(argv + 3, argv + argc);
    int failures = 0;
    fs::path scratch;
    try {
        scratch = make_scratch_folder();
        fs::create_directories(output);
        tallyport::shots::use_picture_screen(scratch);
        qInstallMessageHandler(quiet_platform_notes);
        QApplication app(argc, argv);
        tallyport::apply_look(app);
        QApplication::setCursorFlashTime(0);  // a steady text cursor: the same picture on every run
        {
            tallyport::shots::WindowStates states(scratch, sample);
            for (const tallyport::shots::Scene& scene : tallyport::shots::scenes()) {
                if (!wanted.empty() && !wanted.count(scene.name)) continue;
                const fs::path file = output / (std::string(scene.name) + ".png");
                try {
                    if (!save(states.build(scene), file))
                        throw std::runtime_error("could not write " + file.string());
                    std::cout << "Saved " << file.string() << "\n";
                } catch (const std::exception& e) {
                    std::cerr << scene.name << ": " << e.what() << "\n";
                    ++failures;
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "tallyport-screenshot: " << e.what() << "\n";
        ++failures;
    }
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    return failures ? 1 : 0;
}
