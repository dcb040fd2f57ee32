// settings.json: the exact form written, the defaults whenever the file is of no use, extra
// keys carried along, and a failed save reported as false.
#include <gtest/gtest.h>

#include "data/settings.h"
#include "data/temp_home.h"

namespace tallyport {
namespace {
namespace fs = std::filesystem;
using fixture::lf_line_ends;
using fixture::read_text;
using fixture::TempHome;
using fixture::write_text;

// Saves, loads and queries the settings inside a temporary home. Saving writes the AppSettings
// values as indented JSON and reports success as a bool; loading lays the stored keys over the
// defaults, or gives the defaults alone when the file cannot be used. The two query functions then
// read single values out of the loaded settings, whatever JSON type they have.
TEST(Settings, SavedInTheExactForm) {
    TempHome home;
    ASSERT_TRUE(save_settings(make_settings(30, false)));
    // The file has the platform's line ends, so they are brought to LF before the comparison with
    // one literal.
    EXPECT_EQ(lf_line_ends(read_text(get_settings_file())),
              "{\n  \"backup_retention_days\": 30,\n  \"auto_cleanup_enabled\": false\n}");
    ASSERT_TRUE(save_settings(default_settings()));
    EXPECT_EQ(lf_line_ends(read_text(get_settings_file())),
              "{\n  \"backup_retention_days\": 90,\n  \"auto_cleanup_enabled\": true\n}");
    const AppSettings loaded = load_settings();
    EXPECT_EQ(retention_days_text(loaded), "90");
    EXPECT_TRUE(auto_cleanup_on(loaded));
}

TEST(Settings, DefaultsWheneverTheFileIsOfNoUse) {
    TempHome home;
    const auto defaults = default_settings().values;
    EXPECT_EQ(load_settings().values, defaults) << "missing file";
    // In turn: an empty file, broken JSON, valid JSON that is no object, an object behind a byte
    // order mark, and a string that is not valid UTF-8.
    for (const char* content :
         {"", "{not json", "[1, 2]", "42", "\"text\"", "\xEF\xBB\xBF{\"backup_retention_days\": 5}",
          "{\"backup_retention_days\": \"\xFF\"}"}) {
        write_text(get_settings_file(), content);
        EXPECT_EQ(load_settings().values, defaults) << content;
    }
    // The last content written above still holds the name, and a folder cannot be created over a
    // file.
    fs::remove(get_settings_file());
    fs::create_directory(get_settings_file());
    EXPECT_EQ(load_settings().values, defaults) << "a folder under the name";
}

TEST(Settings, StoredKeysLaidOverDefaultsAsTheyStand) {
    TempHome home;
    write_text(get_settings_file(), R"({"theme": "dark", "backup_retention_days": "abc"})");
    const AppSettings loaded = load_settings();
    // Default keys keep their places and take the stored values, and unknown keys follow: theme
    // comes last here although it stood first in the file.
    EXPECT_EQ(loaded.values.dump(),
              R"({"backup_retention_days":"abc","auto_cleanup_enabled":true,"theme":"dark"})");
    EXPECT_EQ(retention_days_text(loaded), "abc");

    // The clean-up dialog saves exactly the two keys: the extra key is gone.
    ASSERT_TRUE(save_settings(make_settings(60, true)));
    EXPECT_FALSE(load_settings().values.contains("theme"));
}

TEST(Settings, AutoCleanupSwitch) {
    struct Case {
        const char* json;
        bool on;
    };
    // A value counts by its content, not its type: zero, null, an empty string and an empty array
    // are off, while the text "no" is on because it is not empty.
    for (const Case& c : {Case{"false", false},
                          {"0", false},
                          {"0.0", false},
                          {"null", false},
                          {"\"\"", false},
                          {"[]", false},
                          {"true", true},
                          {"1", true},
                          {"\"no\"", true}}) {
        AppSettings s;
        s.values["auto_cleanup_enabled"] = nlohmann::ordered_json::parse(c.json);
        EXPECT_EQ(auto_cleanup_on(s), c.on) << c.json;
    }
    // A missing key reads as off, although default_settings() has it on; the default comes from
    // loading, not from this query.
    EXPECT_FALSE(auto_cleanup_on(AppSettings{}));
}

TEST(Settings, FailedSaveIsFalse) {
    TempHome home;
    // The data folder is a file: neither the folder nor settings.json can be made.
    write_text(home.data_dir(), "x");
    EXPECT_FALSE(save_settings(make_settings(10, false)));
    EXPECT_EQ(read_text(home.data_dir()), "x");
}

TEST(Settings, FailedSaveLeavesNoTemporaryFile) {
    TempHome home;
    // A folder with something in it holds the file's name, so the finished text cannot be put in
    // place.
    fs::create_directories(get_settings_file() / "inside");
    EXPECT_FALSE(save_settings(make_settings(10, false)));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(home.data_dir()))
        entries += e.path().filename() != "settings.json";
    EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace tallyport
