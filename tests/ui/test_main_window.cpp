// The main window: the drop zone and its looks, the path entry, browsing, the window's size,
// the logos and their fall-backs.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

#include <QTest>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "app_fixture.h"
#include "data/folders.h"
#include "engine/os/utf8_path.h"
#include "ui/platform/platform.h"
#include "ui/summary_reader.h"
#include "ui/widgets/drop_zone.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/look.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

// The zone's words when no export is chosen. The tests compare against it at start, after a drag
// leaves, and after Clear, so a change of wording in the zone needs this one edit here.
const QString kIdleText = "📂  Drag & Drop CMD Export File Here\n\nor click to browse";

// Plays a whole drop without a mouse. The enter goes first because Qt hands a drop to the widget
// that accepted the drag's enter. sendEvent returns when the event is handled, so the events can
// live on the stack; data stays the caller's and must outlast the call.
void drop_mime(QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// A drop as a file manager makes it, with URLs. The drop has been handled when this returns, so
// the local QMimeData may go; a read it started can still be running.
void drop_files(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    drop_mime(target, &data);
}

// Adds nothing to AppTest: it gives these tests their suite name, while the window, the recorded
// prompts and the temporary folders come from the base.
class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, StartsIdleWithItsTitleAndInstructions) {
    LedgerbeamApp& w = make_app();
    EXPECT_EQ(w.windowTitle(), "Tallyport");
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Idle);
    EXPECT_EQ(w.status_text()->toPlainText(),
              "Transform a file to see the summary here.\n\n1. Drop or browse for a CMD export file\n"
              "2. Click 'Transform & Save'\n3. Results will appear here");
    EXPECT_TRUE(w.status_text()->isReadOnly());
    EXPECT_TRUE(w.progress_bar()->isHidden());
    EXPECT_EQ(w.progress_label()->text(), "");
    EXPECT_EQ(w.transform_btn()->text(), "✨ Transform && Save");  // shown as "✨ Transform & Save"
    // The test screen is 800 x 600: the window takes at most its area.
    EXPECT_EQ(w.minimumSize(), main_window_minimum(available_screen_area(&w)));
    EXPECT_GE(w.width(), w.minimumWidth());
    EXPECT_GE(w.height(), w.minimumHeight());
    // Group titles are compared whole, so the two spaces on either side belong to the expected
    // text.
    QStringList groups;
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_TRUE(groups.contains("  CMD Cloud Export  "));
    EXPECT_TRUE(groups.contains("  Results  "));
}

TEST_F(MainWindowTest, DroppingAnExcelFileChoosesItAndShowsItsSummary) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(fixture::export_sheet({ExportLine{}}), "March.xlsx");
    drop_files(w.drop_zone(), {QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    EXPECT_EQ(w.cmd_file().toStdString(), path.string());
    EXPECT_EQ(w.path_entry()->text().toStdString(), path.string());
    // Looked at before wait_for_summary, since the drop returns while the workbook is still to be
    // read. The file name is shown at once, the counts come later.
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Reading);
    EXPECT_EQ(w.drop_zone()->text(), "⏳ March.xlsx\n\nReading…\n\nDrag another or click to change");
    wait_for_summary();
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Chosen);
    // The table the summary was made from is kept for the Transform on the same file.
    const auto snapshot = w.take_export_snapshot();
    // An ASSERT, because the next line follows the pointer: a missing snapshot ends the test here
    // instead of crashing the whole run.
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->table().row_count(), 1u);
    // A default ExportLine is one row, hence one invoice, one ticket and one customer; the date
    // and the amount are that row's as well.
    EXPECT_EQ(w.drop_zone()->text(),
              "✓ March.xlsx\n\n📋 1 invoices  •  1 tickets  •  1 customers\n📅 03/03/25\n💰 $1,055.00"
              "\n\nDrag another or click to change");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindowTest, DroppingAnotherKindOfFileWarnsAndKeepsShowingTheChosenExport) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(fixture::export_sheet({ExportLine{}}));
    choose_export(path);
    wait_for_summary();
    // Taken after the summary has come, so the comparison below covers the counts and the amount
    // as well as the file name.
    const QString chosen = w.drop_zone()->text();
    // No such file is written by the test: the refusal rests on the ending. The drag's enter has
    // already changed the zone's look by then, so the refused drop has to put the old one back.
    drop_files(w.drop_zone(), {QUrl::fromLocalFile("/tmp/notes.txt")});
    EXPECT_EQ(w.cmd_file().toStdString(), path.string());
    // Not the drag's grey "Drop file here!": the export still chosen, with its summary, unread again.
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Chosen);
    EXPECT_EQ(w.drop_zone()->text(), chosen);
    EXPECT_FALSE(w.summary_reader().reading());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, "Invalid File");
    EXPECT_EQ(prompts.shown[0].text, "Please drop an Excel file (.xlsx or .xls)");
}

