// Every test program runs in the same environment, whoever starts it; the clock and number
// tests rely on it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/environment.h"

namespace tallyport::fixture {
namespace {

// Reads the process environment through get_env and compares it with the values the tests are
// meant to run under, then checks that the C library's local time follows from them and that
// set_env, get_env and unset_env agree on a value with non-ASCII letters.
TEST(TestEnvironment, EveryVariableReachesTheTest) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = get_env(c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
    }
    // Only presence and a non-empty value are required here; which platform it is stays open.
    const auto platform = get_env("QT_QPA_PLATFORM");
    ASSERT_TRUE(platform.has_value());
    EXPECT_FALSE(platform->empty());
}

TEST(TestEnvironment, TheLocalClockIsUtc) {
    const std::time_t moment = 1700000000;  // 2023-11-14 22:13:20 UTC
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first, the POSIX one takes it last.
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    EXPECT_EQ(local.tm_year + 1900, 2023);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 22);
    EXPECT_EQ(local.tm_min, 13);
}

TEST(TestEnvironment, UnicodeValuesRoundTrip) {
    const std::string name = "TALLYPORT_TEST_ENVIRONMENT_VALUE";
    set_env(name, "C:\\Users\\Zoë\\Désktop 100%");
    EXPECT_EQ(get_env(name), std::optional<std::string>("C:\\Users\\Zoë\\Désktop 100%"));
    unset_env(name);
    EXPECT_EQ(get_env(name), std::nullopt);
}

}  // namespace
}  // namespace tallyport::fixture
