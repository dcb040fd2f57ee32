#pragma once
// The one seam through which the program asks the user: message boxes and file dialogs.
// The desktop program uses the real dialogs; a test installs its own answers.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace tallyport {

// The kinds of message box the real prompts show.
enum class MessageKind { Info, Warning, Error, YesNo, YesNoInfo, YesNoCancel, ConfirmDelete };
// The message box the real prompts show for `kind`, built but not shown; the caller owns it.
QMessageBox* make_message_box(MessageKind kind, QWidget* parent, const QString& title, const QString& text);
// The question box of Prompts::choose with its own buttons, the first the default and the last
// the escape; built but not shown.
QMessageBox* make_choice_box(QWidget* parent, const QString& title, const QString& text,
                             const QStringList& buttons);

class Prompts {
public:
    enum class Answer { Yes, No, Cancel };
    struct FileFilter {
        QString name;      // "Excel files"
        QString patterns;  // "*.xlsx *.xls"
    };

    virtual ~Prompts() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The same question shown with the information icon instead of the question mark.
    virtual bool ask_yes_no_info(QWidget* parent, const QString& title, const QString& text) {
        return ask_yes_no(parent, title, text);
    }
    // A yes/no question about a deletion that cannot be undone: No is the default button, so
    // that a hasty Enter keeps what is there.
    virtual bool confirm_delete(QWidget* parent, const QString& title, const QString& text) {
        return ask_yes_no(parent, title, text);
    }
    virtual Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question answered by one of `buttons`, the last of which cancels (also when the box is
    // closed). The index of the button chosen. Without its own form it asks yes/no/cancel.
    virtual int choose(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& buttons) {
        const Answer answer = ask_yes_no_cancel(parent, title, text);
        const int last = int(buttons.size()) - 1;
        if (answer == Answer::Yes) return 0;
        return answer == Answer::No && last > 1 ? 1 : last;
    }
    // One of `items` picked from a list; empty text when cancelled.
    virtual QString choose_item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items) {
        (void)parent, (void)title, (void)label, (void)items;
        return {};
    }
    // A file to use or to make, which need not exist: one that does is taken without asking
    // whether to replace it. Empty text when cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                              const QString& start_dir = {}) {
        (void)parent, (void)title, (void)filters, (void)start_dir;
        return {};
    }
    // Empty text when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                              const QString& start_dir = {}) = 0;
    // Several files at once; none when cancelled. Without its own form it asks for one.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters) {
        const QString file = open_file(parent, title, filters);
        return file.isEmpty() ? QStringList() : QStringList{file};
    }

    // The prompts in use; the real dialogs unless a test installed others.
    static Prompts& current();
    // Installs `prompts` (not owned) until another call; nullptr restores the real dialogs.
    static void install(Prompts* prompts);
};

}  // namespace tallyport