TEST_F(MainWindowTest, SeveralDroppedFilesTakeTheFirst) {
    LedgerbeamApp& w = make_app();
    // The second file has an ending that is refused. Taking the last file, or asking that each be
    // a workbook, would fail the check on the path.
    drop_files(w.drop_zone(),
               {QUrl::fromLocalFile("/nowhere/first.xlsx"), QUrl::fromLocalFile("/nowhere/second.txt")});
    // The chosen path is in the platform's own form: on Windows the expected text becomes
    // \nowhere\first.xlsx, elsewhere it stays as written.
    EXPECT_EQ(w.cmd_file(), QDir::toNativeSeparators("/nowhere/first.xlsx"));
    wait_for_summary();
    // A path that names nothing: the check-mark line, an empty summary, the closing line.
    EXPECT_EQ(w.drop_zone()->text(), "✓ first.xlsx\n\n\n\nDrag another or click to change");
}

// Some programs drop a path as plain text, wrapped in braces or quotes. The wrapping goes first
// and the ending is judged afterwards: {"/data/export.xls"} becomes /data/export.xls and is taken.
// Letter case does not matter to the ending but is kept in the path, and .xlsx in the middle of a
// name, as in export.xlsx.txt, does not count.
TEST_F(MainWindowTest, DroppedTextLosesBracesAndQuotes) {
    struct Case {
        QString dropped;
        QString expected_path;  // empty: refused
    } cases[] = {
        {"{/data/My Export.xlsx}", "/data/My Export.xlsx"},
        {"\"/data/export.xlsx\"", "/data/export.xlsx"},
        {"\"\"/data/export.xlsx\"", "/data/export.xlsx"},
        {"{\"/data/export.xls\"}", "/data/export.xls"},
        {"/data/EXPORT.XLSX", "/data/EXPORT.XLSX"},
        {"/data/export.xlsx.txt", ""},
        {"{/data/export.csv}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.toStdString());
        // A new window for each row, so that a refused text is compared with an empty choice and
        // not with the path the row before left behind.
        LedgerbeamApp& w = make_app();
        // The prompts belong to the fixture and outlive each window; without this the count below
        // would add up over the rows.
        prompts.shown.clear();
        QMimeData data;
        data.setText(c.dropped);
        drop_mime(w.drop_zone(), &data);
        EXPECT_EQ(w.cmd_file(), c.expected_path);
        // Each refusal brings exactly one prompt and an accepted path brings none.
        EXPECT_EQ(prompts.shown.size(), c.expected_path.isEmpty() ? 1u : 0u);
    }
}

TEST_F(MainWindowTest, DragOverLookAndLeavingRestoresTheZone) {
    LedgerbeamApp& w = make_app();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/x/a.xlsx")});
    // Sent by hand and not through drop_mime, which would drop at once and leave no moment to look
    // at the zone during the drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.drop_zone(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::DragOver);
    EXPECT_EQ(w.drop_zone()->text(), "📥 Drop file here!");
    // A drag that leaves has no drop after it, so the zone must restore itself. Nothing was chosen
    // before, which makes the idle look the right one to return to.
    QDragLeaveEvent leave;
    QApplication::sendEvent(w.drop_zone(), &leave);
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Idle);
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
}

TEST_F(MainWindowTest, WithoutDragAndDropTheZoneTakesNoDropsButStillBrowses) {
    // The first flag switches drag and drop, the second images: here drops are off and images on.
    LedgerbeamApp& w = make_app({false, true, false});
    EXPECT_FALSE(w.drop_zone()->acceptDrops());
    prompts.file_to_open = "/data/chosen.xlsx";
    left_click(w.drop_zone());
    EXPECT_EQ(w.cmd_file(), QDir::toNativeSeparators("/data/chosen.xlsx"));
}

