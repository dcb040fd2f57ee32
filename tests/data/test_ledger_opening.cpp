// Opening the conversion ledger: many programs making a new one at once, files under its name
// that are no ledger, the journal a ledger on a network folder uses, and what the user is told
// when the ledger cannot be used.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <thread>

#include "data/conversion_ledger.h"
#include "data/ledger_sql.h"
#include "engine/os/network_folder.h"
#include "support/run_fixture.h"

namespace tallyport {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Opens real SQLite ledgers in scratch folders and checks what the constructor and open_ledger do
// with new, damaged, contested and network files. Threads stand for separate programs, each with
// its own ConversionLedger on the same path. Whether a folder counts as a network one comes from a
// replaceable function, which tests set and then clear, and the journal mode is read straight from
// the file's header. The last tests check message texts and the recognition of share paths without
// relying on a working ledger.
JournalTicket ticket(const std::string& key) { return {key, key, key, "2025-03-03"}; }

// Sorted because a folder is listed in no fixed order, while callers compare the result with a
// literal list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The header's write version: 2 for the write-ahead log, 1 for the rollback journal.
int journal_byte(const fs::path& file) { return read_text(file).at(18); }

TEST(LedgerOpening, EightProgramsOpeningANewLedgerAtOnceAllOpenAndRecord) {
    ScratchFolder folder;
    std::mutex guard;
    std::vector<std::string> failures;
    for (int trial = 0; trial < 20; ++trial) {
        // The folder is new for every trial, so the eight threads compete over creating it as well
        // as the ledger.
        const fs::path file = folder / ("trial" + std::to_string(trial)) / "conversions.sqlite";
        std::vector<std::thread> runs;
        for (int run = 0; run < 8; ++run) {
            // run is copied because the loop changes it while the thread is working. The rest is
            // taken by reference, which holds because the threads are joined before those
            // variables go away.
            runs.emplace_back([&, run] {
                // An exception that left the thread function would end the whole test program, so
                // its text is collected under the lock and checked after the joins.
                try {
                    ConversionLedger ledger(file);
                    ledger.record("j" + std::to_string(run) + ".csv", "e.xlsx", "2025-03-03 09:00:00",
                                  {ticket(std::to_string(run))});
                } catch (const std::exception& e) {
                    const std::lock_guard<std::mutex> lock(guard);
                    failures.push_back(e.what());
                }
            });
        }
        for (auto& r : runs) r.join();
        // Each thread records a journal of its own. A count below eight would mean that someone
        // wrote into a ledger which another thread then replaced.
        EXPECT_EQ(ConversionLedger(file).journals().size(), 8u) << "trial " << trial;
        EXPECT_EQ(names_in(file.parent_path()), (std::vector<std::string>{"conversions.sqlite"}))
            << "no half-made ledger is left behind";
    }
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(LedgerOpening, OnlyAMissingFileStartsALedgerWithoutAWord) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The third case passes its length, 18, because the bytes contain zeros: built from the plain
    // literal, the string would stop after 15 characters.
    const std::vector<Case> cases{
        {"empty", ""},
        {"text", "ticket,order\n555,5001\n"},
        {"cut short after the magic", std::string("SQLite format 3\0\x10\x00", 18)},
        {"the magic missing its end", std::string(200, 'S')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const fs::path file = folder / "conversions.sqlite";
        write_text(file, c.bytes);
        // The constructor only reports the damage. Setting the file aside is left to open_ledger,
        // and the byte comparison further down shows that neither of them changed its content.
        EXPECT_THROW(ConversionLedger opened(file), LedgerDamaged);
        std::string warning;
        auto ledger = open_ledger(file, warning);
        ASSERT_TRUE(ledger);
        EXPECT_EQ(warning.rfind("The conversion ledger was damaged. It was kept as conversions.damaged-", 0),
                  0u)
            << warning;
        ledger->record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1")});
        // Closes the ledger first, so that the listing and the second opening see the file as it
        // is left after use.
        ledger.reset();
        const auto names = names_in(folder.path());
        const auto aside = std::find_if(names.begin(), names.end(), [](const std::string& n) {
            return n.starts_with("conversions.damaged-");
        });
        // Ends the test if nothing was set aside, because aside is dereferenced next.
        ASSERT_NE(aside, names.end());
        EXPECT_EQ(read_text(folder / *aside), c.bytes) << "kept as it was";
        EXPECT_EQ(ConversionLedger(file).find({"1"}).size(), 1u);
    }

    ScratchFolder folder;
    std::string warning;
    // The folder "new" does not exist either and is created along with the ledger.
    ASSERT_TRUE(open_ledger(folder / "new" / "conversions.sqlite", warning));
    EXPECT_EQ(warning, "") << "a missing ledger is simply started";
}

TEST(LedgerOpening, ManyProgramsFindingAnEmptyLedgerSetItAsideOnce) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    write_text(file, "");
    std::mutex guard;
    std::vector<std::string> failures;
    std::vector<std::thread> runs;
    for (int run = 0; run < 8; ++run) {
        runs.emplace_back([&, run] {
            try {
                std::string warning;
                auto ledger = open_ledger(file, warning);
                // All eight use the same journal name and the count below is still 8, so recording
                // a name again adds a journal instead of replacing the earlier one.
                ledger->record("j.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket(std::to_string(run))});
            } catch (const std::exception& e) {
                const std::lock_guard<std::mutex> lock(guard);
                failures.push_back(e.what());
            }
        });
    }
    for (auto& r : runs) r.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    const auto names = names_in(folder.path());
    // Exactly one file may be set aside. A thread that judged the file damaged and acted after
    // another had already replaced it would move a good ledger away, tickets included.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("conversions.damaged-"); }),
              1)
        << "the fresh ledger another program started is never taken for the damaged one";
    EXPECT_EQ(ConversionLedger(file).journals().size(), 8u);
}

// Treats files lying directly in the share folder as being on a network. Other scratch folders
// still count as local, so a test can move a ledger from one kind to the other.
class NetworkLedger : public ::testing::Test {
protected:
    void SetUp() override {
        set_network_folder_for_testing([this](const fs::path& f) { return f.parent_path() == share.path(); });
    }
    // The function set above holds this fixture's address, so it has to be cleared before the
    // fixture is destroyed.
    void TearDown() override { set_network_folder_for_testing({}); }

