// The conversion flow's guard against billing twice, below both front ends: what a crash at
// each step of placing the journal leaves, and what the next run finds of it; tickets whose
// record failed are kept beside the ledger and count as converted until a run records them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "data/conversion_flow.h"
#include "data/conversion_ledger.h"
#include "data/temp_home.h"
#include "engine/os/atomic_file.h"
#include "engine/os/utf8_path.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Answers as the command line does with --skip-converted: convert what is new.
class SkippingFront : public ConversionFront {
public:
    std::optional<bool> proceed_despite_issues(const ValidationReport&) override { return true; }
    std::optional<bool> convert_large_batch(const ValidationReport&) override { return true; }
    std::optional<ConvertedChoice> choose_for_converted(const LedgerLookup& lookup) override {
        findings.push_back(lookup.found);
        return ConvertedChoice::SkipThoseTickets;
    }
    void show_progress(const std::string&) override {}
    void warn(const std::string& text) override { warnings.push_back(text); }

    std::vector<AlreadyConverted> findings;
    std::vector<std::string> warnings;
};

class ConversionFlowTest : public ::testing::Test {
protected:
    TempHome home;
    MappingSet mappings = write_mappings(home.scratch());
    fs::path folder = home.scratch() / "exports";
    fs::path ledger = home.scratch() / "ledger" / "conversions.sqlite";

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { set_placing_seam_for_testing({}); }

    // An export of orders 5000 and 5001, tickets 100000 and 100001.
    fs::path write_export(const std::string& name = "billing.xlsx") {
        ExportLine first, second;
        first.order = num(5000);
        first.ticket = num(100000);
        second.order = num(5001);
        second.ticket = num(100001);
        write_sheet(folder / name, export_sheet({first, second}));
        return folder / name;
    }

    FlowEnd convert(const fs::path& export_file, SkippingFront& front, const fs::path& ledger_file) {
        ConversionFlow flow(
            RunInputs{export_file, mappings.customers, mappings.tax, mappings.items, std::nullopt},
            FlowSettings{{ledger_file, {}}, true, {}});
        const FlowEnd end = flow.advance(front);
        last_outcome = flow.outcome();
        return end;
    }

    // The files of the export folder by name, with their sizes.
    std::map<std::string, uintmax_t> files() const {
        std::map<std::string, uintmax_t> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = path_to_utf8(e.path().filename());
            if (!name.ends_with(".xlsx")) found[name] = fs::file_size(e.path());
        }
        return found;
    }

    RunOutcome last_outcome;
};

// Copies of the folders a crash would leave, taken at one step of placing the journal.
struct Snapshot {
    fs::path exports, ledger;
};

// File by file: MinGW's recursive copy refuses a folder that exists.
void copy_folder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::copy_file(entry.path(), target);
        }
    }
}

