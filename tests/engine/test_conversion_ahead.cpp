// A conversion begun before the run is decided: the same journal and progress as a plain run
// once taken, nothing shown or written when given up, and a progress sink that throws ends it.
#include <gtest/gtest.h>

#include "engine/run/conversion_ahead.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Thirty orders, so that the conversion gives several "Processing order" texts.
Sheet thirty_orders() {
    std::vector<ExportLine> lines;
    // Each order has one line and its own ticket, 200000000 to 200000029, which is where the 30
    // journal tickets expected below come from.
    for (int64_t order = 0; order < 30; ++order) {
        ExportLine l;
        l.order = num(6000 + order);
        l.ticket = num(200000000 + order);
        lines.push_back(l);
    }
    return export_sheet(lines);
}

// Each test gets fresh folders. The mappings live apart from the export, so a folder count of 1
// means that no journal was written.
class ConversionAheadTest : public ::testing::Test {
protected:
    ScratchFolder mappings_folder;
    ScratchFolder folder;
    // Members are initialised in the order declared, so this has to stay below mappings_folder, as
    // export_file has to stay below folder.
    MappingSet mappings = write_mappings(mappings_folder.path());
    fs::path export_file = folder / "billing.xlsx";

    void SetUp() override { write_sheet(export_file, thirty_orders()); }

    RunInputs inputs() const {
        return {export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt};
    }

    // Counts the direct entries of the folder by walking to the end iterator; a subfolder would
    // count as one.
    size_t files_in_folder() const {
        return size_t(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
    }
};

TEST_F(ConversionAheadTest, TakenGivesThePlainRunsJournalAndProgressInOrder) {
    std::vector<std::string> plain_progress;
    // The plain run comes first and supplies the reference for journal, summary and progress.
    const RunOutcome plain =
        run_transform(inputs(), [&](const std::string& text) { plain_progress.push_back(text); }, {});
    ASSERT_TRUE(plain.success) << plain.error_detail;
    const std::string plain_journal = read_text(plain.report->output_path);
    // Removed so that the second run finds the folder as the first did and the journal read later
    // is its own.
    fs::remove(plain.report->output_path);

    std::vector<std::string> shown;
    // The sink refers to shown, so shown is declared first and outlives the conversion.
    ConversionAhead ahead(inputs(), [&](const std::string& text) { shown.push_back(text); });
    EXPECT_TRUE(shown.empty()) << "progress shown before the run went ahead";
    PreparedRun prepared = ahead.take();
    // A null pointer here would mean a failed conversion, and the next line dereferences it.
    ASSERT_NE(prepared.journal_tickets(), nullptr);
    EXPECT_EQ(prepared.journal_tickets()->size(), 30u);
    int logged = 0;
    const RunOutcome outcome = finish_run(prepared, inputs(), [&](const RunLogEntry&) { ++logged; });
    ASSERT_TRUE(outcome.success) << outcome.error_detail;
    EXPECT_EQ(read_text(outcome.report->output_path), plain_journal);
    EXPECT_EQ(outcome.summary, plain.summary);
    // Comparing whole vectors checks order and repeats as well as the texts.
    EXPECT_EQ(shown, plain_progress);
    // Splitting the run into two steps still leaves one log entry.
    EXPECT_EQ(logged, 1);
}

TEST_F(ConversionAheadTest, GivenUpShowsAndWritesNothing) {
    std::vector<std::string> shown;
    {
        // Leaving this inner scope without take() is what gives the conversion up. The checks come
        // after it, so anything shown or written during destruction would be noticed.
        ConversionAhead ahead(inputs(), [&](const std::string& text) { shown.push_back(text); });
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(files_in_folder(), 1u) << "only the export";
}

TEST_F(ConversionAheadTest, AProgressSinkThatThrowsEndsTheConversionAsAFailedRun) {
    int calls = 0;
    // The exception must not leave prepare_run; it is carried in the prepared run and comes out of
    // finish_run as error_detail.
    PreparedRun prepared = prepare_run(inputs(), [&](const std::string& text) {
        ++calls;
        // rfind from position 0 is a starts-with test, so earlier progress texts pass and the
        // throw comes once orders are being processed.
        if (text.rfind("Processing order", 0) == 0) throw std::runtime_error("stopped here");
    });
    EXPECT_EQ(prepared.journal_tickets(), nullptr);
    // Taken before finish_run, so that a call made while finishing would show as a difference.
    const int calls_when_stopped = calls;
    std::vector<RunLogEntry> log;
    const RunOutcome outcome =
        finish_run(prepared, inputs(), [&](const RunLogEntry& entry) { log.push_back(entry); });
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error_detail, "stopped here");
    EXPECT_EQ(calls, calls_when_stopped) << "no progress after the sink threw";
    EXPECT_EQ(files_in_folder(), 1u) << "only the export";
    // A failed run is logged too, once.
    ASSERT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace tallyport