TEST_F(MainWindowTest, BrowseAsksWithExcelFilterFirstAndCancelChangesNothing) {
    LedgerbeamApp& w = make_app();
    // Browsing does not judge the ending as a drop does: this .csv is taken, while a dropped one
    // is refused with a warning.
    prompts.file_to_open = "/data/anything.csv";  // whatever its ending
    w.browse_btn()->click();
    EXPECT_EQ(w.cmd_file(), QDir::toNativeSeparators("/data/anything.csv"));
    ASSERT_EQ(prompts.of_kind("open_file").size(), 1u);
    EXPECT_EQ(prompts.of_kind("open_file")[0].title, "Select CMD Billing Export");
    ASSERT_EQ(prompts.last_filters.size(), 2);
    EXPECT_EQ(prompts.last_filters[0].name, "Excel files");
    EXPECT_EQ(prompts.last_filters[0].patterns, "*.xlsx *.xls");
    EXPECT_EQ(prompts.last_filters[1].name, "All files");
    EXPECT_EQ(prompts.last_filters[1].patterns, "*.*");
    // An empty answer is how the dialog reports a cancel. The path from the first browse must
    // survive it.
    prompts.file_to_open.clear();
    w.browse_btn()->click();
    EXPECT_EQ(w.cmd_file(), QDir::toNativeSeparators("/data/anything.csv"));
}

// Started from its shortcut, the program's working folder is its own install folder: a browse
// starts where the user keeps exports instead.
TEST_F(MainWindowTest, BrowseStartsInTheLastExportsFolderElseInDocuments) {
    namespace fs = std::filesystem;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The ü makes the folder's name go through the UTF-8 conversions. On Windows path.string()
    // uses the system's code page instead, so this test turns paths into text with path_to_utf8.
    const fs::path exports = home.scratch() / "Exports ü";
    fs::create_directories(exports);
    const fs::path chosen = exports / "billing.xlsx";
    fixture::write_sheet(chosen, fixture::export_sheet({ExportLine{}}));
    const QString exports_folder = QFileInfo(QString::fromStdString(path_to_utf8(chosen))).absolutePath();

    LedgerbeamApp& w = make_app();
    // Browses once with the given answer and returns the folder the dialog was opened in, not the
    // file chosen. An empty answer cancels, which allows a look at the start folder without
    // changing it.
    auto browse = [&](const QString& answer) {
        prompts.file_to_open = answer;
        w.browse_btn()->click();
        return prompts.start_folders.back();
    };
    EXPECT_EQ(browse({}), documents);
    // If the working folder happened to be Documents, the check above could not tell the two
    // apart.
    EXPECT_NE(documents, QDir::currentPath());
    // The dialog opens before its answer is known, so this browse still starts in Documents; the
    // folder of the chosen file shows from the next one on.
    EXPECT_EQ(browse(QString::fromStdString(path_to_utf8(chosen))), documents);
    EXPECT_EQ(browse({}), exports_folder);
    // Its read done: Windows keeps a folder from being removed while a file in it is open.
    wait_for_summary();
    w.clear_btn()->click();
    EXPECT_EQ(browse({}), exports_folder);  // the choice cleared, its folder remembered
    // A remembered folder that no longer exists is passed over, and the browse falls back to
    // Documents.
    fs::remove_all(exports);
    EXPECT_EQ(browse({}), documents);
}

// Qt's GDI font engine crashes at start under some Windows setups: the program asks for
// DirectWrite itself, as the shortcut starts it with no setting, but never over a platform the
// environment names (the tests' offscreen one, a user's own choice).
TEST(StartUp, DirectWriteIsChosenOnlyWhenNoPlatformIsNamed) {
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    // Kept beside the value because an empty value and no variable at all are different states,
    // and the value alone would not say which one to restore.
    const bool was_set = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#ifdef _WIN32
    const QByteArray chosen = "windows:fontengine=directwrite";
#else
    // Outside Windows choose_font_engine must leave the variable alone. An unset variable reads as
    // empty, so one expected value serves both the unset and the empty row.
    const QByteArray chosen;
#endif
    struct Case {
        const char* named;  // nullptr: not set at all
        QByteArray expected;
    };
    // An empty value counts as no platform named, like an unset one. The last row names the
    // Windows platform with another option and must come through unchanged, without the font
    // engine added.
    for (const Case& c : {Case{nullptr, chosen}, Case{"", chosen}, Case{"offscreen", "offscreen"},
                          Case{"windows:darkmode=2", "windows:darkmode=2"}}) {
        SCOPED_TRACE(c.named ? c.named : "(unset)");
        if (c.named)
            qputenv("QT_QPA_PLATFORM", c.named);
        else
            qunsetenv("QT_QPA_PLATFORM");
        choose_font_engine();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.expected);
    }
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    if (was_set)
        qputenv("QT_QPA_PLATFORM", before);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

TEST_F(MainWindowTest, TypingInThePathEntryRefreshesAndClearReturnsToIdle) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(fixture::export_sheet({ExportLine{}}), "typed.xlsx");
    // Typing chooses the file with no button pressed: the path in the entry is the chosen export,
    // and its summary is read as after a drop.
    type_text(w.path_entry(), QString::fromStdString(path.string()));
    EXPECT_EQ(w.cmd_file().toStdString(), path.string());
    wait_for_summary();
    EXPECT_TRUE(w.drop_zone()->text().startsWith("✓ typed.xlsx\n\n📋 1 invoices"));
    w.clear_btn()->click();
    EXPECT_EQ(w.cmd_file(), "");
    EXPECT_EQ(w.path_entry()->text(), "");
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
}

