/*
 * Asks the user questions through modal Qt boxes and file dialogs, behind an interface whose
 * implementation can be swapped. Callers reach it through Prompts::current(), which gives the
 * installed object or else the dialogs built here. The message methods differ in the MessageKind
 * they pass to run_box and in how they reduce the button it returns. Questions with free button
 * texts go through make_choice_box instead, where object names carry each button's index back to
 * choose.
 */
#include "ui/platform/prompts.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace tallyport {
namespace {

// The window icon and the minimise, maximise and close buttons of a title bar, with margins.
constexpr int kTitleBarExtras = 170;

}  // namespace

// The caller receives the box unshown and decides when it ends; a parent, if given, deletes it at
// the latest with itself.
QMessageBox* make_message_box(MessageKind kind, QWidget* parent, const QString& title, const QString& text) {
    struct Shape {
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
    };
    const Shape shape = [kind]() -> Shape {
        switch (kind) {
            case MessageKind::Info:
                return {QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok};
            case MessageKind::Warning:
                return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
            case MessageKind::Error:
                return {QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok};
            case MessageKind::YesNo:
                return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
            case MessageKind::YesNoInfo:
                return {QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
            // No is the default here, so pressing Enter straight away refuses the deletion.
            case MessageKind::ConfirmDelete:
                return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
            // Leaves the switch for the return below, which also covers a kind outside the
            // enumerators.
            case MessageKind::YesNoCancel:
                break;
        }
        // The one yes/no/cancel question warns that edits may be lost.
        return {QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Cancel};
    }();
    auto* box = new QMessageBox(shape.icon, title, text, shape.buttons, parent);
    box->setDefaultButton(shape.default_button);
    // What a box says can be copied: an address to paste into a browser, an error to pass on.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box is as wide as its text asks; a short text under a longer title would cut the
    // title in the title bar ("Miss…ield"). Room for the title, the window icon and the
    // title bar's buttons keeps it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // Measured in the box's own font: a title 200 px wide asks for 200 + 170 = 370 px.
        const int title_room = QFontMetrics(box->font()).horizontalAdvance(title) + kTitleBarExtras;
        // The spacer has no height and takes a new row after the last one across every column, so
        // it sets a least width without moving the icon, text or buttons. The layout owns it from
        // here.
        grid->addItem(new QSpacerItem(title_room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

// The order of the texts carries meaning: the first is the default, the last is the way out. With
// "Replace", "Keep", "Cancel", Enter gives index 0 and Escape index 2; a single text is both.
QMessageBox* make_choice_box(QWidget* parent, const QString& title, const QString& text,
                             const QStringList& buttons) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    for (int i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        QPushButton* b = box->addButton(buttons[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        // These buttons have no standard-button value, so the name holds the index that choose
        // looks for.
        b->setObjectName(QString("choice_%1").arg(i));
        if (i == 0) box->setDefaultButton(b);
        if (last) box->setEscapeButton(b);
    }
    return box;
}

namespace {

// Runs the box until answered and gives the button chosen.
QMessageBox::StandardButton run_box(MessageKind kind, QWidget* parent, const QString& title,
                                    const QString& text) {
    std::unique_ptr<QMessageBox> box(make_message_box(kind, parent, title, text));
    box->exec();
    // A box that ended without a button gives NoButton, which the yes/no methods take as a refusal
    // because they test for Yes alone.
    return box->standardButton(box->clickedButton());
}

// The real message boxes and file dialogs; each blocks until answered.
class DialogPrompts : public Prompts {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override {
        run_box(MessageKind::Info, parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        run_box(MessageKind::Warning, parent, title, text);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        run_box(MessageKind::Error, parent, title, text);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return run_box(MessageKind::YesNo, parent, title, text) == QMessageBox::Yes;
    }
    bool ask_yes_no_info(QWidget* parent, const QString& title, const QString& text) override {
        return run_box(MessageKind::YesNoInfo, parent, title, text) == QMessageBox::Yes;
    }
    bool confirm_delete(QWidget* parent, const QString& title, const QString& text) override {
        return run_box(MessageKind::ConfirmDelete, parent, title, text) == QMessageBox::Yes;
    }
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override {
        const auto answer = run_box(MessageKind::YesNoCancel, parent, title, text);
        if (answer == QMessageBox::Yes) return Answer::Yes;
        if (answer == QMessageBox::No) return Answer::No;
        // Cancel and a box ended without a button both arrive here.
        return Answer::Cancel;
    }
    int choose(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override {
        std::unique_ptr<QMessageBox> box(make_choice_box(parent, title, text, buttons));
        box->exec();
        const QAbstractButton* clicked = box->clickedButton();
        // Names are compared, not texts, so two buttons with the same text stay distinct.
        for (int i = 0; clicked && i < buttons.size(); ++i)
            if (clicked->objectName() == QString("choice_%1").arg(i)) return i;
        // Without a match the last text counts as chosen: for three buttons, 3 - 1 = 2. An empty
        // list gives -1.
        return int(buttons.size()) - 1;
    }
    QString choose_item(QWidget* parent, const QString& title, const QString& label,
                        const QStringList& items) override {
        bool ok = false;
        // Starts on item 0, and the false keeps the list from being edited, so an accepted text
        // comes from items.
        const QString item = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
        // A cancelled choice and an accepted empty item both satisfy isEmpty().
        return ok ? item : QString();
    }
    QString open_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir) override {
        return QFileDialog::getOpenFileName(parent, title, start_dir, filter_text(filters));
    }
    QStringList open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters) override {
        return QFileDialog::getOpenFileNames(parent, title, {}, filter_text(filters));
    }
    QString save_file(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                      const QString& start_dir) override {
        // The dialog accepts an existing file without asking, so the question about overwriting is
        // left to the caller.
        return QFileDialog::getSaveFileName(parent, title, start_dir, filter_text(filters), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

private:
    // The name "Text files" with the patterns "*.txt *.csv" becomes "Text files (*.txt *.csv)";
    // Qt's file dialogs expect ";;" between filters.
    static QString filter_text(const QList<FileFilter>& filters) {
        QStringList parts;
        for (const FileFilter& f : filters) parts << QString("%1 (%2)").arg(f.name, f.patterns);
        return parts.join(";;");
    }
};

Prompts* installed = nullptr;

}  // namespace

Prompts& Prompts::current() {
    static DialogPrompts real;
    // Chosen anew at each call, so a reference kept from before an install still names the former
    // prompts.
    return installed ? *installed : real;
}

// Only the pointer is kept: the object must outlive its installation, and nullptr brings the real
// dialogs back.
void Prompts::install(Prompts* prompts) { installed = prompts; }

}  // namespace tallyport
