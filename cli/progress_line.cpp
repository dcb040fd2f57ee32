/*
 * Shows a run's progress texts either as one terminal line redrawn in place or as plain,
 * thinned-out log lines. show() decides whether a text is due, order_count() and bar_line() turn
 * order counts into a bar, and draw() paints it. finish() must come last, to draw a count that was
 * held back and to end the line.
 */
#include "progress_line.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>

namespace tallyport::cli {
namespace {

using namespace std::chrono_literals;

// A terminal is redrawn at most this often while orders are counted; a new step always shows.
constexpr auto TERMINAL_INTERVAL = 100ms;
// A file or a pipe gets at most one line in this time.
constexpr auto LOG_INTERVAL = 1s;
constexpr int BAR_WIDTH = 30;

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one with
// 6 left and one with 3 left, giving 1,234,567.
std::string grouped(long long n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string text = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal, Clock now)
    : err_(err), terminal_(terminal), now_(std::move(now)) {}

// %n stores how many characters were read and does not add to sscanf's result of 2. It stays 0
// when the closing dots are missing, so comparing it with the length rejects both cut-off and
// longer texts. A total of zero or less is refused because bar_line divides by it.
std::optional<ProgressLine::OrderCount> ProgressLine::order_count(const std::string& text) {
    OrderCount count;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "Processing order %lld of %lld...%n", &count.done, &count.total,
                    &consumed) != 2 ||
        size_t(consumed) != text.size() || count.total <= 0)
        return std::nullopt;
    return count;
}

// For 120 of 4000 the integer divisions give 0 filled places (3600 / 4000) and 3 percent. Only the
// bar and the percentage use the clamped count; the number printed is the one received.
std::string ProgressLine::bar_line(const OrderCount& count) {
    const long long done = std::clamp(count.done, 0LL, count.total);
    const int filled = int(done * BAR_WIDTH / count.total);
    const int percent = int(done * 100 / count.total);
    char percent_text[8];
    std::snprintf(percent_text, sizeof percent_text, "%3d%%", percent);
    std::string line = "[";
    line.append(size_t(filled), '#').append(size_t(BAR_WIDTH - filled), '-').append("] ");
    line.append(percent_text).append("  ").append(grouped(count.done)).append(" of ");
    line.append(grouped(count.total)).append(" orders");
    return line;
}

void ProgressLine::show(const std::string& text) {
    const auto now = now_();
    const std::optional<OrderCount> count = order_count(text);
    if (!terminal_) {
        // Drops any text that comes too early, a new step included, and finish() does not bring it
        // back.
        if (last_written_ && now - *last_written_ < LOG_INTERVAL) return;
        last_written_ = now;
        err_ << text << std::endl;
        return;
    }
    // Counts come many a second; a step's own text is shown at once.
    const bool same_step = count && order_count(last_text_);
    // Must follow the same_step test, which needs the previous text. It is kept even when not
    // drawn, so that finish() can show the last count.
    last_text_ = text;
    if (same_step && last_written_ && now - *last_written_ < TERMINAL_INTERVAL) {
        undrawn_ = true;
        return;
    }
    last_written_ = now;
    draw(count ? bar_line(*count) : text);
}

void ProgressLine::draw(const std::string& line) {
    std::string shown = "\r";
    shown.append(line);
    // Going from 20 characters to 12 adds 8 blanks, as "\r" only moves the cursor back and erases
    // nothing.
    if (line.size() < drawn_width_) shown.append(drawn_width_ - line.size(), ' ');
    drawn_width_ = line.size();
    err_ << shown << std::flush;
    undrawn_ = false;
}

void ProgressLine::finish() {
    if (!terminal_ || drawn_width_ == 0) return;
    if (undrawn_) {
        const std::optional<OrderCount> count = order_count(last_text_);
        draw(count ? bar_line(*count) : last_text_);
    }
    err_ << "\n" << std::flush;
    // Makes a second finish() do nothing.
    drawn_width_ = 0;
}

bool standard_error_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace tallyport::cli