TEST_F(MainWindowTest, AFolderAsExportShowsTheReadErrorInTheErrorLook) {
    LedgerbeamApp& w = make_app();
    // A folder exists but cannot be opened as a workbook, which tests a failing read; a path that
    // names nothing gives an empty summary instead.
    choose_export(home.scratch());
    wait_for_summary();
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Error);
    EXPECT_TRUE(w.drop_zone()->text().startsWith("✗ "));
    // What follows the colon is the reason for the failure, so the test fixes the words before it
    // and prints the full text when they are absent.
    EXPECT_TRUE(w.drop_zone()->text().contains("\n\nCould not read file: "))
        << w.drop_zone()->text().toStdString();
}

TEST_F(MainWindowTest, AWorkbookThatIsNoExportShowsTheRunsRefusalAtOnce) {
    const struct {
        const char* what;
        // A function and not a path, so that each workbook is made in its own round, after that
        // round's window exists.
        std::function<std::filesystem::path()> workbook;
        std::string sentence;
    } cases[] = {
        {"the tax mapping", [this] { return maps.tax; },
         "CMD file is missing required columns: Order, Customer, Product ID, Product Name\n\n"
         "This doesn't look like a valid CMD billing export."},
        {"an export without quantities",
         [this] {
             // An otherwise good export with one column taken out. The sentence must name that
             // column alone, where the tax mapping is told of four.
             return write_export(fixture::export_sheet({ExportLine{}}).without("Quantity"), "short.xlsx");
         },
         "CMD file is missing required columns: Quantity\n\nThis doesn't look like a valid CMD billing "
         "export."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LedgerbeamApp& w = make_app();
        const std::filesystem::path workbook = c.workbook();
        choose_export(workbook);
        wait_for_summary();
        EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Error);
        // The sentence holds a blank line of its own, so the zone shows four blocks: the name, the
        // missing columns, the verdict and the closing line.
        EXPECT_EQ(w.drop_zone()->text().toStdString(), "✗ " + workbook.filename().string() + "\n\n" +
                                                           c.sentence +
                                                           "\n\nDrag another or click to change");
        // The run, when asked all the same, refuses it in the same words.
        click_and_wait();
        EXPECT_TRUE(w.status_text()->toPlainText().contains(QString::fromStdString(c.sentence)))
            << w.status_text()->toPlainText().toStdString();
        // The refused run may leave dialogs open. They and the window go before the next case,
        // which builds its own.
        close_all_dialogs();
        destroy_app();
    }
}

// A read that waits until the test lets it go, as a big export or a file that never delivers
// its data would.
class HeldReads : public std::enable_shared_from_this<HeldReads> {
public:
    // The read holds the object: a reading thread may end after the test that started it.
    SummaryReader::ReadFunction function() {
        return [self = shared_from_this()](const std::filesystem::path& path,
                                           const std::shared_ptr<const ExportSnapshot>&) {
            std::unique_lock lock(self->mutex_);
            // Reads are known by file name without the folder: /data/big.xlsx is asked for as
            // "big.xlsx". Two exports of the same name in different folders would count as one.
            self->started_.push_back(path.filename().string());
            self->changed_.notify_all();
            // Waiting gives up the lock, so other reads can start and the test can call release
            // meanwhile. A name released before its read begins is found in the set and the read
            // goes straight through.
            self->changed_.wait(lock, [&] { return self->released_.count(path.filename().string()) > 0; });
            // A good result without a snapshot: the third field is the error flag, and the text
            // names the file so that a test can see whose read reached the zone.
            return ExportSummary{"read " + path.filename().string(), nullptr, false, {}};
        };
    }
    void release(const std::string& name) {
        std::lock_guard lock(mutex_);
        released_.insert(name);
        // Wakes every waiting thread, because held reads and started share one condition variable;
        // each checks its own condition again and goes back to waiting if it is not met.
        changed_.notify_all();
    }
    bool started(const std::string& name) {
        std::unique_lock lock(mutex_);
        // Returns true at once if the read has already begun. The ten seconds bound the wait, so a
        // read that does not start fails the test instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(started_.begin(), started_.end(), name) != started_.end();
        });
    }

private:
    // Guards both containers, which the test's thread and the reading threads share.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> released_;
};

