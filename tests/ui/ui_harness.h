#pragma once
// What the interface tests share: one QApplication, scripted prompts, a temporary HOME, waiting
// for posted work, and finding the dialogs and buttons a user would see. Header-only, because
// each test program is built from its own source file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/folders.h"
#include "support/run_fixture.h"
#include "ui/prompts.h"

namespace tallyport::uitest {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "tallyport-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Message boxes and file dialogs that answer from a script and remember what they were asked.
class FakePrompts : public Prompts {
public:
    struct Shown {
        std::string kind;  // info, warning, error, yes_no, yes_no_info, yes_no_cancel, open_file
        QString title;
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<bool> yes_no_answers;  // empty: answers No
    QString file_to_open;
    QList<FileFilter> last_filters;

    void info(QWidget*, const QString& t, const QString& x) override { shown.push_back({"info", t, x}); }
    void warning(QWidget*, const QString& t, const QString& x) override { shown.push_back({"warning", t, x}); }
    void error(QWidget*, const QString& t, const QString& x) override { shown.push_back({"error", t, x}); }
    bool ask_yes_no(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"yes_no", t, x});
        return next_answer();
    }
    bool ask_yes_no_info(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"yes_no_info", t, x});
        return next_answer();
    }
    Answer ask_yes_no_cancel(QWidget*, const QString& t, const QString& x) override {
        shown.push_back({"yes_no_cancel", t, x});
        return Answer::Cancel;
    }
    QString open_file(QWidget*, const QString& t, const QList<FileFilter>& filters, const QString&) override {
        shown.push_back({"open_file", t, {}});
        last_filters = filters;
        return file_to_open;
    }
    std::vector<Shown> of_kind(const std::string& kind) const {
        std::vector<Shown> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s);
        return out;
    }

private:
    bool next_answer() {
        if (yes_no_answers.empty()) return false;
        const bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
};

// HOME and LOCALAPPDATA point into a scratch folder for the life of the object.
class TempHome {
public:
    TempHome() : home_(folder_ / "home") {
        std::filesystem::create_directories(home_);
        keep("HOME");
        keep("LOCALAPPDATA");
        setenv("HOME", home_.c_str(), 1);
        setenv("LOCALAPPDATA", home_.c_str(), 1);
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    const std::filesystem::path& home() const { return home_; }
    const fixture::ScratchFolder& scratch() const { return folder_; }

private:
    void keep(const char* name) {
        const char* value = std::getenv(name);
        saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    fixture::ScratchFolder folder_;
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs the event loop until `done` holds or `timeout_ms` has passed; the result of `done`.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

// Lets posted calls and deferred deletions run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A left click as the window system delivers it.
inline void left_click(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Types `text` one key at a time into the widget.
inline void type_text(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

inline QDialog* open_dialog(const QString& object_name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == object_name) return d;
    return nullptr;
}

inline void close_all_dialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->close();
    settle();
}

inline QPushButton* button(QWidget* parent, const QString& text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

inline QStringList label_texts(QWidget* parent) {
    QStringList texts;
    for (QLabel* l : parent->findChildren<QLabel*>()) texts << l->text();
    return texts;
}

}  // namespace tallyport::uitest
