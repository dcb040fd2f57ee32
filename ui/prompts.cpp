/*
 * Asks through Qt's ready-made message boxes and file dialog, one blocking call per question, and
 * reduces the button pressed to a bool or an Answer. Prompts::current() picks the object that
 * answers: the installed one, or else the shared instance behind the real dialogs. Dismissing a
 * question counts as No or, where there is a Cancel button, as Cancel.
 */
#include "ui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tallyport {
namespace {

// The real message boxes and file dialogs; each blocks until answered.
class DialogPrompts : public Prompts {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::critical(parent, title, text);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    }
    bool ask_yes_no_info(QWidget* parent, const QString& title, const QString& text) override {
        // A box on the stack, gone on return; exec() gives the value of the standard button
        // pressed.
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override {
        // The last argument makes Cancel the default, so Enter alone gives Cancel.
        const auto answer = QMessageBox::question(
            parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) return Answer::Yes;
        if (answer == QMessageBox::No) return Answer::No;
        return Answer::Cancel;
    }
    QString open_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir) override {
        QStringList parts;
        // The name "Excel files" with the patterns "*.xlsx *.xls" becomes "Excel files (*.xlsx
        // *.xls)".
        for (const FileFilter& f : filters) parts << QString("%1 (%2)").arg(f.name, f.patterns);
        return QFileDialog::getOpenFileName(parent, title, start_dir, parts.join(";;"));
    }
};

Prompts* installed = nullptr;

}  // namespace

Prompts& Prompts::current() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static DialogPrompts real;
    return installed ? *installed : real;
}

void Prompts::install(Prompts* prompts) { installed = prompts; }

}  // namespace tallyport
