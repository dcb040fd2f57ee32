// Which ledger a run uses: the user's own, the office's shared one of settings.json, or the
// command line's; and the shared choice surviving the clean-up dialog's save.
#include <gtest/gtest.h>

#include "data/already_converted.h"
#include "data/conversion_ledger.h"
#include "data/ledger_location.h"
#include "data/temp_home.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::TempHome;
using fixture::write_text;

// Checks which ledger path is picked and what becomes of a run's tickets while the chosen ledger
// is out of reach. Each test has its own TempHome, puts a choice into the settings with
// use_shared_ledger, use_own_ledger or raw text, and reads it back through ledger_path_in_use,
// where a path passed in goes first. The setting also decides how a missing file is treated: the
// one it names is refused unless Missing::Make is given, and another path is simply created.
// record_checked and look_up_export are then run with the shared ledger missing and again once it
// exists.
TEST(LedgerLocation, OwnSharedOrGiven) {
    TempHome home;
    const fs::path own = home.data_dir() / "conversions.sqlite";
    const fs::path shared = home.scratch() / "office" / "conversions.sqlite";
    const fs::path given = home.scratch() / "given.sqlite";
    EXPECT_EQ(ledger_path_in_use(), own) << "no settings.json";
    fs::create_directories(shared.parent_path());
    write_text(shared, "");  // the office's ledger, made when it was chosen

    ASSERT_TRUE(use_shared_ledger(shared));
    EXPECT_EQ(ledger_path_in_use(), shared);
    EXPECT_EQ(ledger_path_in_use(given), given) << "--ledger wins over the setting";
    EXPECT_TRUE(auto_cleanup_on(load_settings())) << "the other settings stay as they were";

    ASSERT_TRUE(use_own_ledger());
    EXPECT_EQ(ledger_path_in_use(), own);
    EXPECT_FALSE(load_settings().values.contains(LEDGER_FILE_KEY));
}

TEST(LedgerLocation, OnlyATextNamesASharedLedger) {
    TempHome home;
    const fs::path own = home.data_dir() / "conversions.sqlite";
    // Null, a number, a list and text that is not JSON all fall back to the user's own ledger
    // without an error.
    for (const char* stored : {R"({"ledger_file": ""})", R"({"ledger_file": null})", R"({"ledger_file": 7})",
                               R"({"ledger_file": ["x"]})", "{not json"}) {
        write_text(get_settings_file(), stored);
        EXPECT_EQ(ledger_path_in_use(), own) << stored;
    }
}

TEST(LedgerLocation, ASharedLedgerThatCannotBeFoundIsSaidSoAndNeverMadeAfresh) {
    TempHome home;
    const fs::path offline = home.scratch() / "share" / "conversions.sqlite";
    fs::create_directories(offline.parent_path());  // as a mount point with nothing mounted
    // This setting is what tells the two missing files of this test apart: offline is refused
    // because the settings name it, while given is created.
    ASSERT_TRUE(use_shared_ledger(offline));
    EXPECT_EQ(ledger_path_in_use(), offline);
    try {
        ConversionLedger opened(offline);
        ADD_FAILURE() << "a shared ledger that is not there was opened";
    } catch (const Error& e) {
        // rfind with position 0 matches only at the very start, so the message has to begin with
        // the ledger's path.
        EXPECT_EQ(
            std::string(e.what()).rfind("The shared ledger " + offline.string() + " cannot be reached", 0),
            0u)
            << e.what();
    }
    // The refused opening must leave nothing behind. A new, empty ledger here would know none of
    // the tickets converted earlier.
    EXPECT_FALSE(fs::exists(offline));
    const fs::path given = home.scratch() / "given" / "conversions.sqlite";
    EXPECT_NO_THROW(ConversionLedger opened(given)) << "--ledger names a file to use or make";
    EXPECT_NO_THROW(ConversionLedger opened(offline, ConversionLedger::Missing::Make))
        << "chosen by the user";
}

