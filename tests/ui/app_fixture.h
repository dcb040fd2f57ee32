#pragma once
// A main window on scratch data: temporary HOME, fixture mapping files, scripted prompts, no
// network, and helpers to run a transform to its end.
#include <QPushButton>

#include <memory>

#include "support/run_fixture.h"
#include "ui/ledgerbeam_app.h"
#include "ui/platform/platform.h"
#include "ui/summary_reader.h"
#include "ui/transform_flow.h"
#include "ui_harness.h"

namespace tallyport::uitest {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        Prompts::install(&prompts);
        set_resource_root_for_testing(resources());
        set_browser_for_testing([this](const QUrl& url) { browsed << url; });
        maps = fixture::write_mappings(home.scratch());
    }

    void TearDown() override {
        close_all_dialogs();
        app_.reset();
        settle();
        set_browser_for_testing({});
        set_resource_root_for_testing(std::nullopt);
        Prompts::install(nullptr);
    }

    std::filesystem::path resources() const { return home.scratch() / "resources"; }

    LedgerbeamApp& make_app(StartupFeatures features = {true, true, false}) {
        app_ = std::make_unique<LedgerbeamApp>(features);
        app_->mapping_files() = MappingFiles{maps.customers, false, maps.tax, maps.items, false};
        QObject::connect(app_.get(), &LedgerbeamApp::runFinished, [this] { ++returns_to_idle; });
        return *app_;
    }
    LedgerbeamApp& app() { return *app_; }
    void destroy_app() { app_.reset(); }

    std::filesystem::path write_export(const fixture::Sheet& sheet, const std::string& name = "export.xlsx") {
        const auto path = home.scratch() / name;
        fixture::write_sheet(path, sheet);
        return path;
    }
    // `count` orders of one ticket each, all known to the fixture mapping files.
    static fixture::Sheet orders(int count) {
        std::vector<fixture::ExportLine> lines(count);
        for (int i = 0; i < count; ++i) {
            lines[i].order = fixture::num(5000 + i);
            lines[i].ticket = fixture::num(100000 + i);
        }
        return fixture::export_sheet(lines);
    }
    void choose_export(const std::filesystem::path& path) {
        app().set_cmd_file(QString::fromStdString(path.string()));
    }
    // Waits until the drop zone's summary of the chosen export has been read and shown.
    void wait_for_summary() {
        ASSERT_TRUE(wait_until([&] { return !app().summary_reader().reading(); }));
        settle();
    }

    // Clicks Transform and waits for the next return to idle and what is posted after it.
    void click_and_wait() {
        const int before = returns_to_idle;
        app().transform_btn()->click();
        ASSERT_TRUE(wait_until([&] { return returns_to_idle > before; }));
        // Once the worker has ended, all it posted is queued. A question among it (tickets converted
        // before), answered at once, starts the conversion after the return to idle that asked it:
        // wait for that run as well.
        app().flow().wait_for_worker();
        settle();
        if (app().transform_running()) wait_for_idle(returns_to_idle);
        app().flow().wait_for_worker();
        settle();
    }
    void wait_for_idle(int before) {
        ASSERT_TRUE(wait_until([&] { return returns_to_idle > before; }));
        app().flow().wait_for_worker();
        settle();
    }

    std::vector<std::filesystem::path> journals() const {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(home.scratch()))
            if (e.path().filename().string().rfind("CMDtoSageBilling_", 0) == 0) found.push_back(e.path());
        return found;
    }
    std::string history_log() const {
        const auto log = get_log_dir() / "transform_history.log";
        return std::filesystem::exists(log) ? fixture::read_text(log) : std::string();
    }

    TempHome home;
    FakePrompts prompts;
    fixture::MappingSet maps;
    QList<QUrl> browsed;
    int returns_to_idle = 0;

private:
    std::unique_ptr<LedgerbeamApp> app_;
};

}  // namespace tallyport::uitest
