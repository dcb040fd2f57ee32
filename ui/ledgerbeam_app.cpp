/*
 * Builds the main window, keeps the path of the chosen export and puts the state and results of a
 * run on screen. Typing, Browse, a drop and Clear all lead to set_cmd_file, which sets the summary
 * reader to work; the drop zone is drawn again when the reader reports back. The run itself is
 * left to TransformFlow, while methods such as update_progress, show_invoices and show_run_state
 * change the widgets. The update check answers through a mailbox shared with the window and
 * guarded by a mutex. The destructor empties that mailbox first and then waits for the worker.
 */
#include "ui/ledgerbeam_app.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <iostream>
#include <mutex>

#include "data/folders.h"
#include "data/history.h"
#include "data/update_check.h"
#include "engine/journal/journal_preview.h"
#include "engine/run/file_summary.h"
#include "engine/run/journal_figures.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/data_management_dialog.h"
#include "ui/dialogs/update_notice.h"
#include "ui/dialogs/verify_import_dialog.h"
#include "ui/dialogs/web_address.h"
#include "ui/path_text.h"
#include "ui/platform/platform.h"
#include "ui/platform/prompts.h"
#include "ui/summary_reader.h"
#include "ui/transform_flow.h"
#include "ui/widgets/accessible_text.h"
#include "ui/widgets/drop_zone.h"
#include "ui/widgets/invoices_view.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/look.h"
#include "ui/widgets/sized_text.h"
#include "ui/window_shortcuts.h"

namespace tallyport {

// The update thread outlives nothing it may not: it posts only while the window still exists,
// and the window withdraws its address under the same lock before it goes.
struct UpdateMailbox {
    // Held by the callback from its null test until its call is queued, so the destructor cannot
    // get past its own lock in between.
    std::mutex mutex;
    // Null until start_update_check sets it and again once the destructor has begun; a result that
    // finds null is dropped.
    LedgerbeamApp* app = nullptr;
};

namespace {

const char* kInitialResults =
    "Transform a file to see the summary here.\n\n"
    "1. Drop or browse for a CMD export file\n"
    "2. Click 'Transform & Save'\n"
    "3. Results will appear here";

QLabel* coloured_label(const QString& text, const QFont& font, const char* colour) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1;").arg(colour));
    return label;
}

// What the window's scroll area holds. A scroll area makes its content as tall as the content's
// height for the width it gets, which counts the logo at its full height; this content counts it
// at the least it can shrink to, so that a short window shrinks the logo before it scrolls.
class WindowContent : public QWidget {
public:
    // The slack is what the logo can give up. With a hint of 300 and a minimum of 80 it is 220, so
    // a preferred height of 900 becomes 680, but not less than the layout's own minimum. findChild
    // searches all levels, which it must, as the logo sits inside the left column. When the logo
    // is plain text none is found and the slack is 0.
    int heightForWidth(int width) const override {
        const int preferred = QWidget::heightForWidth(width);
        const auto* logo = findChild<ShrinkingLogo*>();
        const int slack = logo ? logo->sizeHint().height() - logo->minimumSizeHint().height() : 0;
        return std::max(layout() ? layout()->minimumSize().height() : 0, preferred - slack);
    }
};

QString resource(const char* name) { return qt_text_of_path(get_resource_path(name)); }

QFont bold_font(const char* family, int points) {
    QFont font(family, points);
    font.setBold(true);
    return font;
}

}  // namespace

// Adds 40 pixels each way and then applies the floor: 900 x 700 becomes 1000 x 740, the width of
// 940 being lifted to 1000.
QSize main_window_size(QSize asked) {
    return {std::max(asked.width() + 40, 1000), std::max(asked.height() + 40, 550)};
}

// On a small screen the floor gives way to the room left beside the frame, the same room
// main_window_geometry cuts the size to, so the minimum does not push the window past the screen.
QSize main_window_minimum(QRect available) {
    return QSize(1000, 550).boundedTo(available.size() - FRAME_ALLOWANCE);
}