TEST(LedgerLocation, ASharedLedgerOutOfReachKeepsTheRunsTicketsHereUntilItIsBack) {
    TempHome home;
    const fs::path shared = home.scratch() / "share" / "conversions.sqlite";
    fs::create_directories(shared.parent_path());
    ASSERT_TRUE(use_shared_ledger(shared));
    fixture::ScratchFolder exports;
    const fs::path export_file = exports / "billing.xlsx";
    fixture::write_sheet(export_file, fixture::export_sheet({fixture::ExportLine{}}));
    RunReport report;
    report.output_path = exports / "CMDtoSageBilling_03-03-25.csv";
    report.journal_tickets = {{"100000555", "5001", "100000555", "2025-03-03"}};
    // Lists the files in the data folder that hold tickets set aside. It reads the folder anew on
    // each call, once while the share is away and once after it is back.
    const auto kept_here = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home.data_dir())) {
            const std::string name = e.path().filename().string();
            if (name.find(".pending-") != std::string::npos) names.push_back(name);
        }
        return names;
    };

    // The unreachable ledger comes back as a warning in the result instead of an exception, so the
    // finished journal still counts as a success for the caller.
    const CheckedRecord record = record_checked(shared, export_file, report, true, {});
    EXPECT_NE(record.warning.find("cannot be reached"), std::string::npos) << record.warning;
    EXPECT_NE(record.warning.find("They are kept in " + home.data_dir().string()), std::string::npos)
        << record.warning;
    EXPECT_EQ(kept_here().size(), 1u);
    EXPECT_TRUE(fs::is_empty(shared.parent_path())) << "nothing hidden under a mount point";

    // The lookup adds the tickets kept aside to what it finds. Without them, the same export could
    // be converted a second time while the share is away.
    const LedgerLookup offline = look_up_export(shared, export_file);
    EXPECT_EQ(offline.found.tickets, (std::vector<std::string>{"100000555"})) << "counted as converted";
    EXPECT_NE(
        offline.warning.find("not recognised, apart from those of 1 run(s) kept aside until the ledger can "
                             "record them:\n\nThe shared ledger "),
        std::string::npos)
        << offline.warning;

    { ConversionLedger back(shared, ConversionLedger::Missing::Make); }  // the share is back
    const LedgerLookup online = look_up_export(shared, export_file);
    EXPECT_EQ(online.warning, "");
    EXPECT_EQ(online.found.tickets, (std::vector<std::string>{"100000555"}));
    // Asks the shared file directly, since look_up_export would also have counted a ticket that
    // was still kept aside.
    EXPECT_EQ(ConversionLedger(shared).find({"100000555"}).size(), 1u) << "folded into the shared ledger";
    EXPECT_TRUE(kept_here().empty());
}

TEST(LedgerLocation, ARelativeChoiceIsKeptWhole) {
    TempHome home;
    // The stored path is made absolute against the current folder and its ".." is resolved, giving
    // office/shared.sqlite below that folder. A relative path would point elsewhere when the
    // program is started from another folder.
    ASSERT_TRUE(use_shared_ledger("office/../office/shared.sqlite"));
    // Dereferences an optional, which is valid only because the setting was stored; the ASSERT
    // above ends the test otherwise.
    const fs::path kept = *shared_ledger_file(load_settings());
    EXPECT_TRUE(kept.is_absolute()) << kept;
    EXPECT_EQ(kept, (fs::current_path() / "office" / "shared.sqlite").lexically_normal());
}

TEST(LedgerLocation, CleanUpSaveKeepsTheSharedLedger) {
    TempHome home;
    const fs::path shared = home.scratch() / "office" / "conversions.sqlite";
    write_text(get_settings_file(), R"({"theme": "dark"})");
    fs::create_directories(shared.parent_path());
    write_text(shared, "");
    ASSERT_TRUE(use_shared_ledger(shared));
    // cleanup_settings is given only the days and the switch, so the ledger's path has to be
    // carried over from what is already stored. Losing it would silently send later runs back to
    // the user's own ledger.
    ASSERT_TRUE(save_settings(cleanup_settings(30, false)));
    const AppSettings stored = load_settings();
    EXPECT_EQ(retention_days_text(stored), "30");
    EXPECT_FALSE(auto_cleanup_on(stored));
    EXPECT_FALSE(stored.values.contains("theme")) << "a key the program does not use goes";
    EXPECT_EQ(ledger_path_in_use(), shared);
}

}  // namespace
}  // namespace tallyport
