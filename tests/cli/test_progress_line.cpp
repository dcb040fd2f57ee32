// The converter's progress line: redrawn in place on a terminal, at most a line a second into a
// log, and the counts of the run's "Processing order" texts read right.
#include <gtest/gtest.h>

#include <sstream>

#include "progress_line.h"

namespace tallyport::cli {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// A clock the test moves by hand.
struct ManualClock {
    Time now{};
    ProgressLine::Clock source() {
        return [this] { return now; };
    }
};

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

std::string order_text(long long done, long long total) {
    return "Processing order " + std::to_string(done) + " of " + std::to_string(total) + "...";
}

TEST(ProgressLineText, ReadsOnlyTheRunsOrderCounts) {
    const auto count = ProgressLine::order_count("Processing order 120 of 4000...");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->done, 120);
    EXPECT_EQ(count->total, 4000);
    for (const char* other : {"Processing orders...", "Loading tax mapping...", "Processing order 1 of 0...",
                              "Processing order 5 of 10... and more", ""})
        EXPECT_FALSE(ProgressLine::order_count(other)) << other;
}

TEST(ProgressLineText, BarShowsPercentageAndGroupedCounts) {
    struct Case {
        long long done, total;
        std::string expected;
    };
    const Case cases[] = {
        {0, 25000, "[------------------------------]   0%  0 of 25,000 orders"},
        {12500, 25000, "[###############---------------]  50%  12,500 of 25,000 orders"},
        {24990, 25000, "[#############################-]  99%  24,990 of 25,000 orders"},
        {1000000, 1000000, "[##############################] 100%  1,000,000 of 1,000,000 orders"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressLine::bar_line({c.done, c.total}), c.expected);
}

TEST(ProgressLineTerminal, RedrawsOneLineInPlaceAndEndsIt) {
    std::ostringstream err;
    ManualClock clock;
    ProgressLine line(err, true, clock.source());
    line.show("Loading tax mapping...");
    line.show("Processing orders...");
    for (long long done = 10; done <= 2000; done += 10) {
        clock.now += 1ms;
        line.show(order_text(done, 2000));
    }
    line.finish();
    const std::string shown = err.str();
    EXPECT_EQ(count_of(shown, "\n"), 1u) << "one line, ended once";
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_EQ(shown.find("\rLoading tax mapping..."), 0u);
    // A shorter text blanks what the longer one before it left on the line.
    EXPECT_NE(shown.find("\rProcessing orders...  "), std::string::npos);
    // 200 counts in 200 ms are drawn a few times, not 200 times; the last count is drawn at the end.
    EXPECT_LE(count_of(shown, " orders"), 5u);
    EXPECT_NE(shown.find(ProgressLine::bar_line({2000, 2000}) + "\n"), std::string::npos);
}

TEST(ProgressLineLog, WritesAtMostOneLineASecond) {
    std::ostringstream err;
    ManualClock clock;
    ProgressLine line(err, false, clock.source());
    line.show("Transforming data...");
    line.show("Loading CMD billing data...");
    for (long long done = 10; done <= 25000; done += 10) {
        clock.now += 1ms;  // 2.5 s in all
        line.show(order_text(done, 25000));
    }
    line.finish();
    const std::string written = err.str();
    EXPECT_EQ(written.find("Transforming data...\n"), 0u) << "the first text at once";
    EXPECT_EQ(count_of(written, "\n"), 3u) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_NE(written.find(order_text(10000, 25000) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace tallyport::cli
