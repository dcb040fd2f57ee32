// Builds the main window, converts a copy of a billing export in it and saves the window as PNG.
//   tallyport-screenshot EXPORT.xlsx OUTPUT.png
// The export is copied into a temporary folder first, so the journal lands there.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <iostream>

#include "ui/ledgerbeam_app.h"
#include "ui/prompts.h"
#include "ui/transform_flow.h"
#include "ui/validation_dialog.h"

namespace {

// Answers every question with Yes and shows nothing, so that the run goes through unattended.
class UnattendedPrompts : public tallyport::Prompts {
public:
    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString& t, const QString& x) override { report(t, x); }
    void error(QWidget*, const QString& t, const QString& x) override { report(t, x); }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override { return Answer::Yes; }
    QString open_file(QWidget*, const QString&, const QList<FileFilter>&, const QString&) override { return {}; }

private:
    static void report(const QString& title, const QString& text) {
        std::cerr << title.toStdString() << ": " << text.toStdString() << "\n";
    }
};

// Runs the event loop until `done` or `seconds` have passed.
template <typename Done>
bool wait_for(Done done, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void close_dialogs(bool proceed_past_validation) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* check = qobject_cast<tallyport::ValidationDialog*>(w); check && check->isVisible()) {
            if (proceed_past_validation) check->confirm_proceed();
            else check->close();
        } else if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            d->close();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: tallyport-screenshot EXPORT.xlsx OUTPUT.png\n";
        return 64;
    }
    QTemporaryDir work;
    const std::filesystem::path source = argv[1];
    const std::filesystem::path copy = std::filesystem::path(work.path().toStdString()) / source.filename();
    std::filesystem::copy_file(source, copy);

    UnattendedPrompts prompts;
    tallyport::Prompts::install(&prompts);
    tallyport::LedgerbeamApp window({true, true, false});
    window.show();
    wait_for([] { return false; }, 1);  // let the window map and draw

    bool finished = false;
    QObject::connect(&window, &tallyport::LedgerbeamApp::runFinished, [&] { finished = true; });
    window.set_cmd_file(QString::fromStdString(copy.string()));
    window.transform();
    if (!wait_for([&] { return finished; }, 120)) {
        std::cerr << "the run did not finish\n";
        return 1;
    }
    // An export with unknown items stops at the Validation Check dialog: convert anyway.
    wait_for([] { return false; }, 1);
    if (!window.transform_running() && window.progress_label()->text() == "Waiting for your choice...") {
        finished = false;
        close_dialogs(true);
        wait_for([&] { return finished; }, 120);
    }
    window.flow().wait_for_worker();
    wait_for([] { return false; }, 1);
    close_dialogs(false);
    wait_for([] { return false; }, 1);
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "could not save " << argv[2] << "\n";
        return 1;
    }
    tallyport::Prompts::install(nullptr);
    return 0;
}