TEST_F(MainWindowTest, TheSummaryIsReadOnAWorkerAndANewerChoiceReplacesAnOlderRead) {
    LedgerbeamApp& w = make_app();
    auto reads = std::make_shared<HeldReads>();
    // Set before the first choice, since choosing an export is what starts a read.
    w.summary_reader().set_read_function(reads->function());

    choose_export("/data/big.xlsx");  // returns while the read goes on
    ASSERT_TRUE(reads->started("big.xlsx"));
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Reading);
    EXPECT_EQ(w.drop_zone()->text(), "⏳ big.xlsx\n\nReading…\n\nDrag another or click to change");
    settle();  // the window goes on handling events meanwhile
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Reading);

    choose_export("/data/small.xlsx");
    // The first read is still held at this point, so the second must run beside it. A single queue
    // of reads would time out here.
    ASSERT_TRUE(reads->started("small.xlsx"));
    reads->release("small.xlsx");
    wait_for_summary();
    EXPECT_EQ(w.drop_zone()->text(), "✓ small.xlsx\n\nread small.xlsx\n\nDrag another or click to change");

    // The older read ends last: what it found is dropped.
    reads->release("big.xlsx");
    // A dropped result gives no signal to wait for. The pause lets the worker finish and hand over
    // what it found, and settle then handles it, so a late summary would show in the next check.
    QTest::qWait(100);
    settle();
    EXPECT_EQ(w.drop_zone()->text(), "✓ small.xlsx\n\nread small.xlsx\n\nDrag another or click to change");

    // Clearing during a read: the zone stays idle when the read ends.
    choose_export("/data/third.xlsx");
    ASSERT_TRUE(reads->started("third.xlsx"));
    // The choice is gone while its read is still held; the result released next belongs to no
    // chosen file.
    w.clear_btn()->click();
    reads->release("third.xlsx");
    QTest::qWait(100);
    settle();
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Idle);
}

TEST_F(MainWindowTest, AReadStillRunningWhenTheWindowGoesIsDropped) {
    auto reads = std::make_shared<HeldReads>();
    make_app().summary_reader().set_read_function(reads->function());
    choose_export("/data/endless.xlsx");
    // Makes sure a read is really under way. Without this the window might go before the worker
    // had begun, and nothing would be tested.
    ASSERT_TRUE(reads->started("endless.xlsx"));
    // The read is released only after this returns, so closing the window must not wait for the
    // worker: if it did, the test would hang here.
    destroy_app();
    reads->release("endless.xlsx");
    QTest::qWait(100);
    settle();  // nothing left to post to: no crash
}

TEST_F(MainWindowTest, ALongReadErrorWrapsInsideTheLeftColumn) {
    LedgerbeamApp& w = make_app();
    // Widths and scroll ranges mean something only after a shown window has been laid out, so the
    // measures the later checks compare with are taken after this.
    w.show();
    settle();
    const int zone_width = w.drop_zone()->width();
    QScrollArea* scroll = w.findChild<QScrollArea*>();
    QScrollBar* across = scroll->horizontalScrollBar();
    const int across_range = across->maximum();
    const int content_width = scroll->widget()->minimumSizeHint().width();
    const bool upright_bar_before = scroll->verticalScrollBar()->isVisible();
    // Four hundred letters without a space give ordinary word wrap no place to break, so the zone
    // has to break inside the word or grow wider.
    const std::string endless_word(400, 'x');
    // The function refers to endless_word in this test's frame, so the read must be over before
    // the test returns; wait_for_summary sees to that.
    w.summary_reader().set_read_function(
        [&](const std::filesystem::path&, const std::shared_ptr<const ExportSnapshot>&) {
            return ExportSummary{
                "Could not read file: " + endless_word + " and some words after it", nullptr, true, {}};
        });
    // The file name stands on the zone's first line and is just as unbroken, so it puts the same
    // strain on the width as the message.
    choose_export("/data/" + std::string(120, 'n') + ".xlsx");
    wait_for_summary();
    w.layout()->activate();
    settle();
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Error);
    // Neither the zone nor its column widened: the content asks for no more width, the Results
    // panel keeps its room. On a short screen (wine's) the taller zone can bring up the vertical
    // bar, which narrows the view by its own width and no more.
    EXPECT_EQ(w.drop_zone()->width(), zone_width);
    EXPECT_EQ(scroll->widget()->minimumSizeHint().width(), content_width);
    // True only if the bar came up through the longer text. One that was there from the start is
    // already part of across_range and earns no allowance.
    const bool upright_bar_appeared = scroll->verticalScrollBar()->isVisible() && !upright_bar_before;
    EXPECT_LE(across->maximum(),
              across_range + (upright_bar_appeared ? scroll->verticalScrollBar()->width() : 0));
    // All of the text is drawn: the zone grew downward to hold its wrapped lines.
    EXPECT_GE(w.drop_zone()->height(), w.drop_zone()->heightForWidth(w.drop_zone()->width()));
    // Shows that the check above asks something: the wrapped text needs more height than the
    // zone's minimum hint, so a layout that went by the hint alone would cut it off.
    EXPECT_GT(w.drop_zone()->heightForWidth(zone_width), w.drop_zone()->minimumSizeHint().height());
}