// The offsets are for the size with its frame, while the rectangle returned holds the size without
// it. That suits size_and_place, because for a window move() counts the frame and resize() does
// not. The area's own x and y are added since it need not begin at 0, as with a taskbar on the
// left or a second screen.
QRect main_window_geometry(QSize asked, QRect available) {
    const QSize room = available.size() - FRAME_ALLOWANCE;
    const QSize size = main_window_size(asked).boundedTo(room);
    // Centred with its frame, so that the title bar lies inside the screen too.
    return {available.x() + centred_offset(available.width(), size.width() + FRAME_ALLOWANCE.width()),
            available.y() + centred_offset(available.height(), size.height() + FRAME_ALLOWANCE.height()),
            size.width(), size.height()};
}

// The flow and the reader are made before setup_ui, whose widgets are wired to methods that use
// them, and the size is worked out after the content is built. observing_cmd_file_ is set last:
// before that, set_cmd_file stores a path and fills the entry but starts no reading.
LedgerbeamApp::LedgerbeamApp(StartupFeatures features, QWidget* parent)
    : QWidget(parent), features_(features), update_mailbox_(std::make_shared<UpdateMailbox>()) {
    setWindowTitle("Tallyport");
    const QString icon = resource("tallyport.ico");
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    flow_ = new TransformFlow(*this);
    summary_reader_ = new SummaryReader(this);
    // The user may have chosen another export while this one was read; the compare ignores a
    // summary that comes too late.
    connect(summary_reader_, &SummaryReader::summary_ready, this, [this](const QString& path) {
        if (path == cmd_file_) update_drop_zone();
    });
    setup_ui();
    try {
        load_default_paths(mapping_files_);
    } catch (const std::exception&) {
        // Without a data folder the paths stay as found so far; a run then says what is missing.
    }
    size_and_place();
    clean_up_old_history_copies();
    start_update_check();
    observing_cmd_file_ = true;
}

LedgerbeamApp::~LedgerbeamApp() {
    {
        // From here on no update notice can be queued for this window, and Qt drops one already
        // queued together with its receiver. The block ends the lock before the check is let go,
        // so a callback still waiting for the mutex can get it, find null and return.
        std::lock_guard lock(update_mailbox_->mutex);
        update_mailbox_->app = nullptr;
    }
    update_check_.reset();
    // Waits while the widgets still stand: the child widgets are deleted in QWidget's destructor,
    // which runs after this body.
    flow_->wait_for_worker();
}

void LedgerbeamApp::set_cmd_file(const QString& path) {
    cmd_file_ = path;
    // An empty path leaves the folder alone, so after Clear the next Browse still opens where the
    // last export was.
    if (!path.isEmpty()) last_export_folder_ = QFileInfo(path).absolutePath();
    // When the call comes from typing, the texts are already equal and the entry is left alone;
    // setText would throw the cursor to the end after each key.
    if (path_entry_ && path_entry_->text() != path) path_entry_->setText(path);
    // The reader is told before the zone is drawn, because update_drop_zone asks it for the
    // summary of the new path.
    if (!observing_cmd_file_) return;
    if (path.isEmpty())
        summary_reader_->forget();
    else
        summary_reader_->read(path);
    update_drop_zone();
}

void LedgerbeamApp::setup_styles() {
    apply_look(*qApp);
    setAutoFillBackground(true);
    // The colour goes into the palette's Window role, which the scroll area in setup_ui also uses
    // for its background, so both show the same grey.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor("#f5f5f5"));
    setPalette(background);
}

