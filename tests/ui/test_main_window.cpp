// The main window: the drop zone and its looks, the path entry, browsing, the window's size,
// the logos and their fall-backs.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <iostream>
#include <sstream>

#include "app_fixture.h"
#include "data/folders.h"
#include "ui/widgets/drop_zone.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/look.h"

namespace tallyport::uitest {
namespace {

using fixture::ExportLine;
using fixture::num;
using fixture::txt;

const QString kIdleText = "📂  Drag & Drop CMD Export File Here\n\nor click to browse";

void drop_mime(QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void drop_files(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    drop_mime(target, &data);
}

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
    EXPECT_EQ(w.minimumSize(), QSize(1000, 550));
    EXPECT_GE(w.width(), 1000);
    EXPECT_GE(w.height(), 550);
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
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Chosen);
    EXPECT_EQ(w.drop_zone()->text(),
              "✓ March.xlsx\n\n📋 1 invoices  •  1 tickets  •  1 customers\n📅 03/03/25\n💰 $1,055.00"
              "\n\nDrag another or click to change");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindowTest, DroppingAnotherKindOfFileWarnsAndKeepsThePath) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(fixture::export_sheet({ExportLine{}}));
    choose_export(path);
    drop_files(w.drop_zone(), {QUrl::fromLocalFile("/tmp/notes.txt")});
    EXPECT_EQ(w.cmd_file().toStdString(), path.string());
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Idle);  // idle colours ...
    EXPECT_EQ(w.drop_zone()->text(), "📥 Drop file here!");   // ... over the text the drag left
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, "Invalid File");
    EXPECT_EQ(prompts.shown[0].text, "Please drop an Excel file (.xlsx or .xls)");
}

TEST_F(MainWindowTest, SeveralDroppedFilesTakeTheFirst) {
    LedgerbeamApp& w = make_app();
    drop_files(w.drop_zone(),
               {QUrl::fromLocalFile("/nowhere/first.xlsx"), QUrl::fromLocalFile("/nowhere/second.txt")});
    EXPECT_EQ(w.cmd_file(), "/nowhere/first.xlsx");
    // A path that names nothing: the check-mark line, an empty summary, the closing line.
    EXPECT_EQ(w.drop_zone()->text(), "✓ first.xlsx\n\n\n\nDrag another or click to change");
}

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
        LedgerbeamApp& w = make_app();
        prompts.shown.clear();
        QMimeData data;
        data.setText(c.dropped);
        drop_mime(w.drop_zone(), &data);
        EXPECT_EQ(w.cmd_file(), c.expected_path);
        EXPECT_EQ(prompts.shown.size(), c.expected_path.isEmpty() ? 1u : 0u);
    }
}

TEST_F(MainWindowTest, DragOverLookAndLeavingRestoresTheZone) {
    LedgerbeamApp& w = make_app();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/x/a.xlsx")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.drop_zone(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::DragOver);
    EXPECT_EQ(w.drop_zone()->text(), "📥 Drop file here!");
    QDragLeaveEvent leave;
    QApplication::sendEvent(w.drop_zone(), &leave);
    EXPECT_EQ(w.drop_zone()->look(), DropZone::Look::Idle);
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
}

TEST_F(MainWindowTest, WithoutDragAndDropTheZoneTakesNoDropsButStillBrowses) {
    LedgerbeamApp& w = make_app({false, true, false});
    EXPECT_FALSE(w.drop_zone()->acceptDrops());
    prompts.file_to_open = "/data/chosen.xlsx";
    left_click(w.drop_zone());
    EXPECT_EQ(w.cmd_file(), "/data/chosen.xlsx");
}

TEST_F(MainWindowTest, BrowseAsksWithExcelFilterFirstAndCancelChangesNothing) {
    LedgerbeamApp& w = make_app();
    prompts.file_to_open = "/data/anything.csv";  // whatever its ending
    w.browse_btn()->click();
    EXPECT_EQ(w.cmd_file(), "/data/anything.csv");
    ASSERT_EQ(prompts.of_kind("open_file").size(), 1u);
    EXPECT_EQ(prompts.of_kind("open_file")[0].title, "Select CMD Billing Export");
    ASSERT_EQ(prompts.last_filters.size(), 2);
    EXPECT_EQ(prompts.last_filters[0].name, "Excel files");
    EXPECT_EQ(prompts.last_filters[0].patterns, "*.xlsx *.xls");
    EXPECT_EQ(prompts.last_filters[1].name, "All files");
    EXPECT_EQ(prompts.last_filters[1].patterns, "*.*");
    prompts.file_to_open.clear();
    w.browse_btn()->click();
    EXPECT_EQ(w.cmd_file(), "/data/anything.csv");
}