TEST_F(MainWindowTest, StartUpDeletesOldHistoryCopiesAndSaysSoOnStandardOutput) {
    const auto backups = get_backup_dir();
    // These two names carry a date and time from 2020 and count as old copies. notes.txt lies in
    // the same folder without such a name and must be left there.
    fixture::write_text(backups / "sage_CustomerList_20200101_120000.CSV", "old");
    fixture::write_text(backups / "TaxID_Mapping_20200102_120000.xlsx", "old");
    fixture::write_text(backups / "notes.txt", "not a history copy");
    std::ostringstream out;
    // Sends standard output into a string and keeps the former buffer. It must be put back before
    // out is destroyed, or std::cout would write to a buffer that no longer exists.
    std::streambuf* console = std::cout.rdbuf(out.rdbuf());
    make_app();
    std::cout.rdbuf(console);
    EXPECT_EQ(out.str(), "Auto-cleanup: deleted 2 old backup(s)\n");
    EXPECT_TRUE(std::filesystem::exists(backups / "notes.txt"));

    std::ostringstream again;
    console = std::cout.rdbuf(again.rdbuf());
    make_app();  // nothing left to delete: nothing printed
    std::cout.rdbuf(console);
    EXPECT_EQ(again.str(), "");
}

TEST(MainWindowSize, TheWindowTakesAtMostTheAvailableAreaAndIsCentredInIt) {
    // With 40 added each way this asks for 1000 x 751, the size in the rows whose area has room
    // for it.
    const QSize asked(960, 711);  // the idle window's content as the pictures ask for it
    const struct {
        const char* screen;
        QRect available;
        QRect expected;
        QSize minimum;
    } cases[] = {
        {"1920 x 1080 at 100 %", {0, 0, 1920, 1040}, {452, 124, 1000, 751}, {1000, 550}},
        {"1366 x 768 at 100 %", {0, 0, 1366, 728}, {175, 0, 1000, 688}, {1000, 550}},
        {"1920 x 1080 at 150 %", {0, 0, 1280, 680}, {132, 0, 1000, 640}, {1000, 550}},
        {"1920 x 1080 at 200 %", {0, 0, 960, 520}, {0, 0, 944, 480}, {944, 480}},
        {"1366 x 768 at 150 %", {0, 0, 910, 472}, {0, 0, 894, 432}, {894, 432}},
        {"a second screen to the left", {-1280, 0, 1280, 984}, {-1148, 96, 1000, 751}, {1000, 550}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // The frame takes 16 across and 40 down and is counted when centring. On 1920 x 1040, x is
        // (1920 - 1000 - 16) / 2 = 452 and y is (1040 - 751 - 40) / 2 = 124.5, cut to 124. On 1366
        // x 728 the height is cut to 728 - 40 = 688, and y is 0.
        EXPECT_EQ(main_window_geometry(asked, c.available), c.expected);
        // The minimum gives way too: on 960 x 520 it drops from 1000 x 550 to 944 x 480, as
        // otherwise the window could not be made to fit.
        EXPECT_EQ(main_window_minimum(c.available), c.minimum);
        // With its title bar and borders the window lies inside the area.
        EXPECT_TRUE(c.available.contains(c.expected.adjusted(0, 0, 16, 40).adjusted(0, 0, -1, -1)));
    }
}

TEST(MainWindowSize, AskedSizePlusFortyAtLeastTheMinimum) {
    EXPECT_EQ(main_window_size({800, 400}), QSize(1000, 550));
    EXPECT_EQ(main_window_size({1200, 700}), QSize(1240, 740));
    EXPECT_EQ(main_window_size({1200, 300}), QSize(1240, 550));
}

TEST(DialogSize, CappedAtTheScreenLessHundredAndCentredRoundingDown) {
    const QRect screen(0, 0, 1920, 1080);
    // 5000 + 40 is cut to 1920 - 100 = 1820 and 1080 - 100 = 980, which leaves 50 on each side.
    EXPECT_EQ(dialog_geometry({5000, 5000}, screen), QRect(50, 50, 1820, 980));
    // 401 + 40 = 441, and (1920 - 441) / 2 = 739.5 goes down to 739. The third argument in the
    // next line replaces those 40 with 0, so the size stays 401 x 301.
    EXPECT_EQ(dialog_geometry({401, 301}, screen), QRect(739, 369, 441, 341));
    EXPECT_EQ(dialog_geometry({401, 301}, screen, 0), QRect(759, 389, 401, 301));
    // (800 - 1001) / 2 is -100.5. Plain integer division in C++ would cut towards zero and give
    // -100, so the function has to round down itself.
    EXPECT_EQ(centred_offset(800, 1001), -101);  // rounded down, also when negative
    // Within the available area, which need not start at the screen's corner.
    EXPECT_EQ(dialog_geometry({5000, 5000}, QRect(0, 40, 910, 472)), QRect(50, 90, 810, 372));
}

TEST(DialogSize, AFixedSizeDialogIsCutToTheAvailableAreaAndCentredInIt) {
    // What it takes of the screen, title bar and borders included, lies inside the area.
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {642, 150, 620, 700}},  // 100 % on 1920 x 1080, task bar below
        {{0, 0, 1366, 728}, {365, 0, 620, 688}},     // 100 % on 1366 x 768: the title bar too
        {{0, 0, 910, 472}, {137, 0, 620, 432}},      // 150 % on 1366 x 768: cut in height
        {{0, 0, 683, 364}, {23, 0, 620, 324}},       // 200 % on 1366 x 768
        {{0, 30, 600, 500}, {0, 30, 584, 460}},      // narrower than the dialog: cut in width too
    };
    for (const auto& c : cases) {
        // Nothing is added to a fixed size; it is only cut. On 1366 x 728 the width stays 620, the
        // height becomes 728 - 40 = 688, and x is (1366 - 620 - 16) / 2 = 365. In the last row the
        // area starts at y = 30, and so does the dialog.
        EXPECT_EQ(fixed_dialog_geometry({620, 700}, c.available), c.expected);
        EXPECT_TRUE(c.available.contains(QRect(c.expected.topLeft(), c.expected.size() + FRAME_ALLOWANCE)));
    }
}