void LedgerbeamApp::setup_ui() {
    setup_styles();
    // The content scrolls when the window is smaller than it can shrink to (a laptop screen at
    // 150 % or 200 %), instead of its rows being drawn over each other.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area fit the content to its own width and ask WindowContent for the height;
    // without it the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Window);
    content_ = new WindowContent;
    scroll->setWidget(content_);
    outer->addWidget(scroll);
    auto* grid = new QGridLayout(content_);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(15);
    grid->setVerticalSpacing(0);
    // The left column spans both rows, with the results and the footer stacked beside it. Only
    // column 1 and row 0 stretch, so the room gained by a larger window goes to the results.
    grid->addWidget(build_left_column(), 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(build_right_column(), 0, 1);
    grid->addWidget(build_footer(), 1, 1, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    // Writes into status_text_, so it has to come after build_right_column.
    update_status(kInitialResults);
    add_window_shortcuts(*this);
    run_state_ = RunState::Idle;
}

QWidget* LedgerbeamApp::build_left_column() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_logo(), 0, Qt::AlignLeft);
    layout->addSpacing(5);
    layout->addWidget(build_export_group());
    layout->addSpacing(15 + 10);
    layout->addWidget(build_button_row());
    layout->addSpacing(5 + 15);
    layout->addWidget(build_progress_area());
    layout->addSpacing(5);
    layout->addStretch(1);
    return column;
}

// The name in large type stands in when images are off, or the picture is missing or cannot be
// read; the last two both arrive as a null image.
QWidget* LedgerbeamApp::build_logo() {
    if (features_.images) {
        const QString path = resource("new_logo.png");
        const QImage artwork = QFile::exists(path) ? QImage(path) : QImage();
        // 300 px high where there is room; on a short screen it gives way before anything is cut.
        if (!artwork.isNull() && artwork.height() > 0) return new ShrinkingLogo(artwork, 300, 80);
    }
    return coloured_label("Tallyport", bold_font("Segoe UI", 42), "#2c3e50");
}

QWidget* LedgerbeamApp::build_export_group() {
    auto* group = new QGroupBox("  CMD Cloud Export  ");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(0);

    drop_zone_ = new DropZone(features_.drag_and_drop);
    connect(drop_zone_, &DropZone::clicked, this, &LedgerbeamApp::browse_cmd);
    connect(drop_zone_, &DropZone::drag_entered, this, &LedgerbeamApp::handle_drag_enter);
    connect(drop_zone_, &DropZone::drag_left, this, &LedgerbeamApp::handle_drag_leave);
    connect(drop_zone_, &DropZone::dropped, this, &LedgerbeamApp::handle_drop);
    layout->addWidget(drop_zone_);
    layout->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    path_entry_ = new QLineEdit;
    path_entry_->setFont(QFont("Segoe UI", 9));
    path_entry_->setMinimumWidth(QFontMetrics(path_entry_->font()).averageCharWidth() * 50);
    // textEdited is sent for the user's typing and not for setText, so set_cmd_file can write to
    // the entry without being called again.
    connect(path_entry_, &QLineEdit::textEdited, this, &LedgerbeamApp::set_cmd_file);
    row->addWidget(path_entry_, 1);
    row->addSpacing(8);
    browse_btn_ = new QPushButton("Browse");
    connect(browse_btn_, &QPushButton::clicked, this, &LedgerbeamApp::browse_cmd);
    row->addWidget(browse_btn_);
    row->addSpacing(5);
    clear_btn_ = new QPushButton("Clear");
    set_button_style(clear_btn_, ButtonStyle::Close);
    connect(clear_btn_, &QPushButton::clicked, this, &LedgerbeamApp::clear_cmd_file);
    row->addWidget(clear_btn_);
    layout->addLayout(row);

    update_drop_zone();
    return group;
}

