/*
 * Brings the program's windows into repeatable states for pictures, with generated input
 * workbooks, a standing clock, a scratch home folder and prompts that stay open instead of waiting
 * for an answer. WindowStates owns the main window and the prompts; build() clears away the
 * previous scene's windows and passes itself to the scene's function, which can use the public
 * steps to create a window, run a transform or import lists. use_picture_screen() has to come
 * before the QApplication, because Qt reads the platform variables while that is constructed. The
 * later steps need the application, since they progress by processing its events.
 */
#include "tools/screenshot/window_states.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "data/folders.h"
#include "data/local_clock.h"
#include "engine/xlsx/read_workbook.h"
#include "engine/xlsx/write_workbook.h"
#include "tools/samples/demo_sample.h"
#include "tools/samples/export_workbook.h"
#include "tools/screenshot/screen_picture.h"
#include "ui/dialogs/mapping_import.h"
#include "ui/ledgerbeam_app.h"
#include "ui/path_text.h"
#include "ui/summary_reader.h"
#include "ui/transform_flow.h"

namespace tallyport::shots {
namespace fs = std::filesystem;
namespace {

// For fixed, real dates: the result of from_fields() is dereferenced without a test.
DateTime at(int year, int month, int day, int hour, int minute) {
    return *DateTime::from_fields(year, month, day, hour, minute, 0);
}

void stand_clock_at(DateTime when) {
    // The moment is captured by value, so each reading gives the same time until the clock is set
    // again.
    set_local_clock_for_testing([when] { return when; });
}

[[noreturn]] void not_reached(const std::string& what) { throw std::runtime_error(what); }

// Read in binary so that line ends stay as they are in the file and can be written out again
// unchanged.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Several passes, because handling one event can post others. Deferred deletions are sent
// explicitly, as processEvents() alone does not reliably carry out deleteLater(). It does not wait
// for timers or threads; wait_for() is for those.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The one writable copy, created on first use. Only use_picture_screen() changes it; other code
// reads it through picture_screen(). Until then it holds the defaults of PictureScreen.
PictureScreen& screen_in_use() {
    static PictureScreen screen;
    return screen;
}

const PictureScreen& picture_screen() { return screen_in_use(); }

void use_picture_screen(const fs::path& folder, PictureScreen screen) {
    screen_in_use() = screen;
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // A platform chosen by the caller is left alone, including "offscreen" with options of its
    // own. The screen is already stored by then, so picture_screen() still reports the requested
    // values although no platform setting was written.
    if (!asked.isEmpty() && asked != "offscreen") return;
    const fs::path description = folder / "picture_screen.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // platform plugin reads it.
    std::ofstream(description) << "{\"screens\": [{\"name\": \"Picture\", \"x\": 0, \"y\": 0, \"width\": "
                               << screen.width << ", \"height\": " << screen.height
                               << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + description.string().c_str());
    // The display scaling as Windows applies it to a DPI-aware program: the windows are laid out
    // in pixels / scale and drawn at the screen's pixels.
    if (screen.scale_percent != 100)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.scale_percent / 100.0));
}

