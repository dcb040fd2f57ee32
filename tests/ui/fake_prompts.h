#pragma once
// Prompts with scripted answers that record every question and message, installed for the life
// of the object.
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "ui/platform/prompts.h"

namespace tallyport::fixture {

class FakePrompts : public Prompts {
public:
    struct Shown {
        // "info", "warning", "error", "yes_no", "confirm_delete", "yes_no_cancel", "open_file", "save_file"
        QString kind;
        QString title;
        QString text;
    };

    FakePrompts() { Prompts::install(this); }
    ~FakePrompts() override { Prompts::install(nullptr); }
    FakePrompts(const FakePrompts&) = delete;
    FakePrompts& operator=(const FakePrompts&) = delete;

    // Answers in the order asked; an unscripted question is answered No / Cancel / no file.
    std::deque<bool> yes_no_answers;
    std::deque<Answer> yes_no_cancel_answers;
    std::deque<QString> chosen_files;
    std::deque<int> choices;            // button indexes for choose(); unscripted: the last (cancel)
    std::deque<QString> chosen_items;   // for choose_item(); unscripted: cancelled
    QList<QStringList> choice_buttons;  // the buttons of each choose(), and the items of choose_item()
    QString file_to_open;               // the answer of every open-file dialog once chosen_files is used up
    std::deque<QString> files_to_save;  // for save_file(); unscripted: cancelled
    QList<Shown> shown;
    QList<QList<FileFilter>> file_filters;
    QList<FileFilter> last_filters;
    QStringList start_folders;  // of each open-file and save-file dialog
    // Called as each message or question is shown, to see the program's state at that moment.
    std::function<void(const Shown&)> on_shown;

    void info(QWidget*, const QString& title, const QString& text) override { record("info", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override {
        record("warning", title, text);
    }
    void error(QWidget*, const QString& title, const QString& text) override { record("error", title, text); }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        record("yes_no", title, text);
        return next(yes_no_answers, false);
    }
    bool ask_yes_no_info(QWidget*, const QString& title, const QString& text) override {
        record("yes_no_info", title, text);
        return next(yes_no_answers, false);
    }
    bool confirm_delete(QWidget*, const QString& title, const QString& text) override {
        record("confirm_delete", title, text);
        return next(yes_no_answers, false);
    }
    Answer ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override {
        record("yes_no_cancel", title, text);
        return next(yes_no_cancel_answers, Answer::Cancel);
    }
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& buttons) override {
        record("choose", title, text);
        choice_buttons.push_back(buttons);
        return next(choices, int(buttons.size()) - 1);
    }
    QString choose_item(QWidget*, const QString& title, const QString& label,
                        const QStringList& items) override {
        record("choose_item", title, label);
        choice_buttons.push_back(items);
        return next(chosen_items, QString());
    }
    QString open_file(QWidget*, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir = {}) override {
        record("open_file", title, {});
        start_folders.push_back(start_dir);
        file_filters.push_back(filters);
        last_filters = filters;
        return next(chosen_files, file_to_open);
    }
    QString save_file(QWidget*, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir = {}) override {
        record("save_file", title, {});
        start_folders.push_back(start_dir);
        file_filters.push_back(filters);
        last_filters = filters;
        return next(files_to_save, QString());
    }

    // The last message or question shown; an empty record when none was.
    Shown last() const { return shown.isEmpty() ? Shown{} : shown.back(); }
    QStringList titles() const {
        QStringList out;
        for (const Shown& s : shown) out << s.title;
        return out;
    }
    void clear() { shown.clear(); }
    std::vector<Shown> of_kind(const QString& kind) const {
        std::vector<Shown> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s);
        return out;
    }

private:
    void record(const char* kind, const QString& title, const QString& text) {
        shown.push_back({kind, title, text});
        if (on_shown) on_shown(shown.back());
    }
    template <class T>
    static T next(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

}  // namespace tallyport::fixture