TEST_F(ConversionFlowTest, ACrashAtAnyStepLeavesNoJournalTheLedgerDoesNotKnow) {
    struct Case {
        PlacingStep step;
        bool recorded;       // the next run finds the tickets
        bool journal_there;  // and the journal standing under its name
    };
    const Case cases[] = {
        {PlacingStep::Written, false, false},
        {PlacingStep::Claimed, false, false},
        {PlacingStep::Approved, true, false},
        {PlacingStep::Placed, true, true},
    };
    const fs::path journal = folder / "CMDtoSageBilling_03-03-25.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        fs::remove_all(folder);
        fs::remove_all(ledger.parent_path());
        fs::create_directories(folder);
        fs::create_directories(ledger.parent_path());
        const fs::path export_file = write_export();
        const Snapshot crash{home.scratch() / "crash-exports", home.scratch() / "crash-ledger"};
        set_placing_seam_for_testing([&](PlacingStep step, const fs::path&) {
            if (step != c.step) return;
            copy_folder(folder, crash.exports);
            copy_folder(ledger.parent_path(), crash.ledger);
        });
        SkippingFront first;
        ASSERT_EQ(convert(export_file, first, ledger), FlowEnd::Ran);
        ASSERT_TRUE(last_outcome.success) << last_outcome.error_detail;
        set_placing_seam_for_testing({});

        // What the crash left stands in place of what the run finished.
        fs::remove_all(folder);
        fs::remove_all(ledger.parent_path());
        fs::rename(crash.exports, folder);
        fs::rename(crash.ledger, ledger.parent_path());
        const std::map<std::string, uintmax_t> left = files();
        for (const auto& [name, size] : left) {
            if (name.starts_with(".")) continue;  // the temporary file
            if (size == 0) {
                // The placeholder, paired with the temporary file that claimed it.
                const std::string claim = "." + name + ".claim.tmp-";
                EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&claim](const auto& file) {
                    return file.first.starts_with(claim);
                })) << name;
                continue;
            }
            EXPECT_TRUE(c.recorded) << name << " stands, unknown to the ledger";
        }
        EXPECT_EQ(fs::exists(journal) && fs::file_size(journal) > 0, c.journal_there);

        SkippingFront next;
        const FlowEnd end = convert(export_file, next, ledger);
        if (!c.recorded) {
            EXPECT_TRUE(next.findings.empty());
            EXPECT_EQ(end, FlowEnd::Ran);
            continue;
        }
        EXPECT_EQ(end, FlowEnd::NothingNew);
        ASSERT_EQ(next.findings.size(), 1u);
        const AlreadyConverted& found = next.findings[0];
        EXPECT_EQ(found.tickets, (std::vector<std::string>{"100000", "100001"}));
        ASSERT_EQ(found.by_journal.size(), 1u);
        EXPECT_EQ(found.by_journal[0].missing, !c.journal_there);
        const std::vector<std::string> notes = missing_journal_notes(found);
        if (c.journal_there) {
            EXPECT_TRUE(notes.empty());
        } else {
            EXPECT_EQ(notes,
                      (std::vector<std::string>{"recorded, but the journal CMDtoSageBilling_03-03-25.csv "
                                                "is missing: forget it if it was never imported"}));
        }
    }
}

// Records the tickets of what was converted: the export as looked up, the export written anew
// after the look-up, or the export without the orders skipped.
TEST_F(ConversionFlowTest, TheRecordHoldsTheTicketsOfWhatWasConverted) {
    class RewritingFront : public SkippingFront {
    public:
        std::function<void()> at_transform;
        void show_progress(const std::string& text) override {
            if (text == "Transforming data..." && at_transform) std::exchange(at_transform, nullptr)();
        }
    };
    const auto write_orders = [&](const fs::path& file, std::initializer_list<int> orders) {
        std::vector<ExportLine> lines;
        for (const int order : orders) {
            ExportLine& line = lines.emplace_back();
            line.order = num(order);
            line.ticket = num(100000 + (order - 5000));
        }
        write_sheet(file, export_sheet(lines));
    };
    struct Case {
        const char* what;
        bool rewritten;       // orders 5002 and 5003 in place of 5000 and 5001 after the look-up
        bool first_recorded;  // ticket 100000 recorded by another journal before
        std::vector<std::string> recorded;
    };
    const Case cases[] = {
        {"as looked up", false, false, {"100000", "100001"}},
        {"written anew", true, false, {"100002", "100003"}},
        {"one order skipped", false, true, {"100001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::remove_all(ledger.parent_path());
        fs::create_directories(folder);
        const fs::path export_file = write_export();
        if (c.first_recorded)
            ConversionLedger(ledger, ConversionLedger::Missing::Make)
                .record("/elsewhere/earlier.csv", "e.xlsx", "2025-03-01 09:00:00",
                        {{"100000", "5000", "5000", "2025-03-03"}});
        RewritingFront front;
        if (c.rewritten) front.at_transform = [&] { write_orders(export_file, {5002, 5003}); };
        ASSERT_EQ(convert(export_file, front, ledger), FlowEnd::Ran);
        ASSERT_TRUE(last_outcome.success) << last_outcome.error_detail;
        const std::string journal = path_to_utf8(last_outcome.report->output_path);
        std::vector<std::string> recorded;
        for (const RecordedTicket& t :
             ConversionLedger(ledger).find({"100000", "100001", "100002", "100003"}))
            if (t.journal_file == journal) recorded.push_back(t.ticket);
        EXPECT_EQ(recorded, c.recorded);
    }
}

// The record is made while the journal is written, for the name the journal is to take; when
// another file takes that name first, the record follows the journal to the next.
TEST_F(ConversionFlowTest, AJournalWhoseNameIsTakenMeanwhileIsRecordedUnderTheNameItTook) {
    const fs::path first = folder / "CMDtoSageBilling_03-03-25.csv";
    const fs::path next = folder / "CMDtoSageBilling_03-03-25_v2.csv";
    set_placing_seam_for_testing([&](PlacingStep step, const fs::path&) {
        if (step == PlacingStep::Written && !fs::exists(first)) write_text(first, "another run's journal");
    });
    SkippingFront front;
    ASSERT_EQ(convert(write_export(), front, ledger), FlowEnd::Ran);
    ASSERT_TRUE(last_outcome.success) << last_outcome.error_detail;
    EXPECT_EQ(last_outcome.report->output_path, next);
    const std::vector<LedgerJournal> journals = ConversionLedger(ledger).journals();
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].journal_file, path_to_utf8(next));
}