// Processes events while it waits, so that queued signals can arrive and change what done() sees.
// The condition is tested before the time, so one that already holds succeeds even with a timeout
// of 0, and one met in the last pass still counts.
bool wait_for(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// --- PicturePrompts ---

PicturePrompts::PicturePrompts() = default;
PicturePrompts::~PicturePrompts() = default;

void PicturePrompts::clear() { box_.reset(); }

// Uses show() rather than exec(), so the call returns to the asking code while the box stays on
// the screen for the picture. One box is held at a time: a new one replaces and destroys the last.
void PicturePrompts::keep(MessageKind kind, QWidget* parent, const QString& title, const QString& text) {
    box_.reset(make_message_box(kind, parent, title, text));
    box_->show();
    settle();
}

void PicturePrompts::info(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::Info, parent, title, text);
}
void PicturePrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::Warning, parent, title, text);
}
void PicturePrompts::error(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::Error, parent, title, text);
}
bool PicturePrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::YesNo, parent, title, text);
    // Declines, so the code that asked goes on as after a "no" while its question stays visible.
    return false;
}
bool PicturePrompts::ask_yes_no_info(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::YesNoInfo, parent, title, text);
    return false;
}
bool PicturePrompts::confirm_delete(QWidget* parent, const QString& title, const QString& text) {
    keep(MessageKind::ConfirmDelete, parent, title, text);
    return false;
}
Prompts::Answer PicturePrompts::ask_yes_no_cancel(QWidget* parent, const QString& title,
                                                  const QString& text) {
    keep(MessageKind::YesNoCancel, parent, title, text);
    return Answer::Cancel;
}
int PicturePrompts::choose(QWidget* parent, const QString& title, const QString& text,
                           const QStringList& buttons) {
    box_.reset(make_choice_box(parent, title, text, buttons));
    box_->show();
    settle();
    // Gives index 1 for two or more buttons, 0 for a single one and -1 for an empty list.
    return buttons.size() > 2 ? 1 : int(buttons.size()) - 1;
}
// Hands out the queued paths in order, each once; with none left it returns a null string. Whoever
// triggers a file prompt must fill files_to_open first.
QString PicturePrompts::open_file(QWidget*, const QString&, const QList<FileFilter>&, const QString&) {
    if (files_to_open.empty()) return {};
    QString next = files_to_open.front();
    files_to_open.erase(files_to_open.begin());
    return next;
}

// --- WindowStates ---

WindowStates::WindowStates(const fs::path& work, const fs::path& sample_export)
    : work_(work), exports_(work / "exports") {
    // The home folder is redirected before a main window can exist, so that one never starts with
    // the user's own folders in these variables.
    const fs::path home = work_ / "home";
    fs::create_directories(home);
    for (const char* name : {"HOME", "LOCALAPPDATA"}) {
        // nullopt records that a variable was not set, which the destructor needs to tell apart
        // from one set to an empty text.
        saved_env_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<std::string>(qgetenv(name).toStdString())
                                          : std::nullopt);
        qputenv(name, QString::fromStdWString(home.wstring()).toLocal8Bit());
    }
    stand_clock_at(at(2024, 10, 21, 9, 30));
    Prompts::install(&prompts_);
    write_exports(sample_export);
}

WindowStates::~WindowStates() {
    // The windows go first, while the prompts and the standing clock are still installed, so that
    // code run by their closing does not meet the restored ones. settle() then finishes the
    // deferred deletions before Prompts loses its pointer to prompts_.
    close_windows();
    app_.reset();
    settle();
    Prompts::install(nullptr);
    set_local_clock_for_testing({});
    for (const auto& [name, value] : saved_env_)
        value ? qputenv(name.c_str(), QByteArray::fromStdString(*value)) : qunsetenv(name.c_str());
}

fs::path WindowStates::export_path(Export which) const {
    switch (which) {
        case Export::Unknowns:
            return exports_ / "CMD_Billing_Export_New_Jobs.xlsx";
        case Export::MissingColumn:
            return exports_ / "CMD_Billing_Export_Edited.xlsx";
        case Export::LargeBatch:
            return exports_ / "CMD_Billing_Export_Week_42.xlsx";
        // Leaves the switch for the return below, which also serves a value that no case names.
        case Export::Sample:
            break;
    }
    return exports_ / "CMD_Billing_Export_Sample.xlsx";
}

