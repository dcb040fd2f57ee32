// Renders every picture of the user guide: each window of the program in a known state, saved
// as PNG, without a display.
//   tallyport-screenshot [--screen WxH] [--scale PERCENT] [--maximised] SAMPLE_EXPORT.xlsx
//                        OUTPUT_FOLDER [NAME...]
// With names, only those pictures (names as in the output: "about", "main_window", ...).
// With --screen or --scale, each picture is the whole screen of that size at that display
// scaling, the windows where they open, named NAME_WxH_PERCENT.png; every window is checked to
// lie inside the screen with nothing in it drawn over anything else, and a failed check fails.
// --maximised draws the whole screen likewise with the main window maximised above a task bar,
// named NAME_WxH_PERCENT_maximised.png.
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
#include <vector>

#include "tools/screenshot/screen_picture.h"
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

bool save(const QImage& image, const fs::path& file) {
    // The smallest PNG the writer makes; the pictures are committed.
    return image.save(QString::fromStdString(file.string()), "PNG", 0);
}

// "1366x768" into the screen's pixels; false when it is not of that form.
bool parse_screen(const std::string& text, tallyport::shots::PictureScreen& screen) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        screen.width = std::stoi(text.substr(0, x));
        screen.height = std::stoi(text.substr(x + 1));
    } catch (const std::exception&) {
        return false;
    }
    return screen.width >= 640 && screen.height >= 480;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: tallyport-screenshot [--screen WxH] [--scale PERCENT] [--maximised] SAMPLE_EXPORT.xlsx "
        "OUTPUT_FOLDER [NAME...]\n";
    tallyport::shots::PictureScreen screen;
    bool whole_screen = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--maximised") {
            screen.maximised = true;
            whole_screen = true;
        } else if ((arg == "--screen" || arg == "--scale") && i + 1 < argc) {
            const std::string value = argv[++i];
            bool ok = true;
            if (arg == "--screen") {
                ok = parse_screen(value, screen);
            } else {
                try {
                    screen.scale_percent = std::stoi(value);
                } catch (const std::exception&) {
                    ok = false;
                }
                ok = ok && screen.scale_percent >= 100 && screen.scale_percent <= 300;
            }
            if (!ok) {
                std::cerr << "tallyport-screenshot: " << arg << " " << value << " is not understood\n"
                          << usage;
                return 64;
            }
            whole_screen = true;
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() < 2) {
        std::cerr << usage;
        return 64;
    }
    const fs::path sample = args[0];
    const fs::path output = args[1];
    const std::set<std::string> wanted(args.begin() + 2, args.end());
    const std::string suffix =
        whole_screen ? "_" + std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" +
                           std::to_string(screen.scale_percent) + (screen.maximised ? "_maximised" : "")
                     : "";
    int failures = 0;
    fs::path scratch;
    try {
        scratch = make_scratch_folder();
        fs::create_directories(output);
        tallyport::shots::use_picture_screen(scratch, screen);
        qInstallMessageHandler(quiet_platform_notes);
        QApplication app(argc, argv);
        tallyport::apply_look(app);
        QApplication::setCursorFlashTime(0);  // a steady text cursor: the same picture on every run
        {
            tallyport::shots::WindowStates states(scratch, sample);
            for (const tallyport::shots::Scene& scene : tallyport::shots::scenes()) {
                if (!wanted.empty() && !wanted.count(scene.name)) continue;
                const fs::path file = output / (std::string(scene.name) + suffix + ".png");
                try {
                    QWidget* window = states.build(scene);
                    const QImage picture =
                        whole_screen ? tallyport::shots::screen_picture(window) : window->grab().toImage();
                    if (!save(picture, file)) throw std::runtime_error("could not write " + file.string());
                    std::cout << "Saved " << file.string() << "\n";
                    if (whole_screen) {
                        const QStringList problems = tallyport::shots::placement_problems(window);
                        for (const QString& problem : problems)
                            std::cerr << scene.name << suffix << ": " << problem.toStdString() << "\n";
                        if (!problems.isEmpty()) ++failures;
                    }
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
