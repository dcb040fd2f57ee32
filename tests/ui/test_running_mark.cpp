// The mark that tells the installer and the uninstaller that Tallyport is running. (On a
// Windows machine where a real Tallyport runs beside the tests, the first check fails.)
#include "ui/platform/running_mark.h"

#include <gtest/gtest.h>

#include <optional>

namespace tallyport {
namespace {

#ifdef _WIN32
TEST(RunningMark, IsSeenExactlyWhileSomeProgramHoldsIt) {
    EXPECT_FALSE(RunningMark::is_held());
    std::optional<RunningMark> first;
    std::optional<RunningMark> second;
    first.emplace();
    EXPECT_TRUE(RunningMark::is_held());
    second.emplace();  // a second window started while the first runs
    first.reset();
    EXPECT_TRUE(RunningMark::is_held()) << "the second program still runs";
    second.reset();
    EXPECT_FALSE(RunningMark::is_held());
}
#endif

}  // namespace
}  // namespace tallyport