void WindowStates::write_exports(const fs::path& sample_export) {
    fs::create_directories(exports_);
    fs::copy_file(sample_export, export_path(Export::Sample), fs::copy_options::overwrite_existing);

    // The sample with a new customer, a new product and a town the tax mapping lacks, each on an
    // order of its own.
    std::vector<samples::ExportRow> rows = samples::make_demo_sample();
    std::vector<int64_t> orders;
    // Compares with the last number only, so the rows of an order must be adjacent: 7, 7, 8, 9, 9
    // gives 7, 8, 9.
    for (const samples::ExportRow& row : rows)
        if (orders.empty() || orders.back() != row.order) orders.push_back(row.order);
    if (orders.size() < 3) not_reached("the sample export has fewer than three orders");
    // The new product goes on the first row of the second order only. Customer and town are
    // changed on each row of their order, so that the order stays consistent in itself.
    bool product_changed = false;
    for (samples::ExportRow& row : rows) {
        if (row.order == orders[0]) row.customer = "Lakeshore Paving Co";
        if (row.order == orders[1] && !product_changed) {
            row.product_id = "FIBERMESH";
            row.product_name = "Fiber Mesh Additive";
            product_changed = true;
        }
        if (row.order == orders[2]) row.city = "Birchwood Falls";
    }
    samples::write_export_workbook(export_path(Export::Unknowns), rows);

    // The sample without its "Unit Price" column, as after an edit by hand.
    const DataTable sample = read_workbook(sample_export);
    std::vector<std::string> kept;
    for (const std::string& column : sample.columns())
        if (column != "Unit Price") kept.push_back(column);
    DataTable edited(kept);
    for (size_t r = 0; r < sample.row_count(); ++r) {
        std::vector<CellValue> values;
        for (const std::string& column : kept) values.push_back(sample.at(r, column));
        edited.append_row(std::move(values));
    }
    edited.settle_kinds_from_values();
    write_workbook(edited, export_path(Export::MissingColumn));

    // A week's dispatches, all known to the shipped mapping files: well over 100 orders.
    samples::ExportOptions week;
    week.seed = 42;
    week.max_days = 5;
    week.unmapped_town_rate = 0;
    samples::write_generated_export(export_path(Export::LargeBatch), week);
}

void WindowStates::close_windows() {
    // The kept message box goes before the windows are collected, so it is not among them.
    prompts_.clear();
    // Guarded pointers, because closing one window can destroy another in the list; its entry then
    // turns null and is skipped. The main window is left out and lives until app_ is reset.
    QList<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget != app_.get()) open.push_back(widget);
    // Dialogs opened over others go first, so that none is closed twice.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->isVisible()) (*it)->close();
    settle();
}

// Replaces the main window. The old one is destroyed and its deferred deletions are done before
// the new one is built, so the two never exist together. References from earlier app() calls are
// invalid afterwards.
LedgerbeamApp& WindowStates::fresh_app() {
    close_windows();
    app_.reset();
    settle();
    app_ = std::make_unique<LedgerbeamApp>(StartupFeatures{true, true, false});
    // A maximised window's borders lie beyond the screen: it is drawn without the offscreen frame.
    if (picture_screen().maximised) app_->setWindowFlag(Qt::FramelessWindowHint);
    app_->show();
    settle();
    if (picture_screen().maximised) {
        const QScreen* screen = app_->screen() ? app_->screen() : QGuiApplication::primaryScreen();
        // The least size as the window takes it from a screen whose task bar is drawn.
        app_->setMinimumSize(main_window_minimum(work_area(screen)));
        // Set after the minimum size, since Qt enlarges a geometry that is smaller than the
        // current minimum.
        app_->setGeometry(maximised_geometry(screen->geometry()));
        settle();
    }
    return *app_;
}

// Does not create the window: fresh_app() must have run, or this throws.
LedgerbeamApp& WindowStates::app() {
    if (!app_) not_reached("no main window");
    return *app_;
}