QWidget* LedgerbeamApp::build_button_row() {
    auto* row_widget = new QWidget;
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The doubled ampersand shows as one; a single one would be taken as the mark of a shortcut
    // key.
    transform_btn_ = new QPushButton("✨ Transform && Save");
    set_button_style(transform_btn_, ButtonStyle::Accent);
    connect(transform_btn_, &QPushButton::clicked, this, &LedgerbeamApp::transform);
    row->addWidget(transform_btn_);
    row->addStretch(1);
    data_btn_ = new QPushButton("📁 Data");
    connect(data_btn_, &QPushButton::clicked, this, &LedgerbeamApp::show_data_management);
    row->addWidget(data_btn_);
    row->addSpacing(5);
    tutorials_btn_ = new QPushButton("🌐 Tutorials");
    connect(tutorials_btn_, &QPushButton::clicked, this, &LedgerbeamApp::open_tutorials);
    row->addWidget(tutorials_btn_);
    row->addSpacing(5);
    about_btn_ = new QPushButton("ℹ️ About");
    connect(about_btn_, &QPushButton::clicked, this, &LedgerbeamApp::show_about);
    row->addWidget(about_btn_);
    return row_widget;
}

QWidget* LedgerbeamApp::build_progress_area() {
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    progress_label_ = new QLabel;
    progress_label_->setAccessibleName("Progress");
    set_status_style(progress_label_);
    layout->addWidget(progress_label_);
    layout->addSpacing(5);
    progress_bar_ = new QProgressBar;
    progress_bar_->setRange(0, 0);  // indeterminate
    progress_bar_->setTextVisible(false);
    progress_bar_->setFixedHeight(8);
    progress_bar_->setMinimumWidth(400);
    // The hidden bar keeps its space, so the column does not jump when a run starts or ends.
    QSizePolicy keep_place = progress_bar_->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    progress_bar_->setSizePolicy(keep_place);
    progress_bar_->hide();
    layout->addWidget(progress_bar_);
    return area;
}

QWidget* LedgerbeamApp::build_right_column() {
    auto* group = new QGroupBox("  Results  ");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(15, 15, 5, 15);
    auto* text = new SizedText(15, 45);
    text->setFont(QFont("Consolas", 10));
    text->setFrameShape(QFrame::NoFrame);
    text->setStyleSheet("QPlainTextEdit { background-color: #fafafa; }");
    // Both pointers lead to the same widget: status_text_ serves plain text, summary_text_
    // prepared text and its look. Whichever is written last is what the Summary tab shows.
    status_text_ = text;
    summary_text_ = text;
    status_text_->setAccessibleName("Summary");
    results_tabs_ = new QTabWidget;
    results_tabs_->setObjectName("results_tabs");
    results_tabs_->setAccessibleName("Results");
    results_tabs_->addTab(status_text_, "Summary");
    // The invoices, and under them what the journal holds in all: the figure to check in Sage.
    auto* invoices_page = new QWidget;
    auto* invoices_layout = new QVBoxLayout(invoices_page);
    invoices_layout->setContentsMargins(0, 0, 0, 0);
    invoices_layout->setSpacing(4);
    invoices_view_ = new InvoicesView;
    invoices_view_->setAccessibleName("Invoices");
    // The current line's every field whole: at the default size the text columns are cut. The
    // user may give the list more room; on a short screen the pane gives way to three lines.
    // Six fields, two of which may wrap: a description and the figures.
    auto* details = new SizedText(8, 45);
    details->setObjectName("invoice_details");
    details->setAccessibleName("Selected line");
    details->setFont(invoices_view_->font());
    details->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details->setStyleSheet("QPlainTextEdit { background-color: #fafafa; }");
    details->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Three lines plus the frame and the document margin at both edges: with a line spacing of 15,
    // a frame of 1 and a margin of 4 that is 45 + 2 + 8 = 55 pixels.
    details->setMinimumHeight(QFontMetrics(details->font()).lineSpacing() * 3 + 2 * details->frameWidth() +
                              2 * int(details->document()->documentMargin()));
    connect(invoices_view_, &InvoicesView::current_details_changed, details, &QPlainTextEdit::setPlainText);
    invoice_details_ = details;
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName("invoices_split");
    // Neither pane can be dragged down to nothing, and the stretch factors below give added height
    // to the list rather than to the details.
    split->setChildrenCollapsible(false);
    split->addWidget(invoices_view_);
    split->addWidget(details);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    invoices_layout->addWidget(split, 1);
    invoices_total_ = new QLabel;
    invoices_total_->setObjectName("invoices_total");
    invoices_total_->setAccessibleName("Journal total");
    invoices_total_->setFont(bold_font("Segoe UI", 10));
    invoices_total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    invoices_total_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    invoices_layout->addWidget(invoices_total_);
    results_tabs_->addTab(invoices_page, "Invoices");
    // Index 1 is the Invoices tab because it is added second. show_invoices and hide_invoices use
    // the same number, so a tab put in before it would mean changing all three.
    results_tabs_->setTabVisible(1, false);
    layout->addWidget(results_tabs_);
    verify_btn_ = verify_import_button();  // shown once a run has written a journal
    verify_btn_->hide();
    layout->addWidget(verify_btn_, 0, Qt::AlignLeft);
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 5);
    holder_layout->addWidget(group);
    return holder;
}

