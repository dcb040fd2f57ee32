// The data folder follows HOME at every call, and the current mapping files are found with the
// user copy first, the shipped default second, and the previous path kept when neither exists.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "data/folders.h"
#include "data/mapping_files.h"
#include "data/temp_home.h"
#include "engine/os/utf8_path.h"
#include "engine/table/error.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::TempHome;
using fixture::write_text;

// Asking for a folder is what creates it: the data folder is absent until the first
// get_user_data_dir(), and the log and backup getters each make their own subfolder. The ASSERT
// ends the test early, since a folder already there would make the later checks prove nothing.
TEST(DataFolder, IsCreatedUnderHomeAndAgainAfterDeletion) {
    TempHome home;
    ASSERT_FALSE(fs::exists(home.data_dir()));
    EXPECT_EQ(get_user_data_dir(), home.data_dir());
    EXPECT_TRUE(fs::is_directory(home.data_dir()));
    EXPECT_EQ(get_log_dir(), home.data_dir() / "logs");
    EXPECT_EQ(get_backup_dir(), home.data_dir() / "backups");
    EXPECT_TRUE(fs::is_directory(home.data_dir() / "logs"));
    EXPECT_TRUE(fs::is_directory(home.data_dir() / "backups"));

    // Deleting the tree between calls shows that creation is not a once-per-process step; a
    // remembered "already made" flag would leave the folder missing here.
    fs::remove_all(home.data_dir());
    EXPECT_EQ(get_settings_file(), home.data_dir() / "settings.json");
    EXPECT_TRUE(fs::is_directory(home.data_dir()));
    // Only the parent folder is made. The settings path comes back while the file is still absent,
    // so a caller must expect that there may be nothing to read.
    EXPECT_FALSE(fs::exists(home.data_dir() / "settings.json"));
}

TEST(DataFolder, FollowsHomeReadAfreshAtEveryCall) {
    TempHome first;
    const fs::path a = get_user_data_dir();
    {
        // The second home is in force only inside this block. A result cached from the first call
        // would still name the first home's folder and fail here.
        TempHome second;
        EXPECT_EQ(get_user_data_dir(), second.data_dir());
    }
    EXPECT_EQ(a, first.data_dir());
}

TEST(DataFolder, ThatCannotBeCreatedFailsWithTheSystemsMessage) {
    TempHome home;
    // A regular file takes the data folder's own name, so creating the directory fails whatever
    // rights the test runs with.
    write_text(home.data_dir(), "a file where the folder should be");
    try {
        get_user_data_dir();
        // Reached only when nothing was thrown. Without it a silent success would pass, because
        // the checks sit in the handler.
        FAIL() << "expected an error";
    } catch (const Error& e) {
        // Only the last path component is looked for, so the test does not depend on the system's
        // wording or on how the rest of the path is shown.
        const std::string folder = path_to_utf8(home.data_dir().filename());
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
    // Both calls need the data folder, so its failure reaches their callers; the mapping lookup
    // does not quietly move on to the shipped default.
    EXPECT_THROW(get_log_dir(), Error);
    EXPECT_THROW(get_mapping_path(CUSTOMER_LIST_FILE), Error);
}

// On Windows: LOCALAPPDATA, or the user's profile folder when that is not set, then Ledgerbeam;
// a profile outside the ANSI code page, with a blank and a per cent sign, through the wide calls.
TEST(DataFolder, OnWindowsLiesInLocalAppDataOrElseTheProfile) {
#ifndef _WIN32
    GTEST_SKIP() << "LOCALAPPDATA and the profile folder are Windows' own";
#else
    TempHome home;
    // On Windows a path built from a narrow string is read in the ANSI code page, so the name with
    // the non-ASCII letter goes through path_from_utf8.
    const fs::path profile = home.scratch() / path_from_utf8("Users") / path_from_utf8("Zoë 100%");
    const fs::path local = profile / "AppData" / "Local";
    const auto saved_profile = fixture::get_env("USERPROFILE");
    fixture::set_env("USERPROFILE", path_to_utf8(profile));

    fixture::set_env("LOCALAPPDATA", path_to_utf8(local));
    EXPECT_EQ(get_user_data_dir(), local / "Ledgerbeam");
    EXPECT_TRUE(fs::is_directory(local / "Ledgerbeam" / "logs") || fs::is_directory(get_log_dir()));
    EXPECT_EQ(get_settings_file(), local / "Ledgerbeam" / "settings.json");

    // Without LOCALAPPDATA the folder lies directly in the profile, not in the profile's
    // AppData/Local.
    fixture::unset_env("LOCALAPPDATA");
    EXPECT_EQ(get_user_data_dir(), profile / "Ledgerbeam");
    EXPECT_TRUE(fs::is_directory(profile / "Ledgerbeam"));

    // The environment belongs to the whole process. A variable that was unset before is unset
    // again, since an empty value is not the same as none.
    if (saved_profile)
        fixture::set_env("USERPROFILE", *saved_profile);
    else
        fixture::unset_env("USERPROFILE");
#endif
}

TEST(DataFolder, LogFolderBlockedByAFileFails) {
    TempHome home;
    // The parent must exist so that only the name "logs" is blocked and the error comes from the
    // subfolder.
    fs::create_directories(home.data_dir());
    write_text(home.data_dir() / "logs", "x");
    EXPECT_THROW(get_log_dir(), Error);
}

TEST(ResourceFolder, GivesPathsInsideItWithoutTesting) {
    TempHome home;
    EXPECT_EQ(get_resource_path("mapping/none.csv"), home.resources() / "mapping/none.csv");
}

TEST(ResourceFolder, DefaultsToResourcesBesideTheProgram) {
    set_resource_root_for_testing(std::nullopt);
#ifdef _WIN32
    std::wstring name(32768, L'\0');
    // The call returns the length written without the terminator, so the resize cuts off the
    // unused zeros, which would otherwise become part of the path.
    name.resize(GetModuleFileNameW(nullptr, name.data(), DWORD(name.size())));
    const fs::path exe(name);
#else
    const fs::path exe = fs::read_symlink("/proc/self/exe");
#endif
    EXPECT_EQ(get_resource_path("tallyport.ico"), exe.parent_path() / "resources" / "tallyport.ico");
}

class MappingResolution : public ::testing::Test {
protected:
    TempHome home;
    void put_user_copy(const char* name) {
        // A fresh TempHome has no data folder yet, so it is made before the file is written.
        fs::create_directories(home.data_dir());
        write_text(home.data_dir() / name, "user");
    }
    void put_shipped(const char* name) { write_text(home.resources() / "mapping" / name, "shipped"); }
};

TEST_F(MappingResolution, UserCopyWinsOverShippedDefault) {
    put_user_copy(CUSTOMER_LIST_FILE);
    put_shipped(CUSTOMER_LIST_FILE);
    const MappingPath found = get_mapping_path(CUSTOMER_LIST_FILE);
    // ASSERT rather than EXPECT, because dereferencing an empty optional on the next line would be
    // undefined behaviour.
    ASSERT_TRUE(found.path);
    EXPECT_EQ(*found.path, home.data_dir() / CUSTOMER_LIST_FILE);
    EXPECT_TRUE(found.is_user);
}

TEST_F(MappingResolution, ShippedDefaultWhenNoUserCopy) {
    put_shipped(ITEM_LIST_FILE);
    const MappingPath found = get_mapping_path(ITEM_LIST_FILE);
    ASSERT_TRUE(found.path);
    EXPECT_EQ(*found.path, home.resources() / "mapping" / ITEM_LIST_FILE);
    EXPECT_FALSE(found.is_user);
}

TEST_F(MappingResolution, NamesMatchExactlyWithTheUpperCaseExtension) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names that differ only in case name the same file";
#endif
    put_user_copy("sage_CustomerList.csv");
    EXPECT_FALSE(get_mapping_path(CUSTOMER_LIST_FILE).path);
}