// --- logos ---

void write_png(const std::filesystem::path& path, QSize size, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// Sizes of the pictures actually shown under w, at any depth. Labels that hold only text have a
// null pixmap and are passed over, so an empty list means no logo was drawn.
QList<QSize> pixmap_sizes(QWidget* w) {
    QList<QSize> sizes;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->pixmap().isNull()) sizes << l->pixmap().size();
    return sizes;
}

TEST_F(MainWindowTest, LogosAreScaledToTheirHeights) {
    // Written before make_app, because the window picks its logos while it is built. The odd width
    // 601 makes the scaled width fall on a half, which shows how it is rounded.
    write_png(resources() / "new_logo.png", {601, 200}, Qt::blue);
    write_png(resources() / "norrow_logo.png", {250, 100}, Qt::red);
    LedgerbeamApp& w = make_app();
    const QList<QSize> sizes = pixmap_sizes(&w);
    EXPECT_TRUE(sizes.contains(QSize(901, 300)));  // 300 × 601/200 = 901.5, cut
    EXPECT_TRUE(sizes.contains(QSize(187, 75)));   // 75 × 2.5 = 187.5, cut
    EXPECT_FALSE(label_texts(&w).contains("Tallyport"));
}

TEST_F(MainWindowTest, WithoutLogosTheTitleStandsAndTheFooterSaysMadeForAlone) {
    LedgerbeamApp& w = make_app();  // the resource folder holds no images
    const QStringList texts = label_texts(&w);
    EXPECT_TRUE(texts.contains("Tallyport"));
    EXPECT_TRUE(texts.contains("Made for"));
    // With no logo file the client's name is left out. It appears in the next test, where the file
    // exists but cannot be read.
    EXPECT_FALSE(texts.contains("Norrow Concrete"));
    EXPECT_TRUE(pixmap_sizes(&w).isEmpty());
}

TEST_F(MainWindowTest, AnUnreadableClientLogoGivesTheClientName) {
    std::filesystem::create_directories(resources());
    fixture::write_text(resources() / "norrow_logo.png", "not a picture");
    LedgerbeamApp& w = make_app();
    EXPECT_TRUE(label_texts(&w).contains("Norrow Concrete"));
}

TEST_F(MainWindowTest, WithoutImageSupportNoLogoIsLoaded) {
    write_png(resources() / "new_logo.png", {600, 200}, Qt::blue);
    write_png(resources() / "norrow_logo.png", {250, 100}, Qt::red);
    // The second flag turns images off although both files are good. The program's title takes its
    // logo's place, while the footer does not fall back to the client's name as it does for an
    // unreadable file.
    LedgerbeamApp& w = make_app({true, false, false});
    EXPECT_TRUE(pixmap_sizes(&w).isEmpty());
    EXPECT_TRUE(label_texts(&w).contains("Tallyport"));
    EXPECT_FALSE(label_texts(&w).contains("Norrow Concrete"));
}