    ScratchFolder share;
    // Initialised from share, which therefore has to be declared before it.
    fs::path file = share / "conversions.sqlite";
};

TEST_F(NetworkLedger, UsesTheRollbackJournal) {
    {
        ConversionLedger ledger(file);
        ledger.record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1")});
        // Checked while the ledger is still open, because SQLite removes the -wal file when the
        // last connection closes.
        EXPECT_FALSE(fs::exists(share / "conversions.sqlite-wal")) << "no write-ahead log on a share";
    }
    EXPECT_EQ(journal_byte(file), 1);
    EXPECT_EQ(ConversionLedger(file).find({"1"}).size(), 1u);
}

TEST_F(NetworkLedger, ProgramsReadingAndRecordingAtOnceWaitForEachOther) {
    // With the rollback journal a reader holds off a writer's commit, and a writer every reader:
    // each waits its turn instead of failing.
    std::mutex guard;
    std::vector<std::string> failures;
    std::vector<std::thread> runs;
    for (int run = 0; run < 6; ++run) {
        runs.emplace_back([&, run] {
            try {
                ConversionLedger ledger(file);
                for (int round = 0; round < 15; ++round) {
                    // Gives every run and round its own key: run 2 in round 3 uses 203. With 15
                    // rounds, the ranges of two runs cannot meet.
                    const std::string key = std::to_string(run * 100 + round);
                    // Runs 0, 2 and 4 record and the others read, so 3 times 15 makes the 45
                    // journals expected below.
                    if (run % 2 == 0)
                        ledger.record("j" + key + ".csv", "e.xlsx", "2025-03-03 09:00:00", {ticket(key)});
                    else
                        (void)ledger.find({key, "0"});
                }
            } catch (const std::exception& e) {
                const std::lock_guard<std::mutex> lock(guard);
                failures.push_back(e.what());
            }
        });
    }
    for (auto& r : runs) r.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(ConversionLedger(file).journals().size(), 45u);
    EXPECT_EQ(journal_byte(file), 1);
}

TEST_F(NetworkLedger, ALedgerMovedToTheShareLeavesTheWriteAheadLog) {
    ScratchFolder local;
    const fs::path own = local / "conversions.sqlite";
    // The temporary ledger closes at the end of this statement, which brings the write-ahead log
    // into the main file. Copying that one file is then enough to take the ticket along.
    ConversionLedger(own).record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1")});
    ASSERT_EQ(journal_byte(own), 2);
    fs::copy_file(own, file);
    // The copy brings the write-ahead mode with it in its header, so opening it on the share has
    // to switch the mode and still keep the ticket.
    EXPECT_EQ(ConversionLedger(file).find({"1"}).size(), 1u);
    EXPECT_EQ(journal_byte(file), 1);
}

TEST_F(NetworkLedger, IsRefusedWhileAnotherProgramHoldsItWithTheWriteAheadLog) {
    ScratchFolder local;
    const fs::path own = local / "conversions.sqlite";
    { ConversionLedger created(own); }
    fs::copy_file(own, file);
    // As a program of this computer that took the shared folder for a local one would hold it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // sqlite3_open alone does not read the file yet. The query makes this connection take up the
    // write-ahead log, and it goes on holding the file afterwards.
    ASSERT_EQ(sqlite3_exec(other, "SELECT COUNT(*) FROM journals", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        // SQLite can leave the write-ahead log only with the file to itself. As the other
        // connection prevents that, the constructor has to throw instead of carrying on in the
        // wrong mode.
        ConversionLedger opened(file);
        ADD_FAILURE() << "opened in a mode that cannot be shared";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be shared safely"), std::string::npos) << e.what();
    }
    sqlite3_close(other);
    // With the other connection closed the same opening succeeds and changes the mode, so the
    // refusal left no lasting mark.
    EXPECT_NO_THROW(ConversionLedger opened(file));
    EXPECT_EQ(journal_byte(file), 1);
}

TEST(LedgerOpening, AShareLedgerOpenedWhereItLiesKeepsTheRollbackJournal) {
    ScratchFolder folder;
    const fs::path file = folder / "conversions.sqlite";
    set_network_folder_for_testing([](const fs::path&) { return true; });
    { ConversionLedger made(file); }
    // From here on the same folder counts as local, as it does on the computer that shares it.
    // Opening the ledger there must not turn the write-ahead log back on.
    set_network_folder_for_testing([](const fs::path&) { return false; });
    ConversionLedger(file).record("a.csv", "e.xlsx", "2025-03-03 09:00:00", {ticket("1")});
    set_network_folder_for_testing({});
    EXPECT_EQ(journal_byte(file), 1) << "the other computers could not see a write-ahead log";
}

TEST(LedgerMessages, SayWhatIsWrongInTheUsersWordsAndSQLitesOnlyInParentheses) {
    struct Case {
        int code;
        int system_error;
        const char* sqlite_text;
        const char* begins;
    };
    // The system's error number refines SQLite's code: SQLITE_CANTOPEN with EACCES reads as
    // "cannot be changed", but with ENOENT as "could not be opened". ENOSPC turns a plain write
    // error into the message about a full disk.
    const std::vector<Case> cases{
        {SQLITE_BUSY, 0, "database is locked", "The conversion ledger is in use by another program"},
        {SQLITE_LOCKED, 0, "database table is locked", "The conversion ledger is in use by another program"},
        {SQLITE_FULL, 0, "database or disk is full", "There is no room left on the disk"},
        {SQLITE_IOERR_WRITE, ENOSPC, "disk I/O error", "There is no room left on the disk"},
        {SQLITE_READONLY, 0, "attempt to write a readonly database",
         "The conversion ledger cannot be changed"},
        {SQLITE_CANTOPEN, EACCES, "unable to open database file", "The conversion ledger cannot be changed"},
        {SQLITE_IOERR_FSYNC, EROFS, "disk I/O error", "The conversion ledger cannot be changed"},
        {SQLITE_CANTOPEN, ENOENT, "unable to open database file",
         "The conversion ledger could not be opened"},
        {SQLITE_CORRUPT, 0, "database disk image is malformed", "The conversion ledger is damaged."},
        {SQLITE_NOTADB, 0, "file is not a database", "The conversion ledger is damaged."},
        {SQLITE_IOERR_READ, EIO, "disk I/O error", "The conversion ledger could not be read or written"},
        {SQLITE_ERROR, 0, "SQL logic error", "The conversion ledger could not be used."},
    };
    for (const Case& c : cases) {
        const std::string text = ledger_sql::failure_text(c.code, c.system_error, c.sqlite_text);
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        const std::string in_parentheses = std::string(" (") + c.sqlite_text + ")";
        ASSERT_TRUE(text.ends_with(in_parentheses)) << text;
        // The 2 skips the space and the opening parenthesis. As find returns the first occurrence,
        // SQLite's wording anywhere earlier in the message would fail the check.
        EXPECT_EQ(text.find(c.sqlite_text), text.size() - in_parentheses.size() + 2)
            << "only at the end: " << text;
    }
}

TEST(LedgerMessages, ALedgerThatCannotBeOpenedOrMadeSaysWhy) {
    ScratchFolder folder;
    // Two obstacles that are not damage: a folder under the ledger's own name, and below it a
    // plain file where the ledger's folder should be.
    fs::create_directories(folder / "a folder" / "conversions.sqlite");
    write_text(folder / "a file", "x");
    const std::vector<std::pair<fs::path, std::string>> cases{
        {folder / "a folder" / "conversions.sqlite", "The conversion ledger could not be opened"},
        {folder / "a file" / "conversions.sqlite", "The conversion ledger could not be made: its folder "},
    };
    for (const auto& [file, begins] : cases) {
        try {
            // Must throw a plain Error. LedgerDamaged would be wrong here, as open_ledger answers
            // that one by setting the file aside and starting a new ledger.
            ConversionLedger opened(file);
            ADD_FAILURE() << file;
        } catch (const LedgerDamaged& e) {
            ADD_FAILURE() << "taken for damage: " << e.what();
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(begins, 0), 0u) << e.what();
        }
    }
}

TEST(WindowsShares, AreNamedByTheirTwoSlashesOrTheLongUncForm) {
    const std::vector<std::pair<std::wstring, bool>> cases{
        {L"\\\\server\\office\\conversions.sqlite", true},
        {L"//server/office/conversions.sqlite", true},
        {L"\\\\?\\UNC\\server\\office\\conversions.sqlite", true},
        {L"\\\\?\\unc\\server\\office", true},
        {L"\\\\?\\C:\\Users\\ana\\conversions.sqlite", false},
        {L"C:\\Users\\ana\\conversions.sqlite", false},
        {L"\\Users\\ana", false},
        {L"\\\\", false},
        {L"\\\\\\server", false},
        {L"relative\\conversions.sqlite", false},
    };
    // The path is narrowed character by character only for the failure message, which works
    // because every case is plain ASCII.
    for (const auto& [path, share] : cases)
        EXPECT_EQ(names_windows_share(path), share) << std::string(path.begin(), path.end());
}

}  // namespace
}  // namespace tallyport
