#pragma once
// The main window and its controller: holds every state that lives between user actions (the
// export path, the current mapping files, the run flag, the overridden validation report) and
// builds the window. Everything here runs on the interface thread.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/mapping_files.h"
#include "engine/run/export_snapshot.h"
#include "engine/validation/validation.h"
#include "ui/run_state.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace tallyport {

class BackgroundTask;

class DropZone;
class InvoicesView;
class PreparedInvoices;
class PreparedText;
class SizedText;
struct DocumentLook;
class SummaryReader;
class TransformFlow;
struct UpdateMailbox;

// What the program entry found out about the platform before building the window.
struct StartupFeatures {
    bool drag_and_drop = true;
    bool images = true;
    bool check_for_updates = true;  // the background update check of the start-up
};

// The main window's size for content that asks for `asked`: 40 px more, at least 1000 × 550.
QSize main_window_size(QSize asked);
// Where the main window opens on a screen with `available` area (without the task bar): the
// size above, cut to what the area holds with the window's frame, centred in the area.
QRect main_window_geometry(QSize asked, QRect available);
// The smallest the window can be made: 1000 × 550, or the available area when that is smaller.
QSize main_window_minimum(QRect available);

class LedgerbeamApp : public QWidget {
    Q_OBJECT
public:
    explicit LedgerbeamApp(StartupFeatures features = {}, QWidget* parent = nullptr);
    // What the content asks for, however small the window is now.
    QSize sizeHint() const override;
    // Waits for a running transform to finish writing; what it posts afterwards is dropped.
    ~LedgerbeamApp() override;

    // --- state ---
    const QString& cmd_file() const { return cmd_file_; }
    // Writes the export path; once start-up is done every write refreshes the drop zone.
    void set_cmd_file(const QString& path);
    MappingFiles& mapping_files() { return mapping_files_; }
    RunState run_state() const { return run_state_; }
    // Set while a run is validating or converting.
    bool transform_running() const { return is_busy(run_state_); }
    const std::optional<ValidationReport>& skipped_validation() const { return skipped_validation_; }
    void set_skipped_validation(std::optional<ValidationReport> report) {
        skipped_validation_ = std::move(report);
    }

    // --- operations ---
    void setup_styles();
    void setup_ui();
    void browse_cmd();
    // The folder of the export last chosen while it is there, else the user's Documents.
    QString browse_start_folder() const;
    void clear_cmd_file();
    void handle_drop(const QString& dropped_text);
    void handle_drag_enter();
    void handle_drag_leave();
    void update_drop_zone();
    // The summary read for the chosen export; empty while it is being read.
    QString get_file_summary() const;
    // The export as the drop zone's summary read it, handed to the Transform that follows (which
    // reads the file again if it has changed since); the window keeps no table of its own then.
    std::shared_ptr<const ExportSnapshot> take_export_snapshot();
    void update_progress(const QString& message);
    void update_status(const QString& text);
    // The same for a text prepared in the summary's look, which a large run's summary needs.
    void show_summary(PreparedText& text);
    DocumentLook summary_look() const;
    // Tells a screen reader how the run ended (the progress line's description, as an alert).
    void announce_outcome(const QString& text);
    // The Invoices tab beside the summary: shown with the written journal's invoices, hidden when
    // there is no journal to show (before the first run, after a failed one).
    void show_invoices(PreparedInvoices& invoices);
    void hide_invoices();
    // The run wrote no journal: the Invoices tab goes, the summary panel says why.
    void show_no_journal(const QString& summary);
    // Draws `state`: Transform enabled and the progress bar hidden unless a worker is busy.
    // Every state but the busy ones emits runFinished.
    void show_run_state(RunState state);
    void reset_transform_state() { show_run_state(RunState::Idle); }  // the return to idle
    void transform();                                                 // "✨ Transform & Save"
    void show_data_management();
    void open_tutorials();
    void show_about();
    void show_update_notification(const QString& latest_version, const QString& download_url);

    // When set, "📁 Data" calls this instead of opening the Data Management dialog.
    std::function<void(LedgerbeamApp&)> on_show_data_management;

    // --- widgets that the dialogs and the tests reach ---
    DropZone* drop_zone() const { return drop_zone_; }
    QLineEdit* path_entry() const { return path_entry_; }
    QPushButton* browse_btn() const { return browse_btn_; }
    QPushButton* clear_btn() const { return clear_btn_; }
    QPushButton* transform_btn() const { return transform_btn_; }
    QPushButton* data_btn() const { return data_btn_; }
    QPushButton* tutorials_btn() const { return tutorials_btn_; }
    QPushButton* about_btn() const { return about_btn_; }
    QLabel* progress_label() const { return progress_label_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    QPlainTextEdit* status_text() const { return status_text_; }
    QTabWidget* results_tabs() const { return results_tabs_; }
    InvoicesView* invoices_view() const { return invoices_view_; }
    QLabel* invoices_total() const { return invoices_total_; }  // the foot of the Invoices tab
    // Under the invoices: every field of the current line whole, to read and copy.
    QPlainTextEdit* invoice_details() const { return invoice_details_; }
    TransformFlow& flow() { return *flow_; }
    SummaryReader& summary_reader() { return *summary_reader_; }
    // True once the window has been closed: what a run still posts is dropped.
    bool closed() const { return closed_; }

signals:
    // Emitted by every return to idle or done (end of a run, or before a question or dialog).
    void runFinished();

protected:
    // Closing ends the program; a run in progress finishes writing first (the destructor waits).
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_left_column();
    QWidget* build_export_group();
    QWidget* build_button_row();
    QWidget* build_progress_area();
    QWidget* build_right_column();
    QWidget* build_logo();
    QWidget* build_footer();
    void size_and_place();
    void clean_up_old_history_copies();
    void start_update_check();

    StartupFeatures features_;
    QString cmd_file_;
    QString last_export_folder_;  // kept when the choice is cleared
    bool observing_cmd_file_ = false;
    MappingFiles mapping_files_;
    std::optional<ValidationReport> skipped_validation_;
    RunState run_state_ = RunState::Idle;
    std::shared_ptr<UpdateMailbox> update_mailbox_;
    // The update check under way: the window's end stops it and waits for it.
    std::unique_ptr<BackgroundTask> update_check_;

    DropZone* drop_zone_ = nullptr;
    QLineEdit* path_entry_ = nullptr;
    QPushButton* browse_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
    QPushButton* transform_btn_ = nullptr;
    QPushButton* data_btn_ = nullptr;
    QPushButton* tutorials_btn_ = nullptr;
    QPushButton* about_btn_ = nullptr;
    QPushButton* verify_btn_ = nullptr;  // "🔎 Verify Import…" of the Results panel
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPlainTextEdit* status_text_ = nullptr;
    SizedText* summary_text_ = nullptr;  // the same widget
    QTabWidget* results_tabs_ = nullptr;
    InvoicesView* invoices_view_ = nullptr;
    QLabel* invoices_total_ = nullptr;
    QPlainTextEdit* invoice_details_ = nullptr;
    QWidget* content_ = nullptr;  // everything inside the window's scroll area
    TransformFlow* flow_ = nullptr;
    SummaryReader* summary_reader_ = nullptr;
    bool closed_ = false;
};

}  // namespace tallyport