TEST_F(MainWindowTest, AtItsSmallestTheLogoShrinksAndNoRowIsDrawnOverAnother) {
    // Exactly the usual height of 300, so any smaller height below comes from the small window and
    // not from the artwork.
    write_png(resources() / "new_logo.png", {900, 300}, Qt::blue);
    LedgerbeamApp& w = make_app();
    w.show();
    w.resize(w.minimumSize());
    settle();
    auto* logo = w.findChild<ShrinkingLogo*>();
    ASSERT_NE(logo, nullptr);
    EXPECT_LT(logo->shown_height(), 300);
    EXPECT_GE(logo->shown_height(), 80);
    EXPECT_EQ(logo->pixmap().height(), logo->shown_height());  // redrawn at its new height, not cut
    // The rows of the left column, top to bottom, each below the one before.
    QWidget* content = w.findChild<QScrollArea*>()->widget();
    // The rows may sit in different parents. Mapping each to the scrolled content gives them one
    // coordinate system in which their edges can be compared.
    const auto rect_of = [&](QWidget* widget) {
        return QRect(widget->mapTo(content, QPoint()), widget->size());
    };
    const QList<QWidget*> rows = {logo, w.drop_zone(), w.path_entry(), w.transform_btn(), w.progress_label()};
    for (int i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(rect_of(rows[i]).top(), rect_of(rows[i - 1]).bottom());
    }
}

TEST(Logos, AtTwiceThePixelsTheFullSizeArtworkIsScaledToTheDevicePixels) {
    // QPixmap needs a running Qt application, and this test has no fixture to start one.
    qt_app();
    QImage art(1200, 400, QImage::Format_ARGB32);
    for (int x = 0; x < art.width(); ++x)  // fine stripes, which a second scaling would blur
        for (int y = 0; y < art.height(); ++y) art.setPixelColor(x, y, (x / 2) % 2 ? Qt::black : Qt::white);
    const QPixmap sharp = scaled_logo(art, 300, 2.0);
    // Height 300 at ratio 2 is 600 device pixels, and the 3 : 1 artwork makes that 1800 wide; to
    // the layout it still measures 900 x 300.
    EXPECT_EQ(sharp.size(), QSize(1800, 600));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(900, 300));
    // QImage counts two pictures of different formats as unequal, so the pixmap is brought to the
    // format the resized pictures are compared in.
    const QImage drawn = sharp.toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(drawn, lanczos_resize(art, 1800, 600));
    // The other way round, first to 900 x 300 and then doubled, must give different pixels;
    // otherwise the equality above would not prove that the artwork was scaled just once.
    EXPECT_NE(drawn, lanczos_resize(lanczos_resize(art, 900, 300), 1800, 600));
    EXPECT_EQ(scaled_logo(art, 75, 1.0).size(), QSize(225, 75));
}

TEST(Lanczos, KeepsAFlatColourAndHitsTheAskedSize) {
    qt_app();
    QImage image(300, 90, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    const QImage small = lanczos_resize(image, 100, 30);
    ASSERT_EQ(small.size(), QSize(100, 30));
    // Two opposite corners and the middle. At a corner part of the filter reaches past the
    // picture, and the weights that remain must still add up to the whole, or the flat colour
    // would drift.
    for (QPoint p : {QPoint(0, 0), QPoint(50, 15), QPoint(99, 29)})
        EXPECT_EQ(small.pixelColor(p).rgb(), QColor(40, 120, 200).rgb());
    // Enlarging must keep the colour as well; this looks at the middle of the doubled picture.
    EXPECT_EQ(lanczos_resize(image, 600, 180).pixelColor(300, 90).rgb(), QColor(40, 120, 200).rgb());
}

TEST(Lanczos, TransparentAreasLendNoColour) {
    qt_app();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only the right half, from column 20, is opaque red. Halved in size, the border falls at
    // column 10, which is where the edge pixel is taken.
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    const QImage small = lanczos_resize(image, 20, 20);
    const QColor edge = small.pixelColor(10, 10).toRgb();
    EXPECT_GT(edge.alpha(), 0);
    EXPECT_EQ(edge.green(), 0);
    EXPECT_EQ(edge.blue(), 0);
    // Column 2 comes from around source columns 4 and 5, far from the red at 20, so it must stay
    // fully transparent.
    EXPECT_EQ(small.pixelColor(2, 10).alpha(), 0);
}

}  // namespace
}  // namespace tallyport::uitest