TEST_F(ConversionFlowTest, TicketsThatCouldNotBeRecordedCountAsConvertedUntilARunRecordsThem) {
    const fs::path export_file = write_export();
    // A folder under the ledger's name: the ledger cannot be opened, its folder can be written.
    fs::create_directories(ledger);
    SkippingFront first;
    ASSERT_EQ(convert(export_file, first, ledger), FlowEnd::Ran);
    ASSERT_TRUE(last_outcome.success) << last_outcome.error_detail;
    ASSERT_FALSE(first.warnings.empty());
    EXPECT_NE(first.warnings.back().find("The journal was written, but its tickets could not be recorded"),
              std::string::npos)
        << first.warnings.back();
    EXPECT_NE(first.warnings.back().find(
                  " beside the ledger and count as converted until a later run records them."),
              std::string::npos)
        << first.warnings.back();
    const std::vector<PendingJournal> kept = read_pending_journals(ledger);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].journal_file, path_to_utf8(folder / "CMDtoSageBilling_03-03-25.csv"));
    EXPECT_EQ(kept[0].tickets.size(), 2u);

    // The ledger still cannot be used: the kept tickets are found all the same.
    SkippingFront second;
    EXPECT_EQ(convert(export_file, second, ledger), FlowEnd::NothingNew);
    ASSERT_EQ(second.findings.size(), 1u);
    EXPECT_EQ(second.findings[0].tickets, (std::vector<std::string>{"100000", "100001"}));

    // Once it can be, the next run records them there and the pending file goes.
    fs::remove(ledger);
    SkippingFront third;
    EXPECT_EQ(convert(export_file, third, ledger), FlowEnd::NothingNew);
    ASSERT_EQ(third.findings.size(), 1u);
    EXPECT_EQ(third.findings[0].tickets, (std::vector<std::string>{"100000", "100001"}));
    EXPECT_TRUE(read_pending_journals(ledger).empty());
    ConversionLedger recorded(ledger);
    ASSERT_EQ(recorded.journals().size(), 1u);
    EXPECT_EQ(recorded.journals()[0].journal_file, kept[0].journal_file);
    EXPECT_EQ(recorded.find({"100000", "100001"}).size(), 2u);
}

TEST_F(ConversionFlowTest, AJournalKeptPendingIsFoldedOnceThoughItsFileCouldNotBeRemoved) {
    const PendingJournal journal{path_to_utf8(folder / "a.csv"),
                                 "a.xlsx",
                                 "2025-03-03 10:00:00",
                                 {{"100000", "5000", "5000", "2025-03-03"}},
                                 {}};
    write_pending_journal(ledger, journal);
    ConversionLedger recorded(ledger);
    const std::vector<PendingJournal> pending = read_pending_journals(ledger);
    recorded.fold(pending);
    recorded.fold(pending);  // a later run that found the file still there
    EXPECT_EQ(recorded.journals().size(), 1u);
    EXPECT_EQ(recorded.find({"100000"}).size(), 1u);
}

}  // namespace
}  // namespace tallyport
