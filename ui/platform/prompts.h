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
    // Empty text when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                              const QString& start_dir = {}) = 0;

    // The prompts in use; the real dialogs unless a test installed others.
    static Prompts& current();
    // Installs `prompts` (not owned) until another call; nullptr restores the real dialogs.
    static void install(Prompts* prompts);
};

}  // namespace tallyport