QWidget* LedgerbeamApp::build_footer() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(coloured_label("Made for", QFont("Segoe UI", 11), "#95a5a6"), 0, Qt::AlignVCenter);
    const QString client_logo = resource("norrow_logo.png");
    if (features_.images && QFile::exists(client_logo)) {
        row->addSpacing(10);
        const QPixmap logo = load_logo(client_logo, 75, devicePixelRatioF());
        if (logo.isNull()) {
            row->addWidget(coloured_label("Norrow Concrete", bold_font("Segoe UI", 11), "#2c3e50"));
        } else {
            auto* label = new QLabel;
            label->setPixmap(logo);
            row->addWidget(label);
        }
    }
    return footer;
}

// A QScrollArea caps its own size hint, so the window passes on the hint of the content inside it.
// Before setup_ui has made the content, the base class answers.
QSize LedgerbeamApp::sizeHint() const { return content_ ? content_->sizeHint() : QWidget::sizeHint(); }

// Activating the layouts, the inner one first, makes the size hint count the widgets although the
// window has not been shown yet.
void LedgerbeamApp::size_and_place() {
    content_->layout()->activate();
    layout()->activate();
    const QRect place = main_window_geometry(sizeHint(), available_screen_area(this));
    setMinimumSize(main_window_minimum(available_screen_area(this)));
    resize(place.size());
    move(place.topLeft());
}

void LedgerbeamApp::clean_up_old_history_copies() {
    try {
        // Called from the constructor, so anything thrown and not caught here would keep the
        // window from opening.
        const int deleted = cleanup_old_backups();
        if (deleted > 0) std::cout << "Auto-cleanup: deleted " << deleted << " old backup(s)" << std::endl;
    } catch (...) {
        // The clean-up is housekeeping; the program works the same without it.
    }
}

void LedgerbeamApp::start_update_check() {
    // Set before the check starts, since its result may arrive at once; finding null, the callback
    // would drop it.
    update_mailbox_->app = this;
    if (!features_.check_for_updates) return;
    // The callback holds no ownership: once the window and its mailbox are gone, lock() gives null
    // and a late result ends there.
    std::weak_ptr<UpdateMailbox> mailbox = update_mailbox_;
    try {
        update_check_ = check_updates_async([mailbox](const UpdateCheckResult& result) {
            const auto box = mailbox.lock();
            if (!box) return;
            std::lock_guard lock(box->mutex);
            LedgerbeamApp* app = box->app;
            if (!app) return;
            // The result is only a reference, while the queued call runs later, so the texts are
            // copied out here and captured by value.
            const QString latest = qt_text(result.latest_version_text());
            const QString address = qt_text(result.download_url_text());
            // Queued, so that the notice is opened by the event loop of the window's own thread;
            // widgets must not be touched from another one.
            QMetaObject::invokeMethod(
                app, [app, latest, address] { app->show_update_notification(latest, address); },
                Qt::QueuedConnection);
        });
    } catch (...) {
        // No thread, no check: nothing is shown either way.
    }
}