TEST_F(MainWindowTest, TypingInThePathEntryRefreshesAndClearReturnsToIdle) {
    LedgerbeamApp& w = make_app();
    const auto path = write_export(fixture::export_sheet({ExportLine{}}), "typed.xlsx");
    type_text(w.path_entry(), QString::fromStdString(path.string()));
    EXPECT_EQ(w.cmd_file().toStdString(), path.string());
    EXPECT_TRUE(w.drop_zone()->text().startsWith("✓ typed.xlsx\n\n📋 1 invoices"));
    w.clear_btn()->click();
    EXPECT_EQ(w.cmd_file(), "");
    EXPECT_EQ(w.path_entry()->text(), "");
    EXPECT_EQ(w.drop_zone()->text(), kIdleText);
}

TEST_F(MainWindowTest, AFolderAsExportShowsTheReadError) {
    LedgerbeamApp& w = make_app();
    choose_export(home.scratch());
    EXPECT_TRUE(w.drop_zone()->text().contains("\n\nCould not read file: "))
        << w.drop_zone()->text().toStdString();
}

TEST_F(MainWindowTest, StartUpDeletesOldHistoryCopiesAndSaysSoOnStandardOutput) {
    const auto backups = get_backup_dir();
    fixture::write_text(backups / "sage_CustomerList_20200101_120000.CSV", "old");
    fixture::write_text(backups / "TaxID_Mapping_20200102_120000.xlsx", "old");
    fixture::write_text(backups / "notes.txt", "not a history copy");
    std::ostringstream out;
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

TEST(MainWindowSize, AskedSizePlusFortyAtLeastTheMinimum) {
    EXPECT_EQ(main_window_size({800, 400}), QSize(1000, 550));
    EXPECT_EQ(main_window_size({1200, 700}), QSize(1240, 740));
    EXPECT_EQ(main_window_size({1200, 300}), QSize(1240, 550));
}

TEST(DialogSize, CappedAtTheScreenLessHundredAndCentredRoundingDown) {
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(dialog_geometry({5000, 5000}, screen), QRect(50, 50, 1820, 980));
    EXPECT_EQ(dialog_geometry({401, 301}, screen), QRect(739, 369, 441, 341));
    EXPECT_EQ(dialog_geometry({401, 301}, screen, 0), QRect(759, 389, 401, 301));
    EXPECT_EQ(centred_offset(800, 1001), -101);  // rounded down, also when negative
    // Within the available area, which need not start at the screen's corner.
    EXPECT_EQ(dialog_geometry({5000, 5000}, QRect(0, 40, 910, 472)), QRect(50, 90, 810, 372));
}

TEST(DialogSize, AFixedSizeDialogIsCutToTheAvailableAreaAndCentredInIt) {
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {650, 170, 620, 700}},  // 100 % on 1920 x 1080, task bar below
        {{0, 0, 1366, 728}, {373, 14, 620, 700}},    // 100 % on 1366 x 768
        {{0, 0, 910, 472}, {145, 0, 620, 472}},      // 150 % on 1366 x 768: cut in height
        {{0, 0, 683, 364}, {31, 0, 620, 364}},       // 200 % on 1366 x 768
        {{0, 30, 600, 500}, {0, 30, 600, 500}},      // narrower than the dialog: cut in width too
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_dialog_geometry({620, 700}, c.available), c.expected);
}

// --- logos ---

void write_png(const std::filesystem::path& path, QSize size, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

QList<QSize> pixmap_sizes(QWidget* w) {
    QList<QSize> sizes;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->pixmap().isNull()) sizes << l->pixmap().size();
    return sizes;
}

TEST_F(MainWindowTest, LogosAreScaledToTheirHeights) {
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
    LedgerbeamApp& w = make_app({true, false, false});
    EXPECT_TRUE(pixmap_sizes(&w).isEmpty());
    EXPECT_TRUE(label_texts(&w).contains("Tallyport"));
    EXPECT_FALSE(label_texts(&w).contains("Norrow Concrete"));
}

TEST(Lanczos, KeepsAFlatColourAndHitsTheAskedSize) {
    qt_app();
    QImage image(300, 90, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    const QImage small = lanczos_resize(image, 100, 30);
    ASSERT_EQ(small.size(), QSize(100, 30));
    for (QPoint p : {QPoint(0, 0), QPoint(50, 15), QPoint(99, 29)})
        EXPECT_EQ(small.pixelColor(p).rgb(), QColor(40, 120, 200).rgb());
    EXPECT_EQ(lanczos_resize(image, 600, 180).pixelColor(300, 90).rgb(), QColor(40, 120, 200).rgb());
}

TEST(Lanczos, TransparentAreasLendNoColour) {
    qt_app();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    const QImage small = lanczos_resize(image, 20, 20);
    const QColor edge = small.pixelColor(10, 10).toRgb();
    EXPECT_GT(edge.alpha(), 0);
    EXPECT_EQ(edge.green(), 0);
    EXPECT_EQ(edge.blue(), 0);
    EXPECT_EQ(small.pixelColor(2, 10).alpha(), 0);
}

}  // namespace
}  // namespace tallyport::uitest