TEST_F(MappingResolution, LoadDefaultPathsSetsFlagsAndKeepsPathsWhenNothingFound) {
    put_user_copy(CUSTOMER_LIST_FILE);
    put_shipped(CUSTOMER_LIST_FILE);
    put_shipped(TAX_MAPPING_FILE);
    MappingFiles files;
    // An earlier path with its flag set, and no item list in either place: the case in which the
    // path must survive the call.
    files.item_file = "/previous/items.CSV";
    files.item_is_user = true;
    load_default_paths(files);
    EXPECT_EQ(files.customer_file, home.data_dir() / CUSTOMER_LIST_FILE);
    EXPECT_TRUE(files.customer_is_user);
    EXPECT_EQ(files.tax_file, home.resources() / "mapping" / TAX_MAPPING_FILE);
    EXPECT_EQ(files.item_file, fs::path("/previous/items.CSV"));
    // Path and flag part ways here: the old path is kept, but it no longer counts as the user's
    // copy.
    EXPECT_FALSE(files.item_is_user);

    // The restore of the shipped default deletes the user copy: the default becomes current.
    fs::remove(home.data_dir() / CUSTOMER_LIST_FILE);
    load_default_paths(files);
    EXPECT_EQ(files.customer_file, home.resources() / "mapping" / CUSTOMER_LIST_FILE);
    EXPECT_FALSE(files.customer_is_user);

    // A file placed by hand in the data folder is current at the next resolution.
    put_user_copy(TAX_MAPPING_FILE);
    put_user_copy(ITEM_LIST_FILE);
    load_default_paths(files);
    // The shipped tax file is still there and loses to the user copy; the item list had only its
    // kept path, which a real find replaces.
    EXPECT_EQ(files.tax_file, home.data_dir() / TAX_MAPPING_FILE);
    EXPECT_EQ(files.item_file, home.data_dir() / ITEM_LIST_FILE);
    EXPECT_TRUE(files.item_is_user);
}

TEST_F(MappingResolution, NothingAnywhereLeavesEmptyPaths) {
    MappingFiles files;
    load_default_paths(files);
    EXPECT_TRUE(files.customer_file.empty());
    EXPECT_TRUE(files.tax_file.empty());
    EXPECT_TRUE(files.item_file.empty());
    EXPECT_FALSE(files.customer_is_user);
}

}  // namespace
}  // namespace tallyport