// The folder is tested each time, as it may have gone since, for example with a removed USB stick.
QString LedgerbeamApp::browse_start_folder() const {
    if (!last_export_folder_.isEmpty() && QFileInfo(last_export_folder_).isDir()) return last_export_folder_;
    return documents_folder();
}

void LedgerbeamApp::browse_cmd() {
    const QString chosen = Prompts::current().open_file(
        this, "Select CMD Billing Export", {{"Excel files", "*.xlsx *.xls"}, {"All files", "*.*"}},
        browse_start_folder());
    // An empty answer means nothing was picked and keeps the export already chosen, unlike Clear,
    // which passes an empty path on purpose.
    if (!chosen.isEmpty()) set_cmd_file(QDir::toNativeSeparators(chosen));
}

void LedgerbeamApp::clear_cmd_file() { set_cmd_file(QString()); }

void LedgerbeamApp::handle_drop(const QString& dropped_text) {
    const QString path = path_from_dropped_text(dropped_text);
    // Only the ending is tested here. Whether the workbook really is an export shows in the drop
    // zone once the reader has its summary.
    if (has_excel_ending(path)) {
        set_cmd_file(path);
        return;
    }
    // The export still chosen stays in view, not the drag's "Drop file here!".
    update_drop_zone();
    Prompts::current().warning(this, "Invalid File", "Please drop an Excel file (.xlsx or .xls)");
}

// Changes the look and leaves cmd_file_ alone, so handle_drag_leave can bring back the earlier
// state just by drawing the zone again.
void LedgerbeamApp::handle_drag_enter() {
    drop_zone_->show_look(DropZone::Look::DragOver, "📥 Drop file here!");
}

void LedgerbeamApp::handle_drag_leave() { update_drop_zone(); }

// Draws the zone afresh from cmd_file_ and the reader's summary, with no state of its own, so any
// change to either can simply call it. A path without a summary counts as still being read.
void LedgerbeamApp::update_drop_zone() {
    if (cmd_file_.isEmpty()) {
        drop_zone_->show_look(DropZone::Look::Idle,
                              "📂  Drag & Drop CMD Export File Here\n\nor click to browse");
        return;
    }
    const QString filename = qt_text_of_path(path_of_qt_text(cmd_file_).filename());
    const ExportSummary* summary = summary_reader_->summary_for(cmd_file_);
    if (!summary) {
        drop_zone_->show_look(DropZone::Look::Reading,
                              "⏳ " + filename + "\n\nReading…\n\nDrag another or click to change");
        return;
    }
    // A workbook that is no export (the tax mapping chosen by mistake) says so now, not at Transform.
    const bool refused = !summary->refusal.empty();
    const bool failed = summary->failed || refused;
    // A refusal gets the same error look as a failure but shows its own text; otherwise
    // summary->text is shown, also when failed is set.
    drop_zone_->show_look(failed ? DropZone::Look::Error : DropZone::Look::Chosen,
                          (failed ? "✗ " : "✓ ") + filename + "\n\n" +
                              qt_text(refused ? summary->refusal : summary->text) +
                              "\n\nDrag another or click to change");
}

// Empty as long as the reader has no summary for the chosen path.
QString LedgerbeamApp::get_file_summary() const {
    const ExportSummary* summary = summary_reader_->summary_for(cmd_file_);
    return summary ? qt_text(summary->text) : QString();
}

// The shared pointer keeps the snapshot alive for as long as the receiver holds it, even if the
// user picks another export meanwhile.
std::shared_ptr<const ExportSnapshot> LedgerbeamApp::take_export_snapshot() {
    return summary_reader_->take_snapshot(cmd_file_);
}

void LedgerbeamApp::closeEvent(QCloseEvent* event) {
    closed_ = true;
    QWidget::closeEvent(event);
    // Ends the event loop also while other windows of the program are still up; main() then
    // destroys the window, which waits for a run to finish writing its journal.
    QCoreApplication::quit();
}