// Runs one export through the main window as a user would, by setting the file and clicking the
// button, and returns once the run is over. A run or a summary that does not finish in time
// throws, which ends the scene.
void WindowStates::transform(Export which, bool keep_ledger) {
    LedgerbeamApp& window = app();
    // Each run writes the journal's first name, not a "_v2" beside an earlier scene's journal.
    for (const auto& entry : fs::directory_iterator(exports_))
        if (entry.path().filename().string().starts_with("CMDtoSageBilling_")) fs::remove(entry.path());
    // Unless the caller keeps them, files from earlier runs whose names start with "conversions."
    // are removed, so that the scene does not depend on which scenes came before it.
    if (!keep_ledger) {
        for (const auto& entry : fs::directory_iterator(get_user_data_dir()))
            if (entry.path().filename().string().starts_with("conversions.")) fs::remove(entry.path());
    }
    window.set_cmd_file(qt_text_of_path(export_path(which)));
    // The summary must be in before the click, so that the reading and the run do not overlap.
    wait_for_summary();
    int returns_to_idle = 0;
    // Connected before the click, so a run that ends within click() is counted too.
    const auto connection =
        QObject::connect(&window, &LedgerbeamApp::runFinished, [&returns_to_idle] { ++returns_to_idle; });
    window.transform_btn()->click();
    const bool idle = wait_for([&] { return returns_to_idle > 0; });
    // The slot refers to a local counter, so the connection must end before this function does,
    // also after a timeout; hence it comes before the throw.
    QObject::disconnect(connection);
    if (!idle) not_reached("the run did not come back to idle");
    // The signal is not taken as the worker's end: the worker is awaited as well, before a later
    // scene can replace the window.
    window.flow().wait_for_worker();
    settle();
}

void WindowStates::wait_for_summary() {
    if (!wait_for([this] { return !app().summary_reader().reading(); }))
        not_reached("the export's summary was not read");
    settle();
}

// Imports the customer list three times with the clock at three successive Mondays, so that the
// earlier imports are there to show. The flag is set before the work: later calls return at once,
// even after an attempt that failed.
void WindowStates::make_history_copies() {
    if (history_made_) return;
    history_made_ = true;
    if (!app_) fresh_app();
    // The shipped list as it grew: fewer customers in the earlier weeks.
    const std::string shipped = text_of(get_resource_path(fs::path("mapping") / "sage_CustomerList.CSV"));
    std::vector<std::string> lines;
    for (size_t start = 0; start < shipped.size();) {
        // Ends just past the newline, or at the end of the text when the last line has none:
        // "a\nb" gives "a\n", then find() returns npos, min() picks index 2 and the piece is "b".
        // An empty text never enters the loop, so size() - 1 cannot wrap.
        const size_t end = std::min(shipped.find('\n', start), shipped.size() - 1) + 1;
        lines.push_back(shipped.substr(start, end - start));
        start = end;
    }
    const struct {
        DateTime when;
        size_t dropped_lines;
    } weeks[] = {{at(2024, 10, 7, 8, 5), 12}, {at(2024, 10, 14, 8, 12), 6}, {at(2024, 10, 21, 8, 2), 0}};
    const fs::path list = exports_ / "sage_CustomerList_export.CSV";
    for (const auto& week : weeks) {
        // Lines are dropped from the end only if at least two remain: 20 lines less 12 keeps 8,
        // while a list of 10 is kept whole. The test also keeps the unsigned subtraction from
        // wrapping.
        const size_t kept =
            lines.size() > week.dropped_lines + 1 ? lines.size() - week.dropped_lines : lines.size();
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        for (size_t i = 0; i < kept; ++i) out << lines[i];
        // Closed here so that the whole list is on disk before the import reads it.
        out.close();
        // The clock is moved before the import, so that the import runs at this week's moment.
        stand_clock_at(week.when);
        // Queued anew for each import, because open_file() removes the path it returns.
        prompts_.files_to_open = {qt_text_of_path(list)};
        const bool imported = import_mapping_list(&app(), ListKind::Customers, app().mapping_files());
        // Cleared before the result is tested, so no box stays open when the import fails.
        prompts_.clear();
        if (!imported) not_reached("the customer list import failed");
    }
    // Back to the constructor's moment, on which the other scenes rely.
    stand_clock_at(at(2024, 10, 21, 9, 30));
}

// The returned window is not handed over to the caller: the next build() closes it if it is a
// dialog, while the main window stays until a scene asks for a fresh one. Exceptions from a scene
// pass through.
QWidget* WindowStates::build(const Scene& scene) {
    close_windows();
    QWidget* window = scene.build(*this);
    settle();
    return window;
}

}  // namespace tallyport::shots