void LedgerbeamApp::update_progress(const QString& message) {
    progress_label_->setText(message);
    progress_label_->setAccessibleDescription(words_without_emoji(message));
    QAccessibleEvent changed(progress_label_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    // Paints at once instead of waiting for the event loop, so the message is seen even if the
    // caller goes on to occupy this thread.
    progress_label_->repaint();
}

void LedgerbeamApp::show_invoices(PreparedInvoices& prepared) {
    invoices_view_->show_prepared(prepared);
    const std::vector<InvoicePreview>& invoices = invoices_view_->invoices();
    // Added up from the invoices the view now holds, so the line under the list agrees with it:
    // 100.50 and -20.25 give two invoices and 80.25.
    double total = 0;
    for (const InvoicePreview& invoice : invoices) total += invoice.total;
    invoices_total_->setText(
        qt_text("In the journal:  " + journal_figures_text(int64_t(invoices.size()), total + 0.0)));
    // Makes the tab available without selecting it, so the tab the user is looking at stays in
    // front.
    results_tabs_->setTabVisible(1, true);
    verify_btn_->show();
}

// The Summary tab is selected first because the Invoices tab, about to be hidden, may be the
// current one. The view, the details and the total are emptied too, so that figures of an earlier
// run cannot come back with the tab.
void LedgerbeamApp::hide_invoices() {
    results_tabs_->setCurrentIndex(0);
    results_tabs_->setTabVisible(1, false);
    invoices_view_->clear_lines();
    invoice_details_->clear();
    invoices_total_->clear();
    verify_btn_->hide();
}

void LedgerbeamApp::announce_outcome(const QString& text) { announce(progress_label_, text); }

void LedgerbeamApp::show_no_journal(const QString& summary) {
    // Also brings the Summary tab to the front, so the text written next is in view.
    hide_invoices();
    update_status(summary);
}

void LedgerbeamApp::update_status(const QString& text) { status_text_->setPlainText(text); }

void LedgerbeamApp::show_summary(PreparedText& text) { summary_text_->show_prepared(text); }

DocumentLook LedgerbeamApp::summary_look() const { return summary_text_->look(); }

void LedgerbeamApp::show_run_state(RunState state) {
    const bool was_busy = is_busy(run_state_);
    run_state_ = state;
    const bool busy = is_busy(state);
    // Enabled before the focus is given back below, as a disabled button cannot take it.
    transform_btn_->setEnabled(!busy);
    // While disabled, Transform passed the focus on to "📁 Data", where Enter would open Data
    // Management: it comes back once the run is over (for when the window is active again).
    if (was_busy && !busy) transform_btn_->setFocus(Qt::OtherFocusReason);
    progress_bar_->setVisible(busy);
    // Sent last, so that a listener finds the button and the bar in their final state. It goes out
    // for each call with a state that is not busy, even if the one before was not busy either.
    if (!busy) emit runFinished();
}

void LedgerbeamApp::transform() { flow_->transform(); }

void LedgerbeamApp::show_data_management() {
    // The hook, when set, takes the place of the usual dialog. The namespace in front of the free
    // function is needed here and in the two methods below that do the same, because the member of
    // the same name hides it.
    if (on_show_data_management)
        on_show_data_management(*this);
    else
        tallyport::show_data_management(*this);
}

void LedgerbeamApp::open_tutorials() {
    open_web_address(this, "Tutorials", TUTORIALS_BASE_URL, "The tutorials are at");
}

void LedgerbeamApp::show_about() { tallyport::show_about(this); }

// Reached from the update check through the queued call in start_update_check, and so runs in the
// window's thread.
void LedgerbeamApp::show_update_notification(const QString& latest_version, const QString& download_url) {
    tallyport::show_update_notification(this, latest_version, download_url);
}

}  // namespace tallyport
